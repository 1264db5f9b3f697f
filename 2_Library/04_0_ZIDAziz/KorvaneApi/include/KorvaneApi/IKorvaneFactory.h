// The one factory of the SIP message library: a create operation per object kind, and the
// library's settings record that the SIP stack hands over at start. Reached through
// GetKorvaneFactory() (never AddRef/Release it); used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_IKORVANEFACTORY_H
#define KORVANEAPI_IKORVANEFACTORY_H

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"

class ISipParser;
class ISipMessage;
class ISipTag;
class ISipID;
class ISipPacket;
class ISipPacketList;
class ISipUri;
class ISipContent;
class ISipMultipartContent;
class ISipFromTo;
class ISipParam;
class ISipAuthParam;
class ISipStatusCode;
class ISipDate;
class ISipUriHeader;
class ISipUriParam;
class ISipUriParamList;
class IContentType;
class ISipMethod;
class ISipHeader;
class ISipToken;
class IUriScheme;
class ISipAuthScheme;
class ISipTransport;
class IContentTypeList;
class ISipTokenList;
class ISipAuthorization;
class ISipAuthenticate;
class ISipAuthenticateList;
class IAuthenticateChallenge;
class ISipEvent;
class ISipCredential;
class ISipParamList;
class ISipContactList;
class ISipObjectCache;
class ISipCallInfo;
class ISipRouteList;
class ISipRecordRouteList;
class IRouteInfo;
class ISipViaList;
class ISipCustomHeaderList;
class ISipVia;
class ISipCallID;
class ISipContact;
class ISipSupported;
class ISipUnsupported;
class ISipWarning;
class ISipWarningList;
class ISipAllow;
class ISipRequire;
class ISipProxyRequire;
class ISipRoute;
class ISipReferTo;
class ISipMaxForwards;
class ISipNameAddress;

// Settings of the library; whoever fills a record sets all four fields.
struct VKorvaneConfig {
  // Hexadecimal digits of a Via branch made from a digest (even, 1 to 23; others mean 8).
  int viaBranchLength = 0;
  // Whether a "." follows the branch cookie.
  bool viaBranchDot = false;
  // Length of a dialog's local tag (read by the SIP stack's dialogs).
  int localTagLength = 0;
  // Boundary of the multipart bodies the factory makes.
  VString multipartBoundary;
};

class IKorvaneFactory : public IRef {
 public:
  // The one factory, made on the first call; no reference is added for the caller.
  static IKorvaneFactory* GetKorvaneFactory();

  // Takes the non-zero lengths, a non-empty boundary and always the dot flag.
  virtual void SetConfig(VKorvaneConfig* config) = 0;
  // The factory's own record (not a copy), valid for the factory's lifetime; read it again at
  // every use.
  virtual VKorvaneConfig* GetConfig() = 0;

  // Each stores a new object with one reference, owned by the caller, and returns true; what
  // the out-parameter held is neither read nor released. False (and a null out-parameter when
  // one was given) when the object cannot be made.
  virtual bool CreateSipParser(ISipParser** instance) = 0;
  virtual bool CreateSipMessage(ISipMessage** instance) = 0;
  virtual bool CreateSipTag(ISipTag** instance) = 0;
  virtual bool CreateSipID(ISipID** instance) = 0;
  virtual bool CreateSipPacket(ISipPacket** instance) = 0;
  virtual bool CreateSipPacketList(ISipPacketList** instance) = 0;
  virtual bool CreateSipUri(ISipUri** instance) = 0;
  virtual bool CreateSipContent(ISipContent** instance) = 0;
  virtual bool CreateSipMultipartContent(ISipMultipartContent** instance) = 0;
  virtual bool CreateSipFromTo(ISipFromTo** instance) = 0;
  virtual bool CreateSipParam(ISipParam** instance) = 0;
  virtual bool CreateSipAuthParam(ISipAuthParam** instance) = 0;
  virtual bool CreateSipStatusCode(ISipStatusCode** instance) = 0;
  virtual bool CreateSipDate(ISipDate** instance) = 0;
  virtual bool CreateSipUriHeader(ISipUriHeader** instance) = 0;
  virtual bool CreateSipUriParam(ISipUriParam** instance) = 0;
  virtual bool CreateSipUriParamList(ISipUriParamList** instance) = 0;
  virtual bool CreateContentType(IContentType** instance) = 0;
  virtual bool CreateSipMethod(ISipMethod** instance) = 0;
  virtual bool CreateSipHeader(ISipHeader** instance) = 0;
  virtual bool CreateSipToken(ISipToken** instance) = 0;
  virtual bool CreateUriScheme(IUriScheme** instance) = 0;
  virtual bool CreateSipAuthScheme(ISipAuthScheme** instance) = 0;
  virtual bool CreateSipTransport(ISipTransport** instance) = 0;
  virtual bool CreateContentTypeList(IContentTypeList** instance) = 0;
  virtual bool CreateSipTokenList(ISipTokenList** instance) = 0;
  virtual bool CreateSipAuthorization(ISipAuthorization** instance) = 0;
  virtual bool CreateSipAuthenticate(ISipAuthenticate** instance) = 0;
  virtual bool CreateSipAuthenticateList(ISipAuthenticateList** instance) = 0;
  virtual bool CreateAuthenticateChallenge(IAuthenticateChallenge** instance) = 0;
  virtual bool CreateSipEvent(ISipEvent** instance) = 0;
  virtual bool CreateSipCredential(ISipCredential** instance) = 0;
  virtual bool CreateSipParamList(ISipParamList** instance) = 0;
  virtual bool CreateSipContactList(ISipContactList** instance) = 0;
  virtual bool CreateSipObjectCache(ISipObjectCache** instance) = 0;
  virtual bool CreateSipCallInfo(ISipCallInfo** instance) = 0;
  virtual bool CreateSipRouteList(ISipRouteList** instance) = 0;
  virtual bool CreateSipRecordRouteList(ISipRecordRouteList** instance) = 0;
  virtual bool CreateRouteInfo(IRouteInfo** instance) = 0;
  virtual bool CreateSipViaList(ISipViaList** instance) = 0;
  virtual bool CreateSipCustomHeaderList(ISipCustomHeaderList** instance) = 0;
  virtual bool CreateSipVia(ISipVia** instance) = 0;
  virtual bool CreateSipCallID(ISipCallID** instance) = 0;
  virtual bool CreateSipContact(ISipContact** instance) = 0;
  virtual bool CreateSipSupported(ISipSupported** instance) = 0;
  virtual bool CreateSipUnsupported(ISipUnsupported** instance) = 0;
  virtual bool CreateSipWarning(ISipWarning** instance) = 0;
  virtual bool CreateSipWarningList(ISipWarningList** instance) = 0;
  virtual bool CreateSipAllow(ISipAllow** instance) = 0;
  virtual bool CreateSipRequire(ISipRequire** instance) = 0;
  virtual bool CreateSipProxyRequire(ISipProxyRequire** instance) = 0;
  virtual bool CreateSipRoute(ISipRoute** instance) = 0;
  virtual bool CreateSipReferTo(ISipReferTo** instance) = 0;
  virtual bool CreateSipMaxForwards(ISipMaxForwards** instance) = 0;
  virtual bool CreateSipNameAddress(ISipNameAddress** instance) = 0;
};

#endif
