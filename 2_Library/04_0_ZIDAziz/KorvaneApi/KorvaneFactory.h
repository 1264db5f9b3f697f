// The library's factory behind IKorvaneFactory::GetKorvaneFactory(): the settings record and
// one create operation per object kind. One object for the process; used on the thread that
// pumps the SIP stack.
#ifndef KORVANEAPI_KORVANEFACTORY_H
#define KORVANEAPI_KORVANEFACTORY_H

#include "KorvaneApi/IKorvaneFactory.h"

class KorvaneFactory : public IKorvaneFactory {
 public:
  KorvaneFactory();
  ~KorvaneFactory() override = default;
  KorvaneFactory(const KorvaneFactory&) = delete;
  KorvaneFactory& operator=(const KorvaneFactory&) = delete;

  void SetConfig(VKorvaneConfig* config) override;
  VKorvaneConfig* GetConfig() override;
  bool CreateSipParser(ISipParser** instance) override;
  bool CreateSipMessage(ISipMessage** instance) override;
  bool CreateSipTag(ISipTag** instance) override;
  bool CreateSipID(ISipID** instance) override;
  bool CreateSipPacket(ISipPacket** instance) override;
  bool CreateSipPacketList(ISipPacketList** instance) override;
  bool CreateSipUri(ISipUri** instance) override;
  bool CreateSipContent(ISipContent** instance) override;
  bool CreateSipMultipartContent(ISipMultipartContent** instance) override;
  bool CreateSipFromTo(ISipFromTo** instance) override;
  bool CreateSipParam(ISipParam** instance) override;
  bool CreateSipAuthParam(ISipAuthParam** instance) override;
  bool CreateSipStatusCode(ISipStatusCode** instance) override;
  bool CreateSipDate(ISipDate** instance) override;
  bool CreateSipUriHeader(ISipUriHeader** instance) override;
  bool CreateSipUriParam(ISipUriParam** instance) override;
  bool CreateSipUriParamList(ISipUriParamList** instance) override;
  bool CreateContentType(IContentType** instance) override;
  bool CreateSipMethod(ISipMethod** instance) override;
  bool CreateSipHeader(ISipHeader** instance) override;
  bool CreateSipToken(ISipToken** instance) override;
  bool CreateUriScheme(IUriScheme** instance) override;
  bool CreateSipAuthScheme(ISipAuthScheme** instance) override;
  bool CreateSipTransport(ISipTransport** instance) override;
  bool CreateContentTypeList(IContentTypeList** instance) override;
  bool CreateSipTokenList(ISipTokenList** instance) override;
  bool CreateSipAuthorization(ISipAuthorization** instance) override;
  bool CreateSipAuthenticate(ISipAuthenticate** instance) override;
  bool CreateSipAuthenticateList(ISipAuthenticateList** instance) override;
  bool CreateAuthenticateChallenge(IAuthenticateChallenge** instance) override;
  bool CreateSipEvent(ISipEvent** instance) override;
  bool CreateSipCredential(ISipCredential** instance) override;
  bool CreateSipParamList(ISipParamList** instance) override;
  bool CreateSipContactList(ISipContactList** instance) override;
  bool CreateSipObjectCache(ISipObjectCache** instance) override;
  bool CreateSipCallInfo(ISipCallInfo** instance) override;
  bool CreateSipRouteList(ISipRouteList** instance) override;
  bool CreateSipRecordRouteList(ISipRecordRouteList** instance) override;
  bool CreateRouteInfo(IRouteInfo** instance) override;
  bool CreateSipViaList(ISipViaList** instance) override;
  bool CreateSipCustomHeaderList(ISipCustomHeaderList** instance) override;
  bool CreateSipVia(ISipVia** instance) override;
  bool CreateSipCallID(ISipCallID** instance) override;
  bool CreateSipContact(ISipContact** instance) override;
  bool CreateSipSupported(ISipSupported** instance) override;
  bool CreateSipUnsupported(ISipUnsupported** instance) override;
  bool CreateSipWarning(ISipWarning** instance) override;
  bool CreateSipWarningList(ISipWarningList** instance) override;
  bool CreateSipAllow(ISipAllow** instance) override;
  bool CreateSipRequire(ISipRequire** instance) override;
  bool CreateSipProxyRequire(ISipProxyRequire** instance) override;
  bool CreateSipRoute(ISipRoute** instance) override;
  bool CreateSipReferTo(ISipReferTo** instance) override;
  bool CreateSipMaxForwards(ISipMaxForwards** instance) override;
  bool CreateSipNameAddress(ISipNameAddress** instance) override;

 private:
  VKorvaneConfig m_config;
};

#endif
