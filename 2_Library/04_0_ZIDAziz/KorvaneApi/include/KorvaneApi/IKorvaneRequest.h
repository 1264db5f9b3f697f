// The request view of a SIP message (CSipMessage): typed accessors, the builders that start
// from a request, identities and the writer of a request packet. Reached with
// ISipMessage::get_Request or from the builders; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_IKORVANEREQUEST_H
#define KORVANEAPI_IKORVANEREQUEST_H

#include <stdint.h>

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"

class IVMD5;
class IVSockAddr;
class ISipMessage;
class IKorvaneResponse;
class IRouteInfo;
class ISipVia;
class ISipViaList;
class ISipUri;
class ISipFromTo;
class ISipContent;
class ISipRequire;
class ISipContact;
class ISipMethod;
class ISipTag;
class ISipEvent;
class ISipAuthorization;
class ISipRouteList;
class ISipRecordRouteList;
class ISipCallID;
class ISipNameAddress;
class ISipContactList;
class ISipAllow;
class ISipSupported;
class IRefList;
class ISipMaxForwards;
class ISipPacket;
class ISipID;

class IKorvaneRequest : public IRef {
 public:
  virtual bool get_SipMessage(ISipMessage** message) = 0;
  virtual bool CreateResponse(int code, IKorvaneResponse** response) = 0;
  virtual bool CreateCancel(IKorvaneRequest** cancel) = 0;
  virtual bool CopyRequest(IKorvaneRequest** copy) = 0;
  virtual bool CopyRequest(IKorvaneRequest* target) = 0;
  virtual bool CreateRouteInfoFromRequest(IRouteInfo** info) = 0;
  virtual bool get_LastVia(ISipVia** via) = 0;
  virtual bool get_ViaList(ISipViaList** list) = 0;
  virtual bool get_RequestTransport(int* transport) = 0;
  virtual bool get_RequestURI(ISipUri** uri) = 0;
  // Writes the Request-URI in request-line form with its NUL into buffer of size bytes;
  // false, with an empty text, when it does not fit.
  virtual bool get_RequestURI(char* buffer, unsigned int size) = 0;
  virtual bool get_FromTo(ISipFromTo** fromTo) = 0;
  virtual bool get_Content(ISipContent** content) = 0;
  virtual uint32_t get_CSeqNumber() const = 0;
  virtual bool get_Require(ISipRequire** require) = 0;
  virtual bool IsWildcardAtContact() = 0;
  virtual bool get_Contact(ISipContact** contact) = 0;
  virtual bool get_Expires(uint32_t* expires) = 0;
  // The method, borrowed (no reference added); null when none.
  virtual ISipMethod* get_SipMethod() = 0;
  virtual bool get_ServerTag(ISipTag** tag) = 0;
  virtual bool get_ClientTag(ISipTag** tag) = 0;
  virtual bool get_Event(ISipEvent** event) = 0;
  virtual bool get_Authorization(ISipAuthorization** authorization) = 0;
  virtual bool get_ProxyAuthorization(ISipAuthorization** authorization) = 0;
  virtual bool get_RouteList(ISipRouteList** list) = 0;
  virtual bool get_RecordRouteList(ISipRecordRouteList** list) = 0;
  virtual bool get_ReferredBy(ISipUri** uri) = 0;
  virtual bool get_CallID(ISipCallID** callId) = 0;
  virtual VString GetHeader(int header) const = 0;
  virtual unsigned int GetHeaderSize(int header) const = 0;
  virtual VString GetHeader(int header, unsigned int index) const = 0;
  virtual void put_Expires(uint32_t expires) = 0;
  virtual bool put_RouteInfo(IRouteInfo* info) = 0;
  // Puts a copy of the Via on top. A Via without a branch gets a new one, unique to this
  // sending (a new client transaction); a Via with a branch keeps it.
  virtual void put_LastVia(ISipVia* via) = 0;
  // The Via a CANCEL or the ACK of a non-2xx response goes out with: the INVITE's top Via,
  // its branch included (RFC 3261 9.1, 17.1.1.3). None (the default) for a request that is a
  // transaction of its own.
  virtual void put_TransactionVia(ISipVia* via) = 0;
  virtual bool get_TransactionVia(ISipVia** via) = 0;
  virtual void put_ServerTag(ISipTag* tag) = 0;
  virtual void put_ClientTag(ISipTag* tag) = 0;
  virtual bool put_RequestURI(ISipUri* uri) = 0;
  virtual bool put_RequestURI(ISipNameAddress* address) = 0;
  virtual void put_Contact(ISipContact* contact) = 0;
  virtual bool put_Contact(ISipNameAddress* address) = 0;
  // true makes the Contact the wildcard "*".
  virtual void put_Contact(bool wildcard) = 0;
  virtual bool put_ClientContact(VString user, IVSockAddr* address) = 0;
  virtual bool put_ClientContact(IVSockAddr* address) = 0;
  virtual bool put_RouteList(ISipRouteList* list) = 0;
  virtual void put_RecordRouteList(ISipRecordRouteList* list) = 0;
  virtual void put_Authorization(ISipAuthorization* authorization) = 0;
  virtual void put_ProxyAuthorization(ISipAuthorization* authorization) = 0;
  virtual void put_ContactList(ISipContactList* list) = 0;
  virtual void put_ViaList(ISipViaList* list) = 0;
  virtual bool put_FromTo(ISipFromTo* fromTo) = 0;
  virtual bool put_CallID(ISipCallID* callId) = 0;
  virtual bool put_Header(const char* name, const char* value) = 0;
  virtual bool put_Content(ISipContent* content) = 0;
  virtual void put_CSeqNumber(uint32_t number) = 0;
  virtual bool put_Allow(ISipAllow* allow) = 0;
  virtual bool put_Event(ISipEvent* event) = 0;
  virtual bool put_Require(ISipRequire* require) = 0;
  virtual bool put_Supported(ISipSupported* supported) = 0;
  // list is one of ISipMessage::List (0..4).
  virtual void put_List(int list, IRefList* value) = 0;
  virtual bool put_MaxForwards(ISipMaxForwards* maxForwards) = 0;
  virtual bool get_MaxForwards(ISipMaxForwards** maxForwards) = 0;
  // Writes the request into a new packet for the next hop (null target: the Request-URI).
  virtual bool CreateRequestPacket(ISipUri* target, ISipPacket** packet) = 0;
  virtual bool CreateRoutedSubRequest(const char* method, IKorvaneRequest** request) = 0;
  virtual bool CreateReverseRequest(IKorvaneRequest** request) = 0;
  // True when a Via of the request has the same transport and sent-by as via.
  virtual bool ScanViaLoop(ISipVia* via) = 0;
  virtual bool CreateSipID(ISipID** id) = 0;
  virtual bool CreateCompartmentID(IVMD5** digest) = 0;
  virtual bool CreateReverseCompartmentID(IVMD5** digest) = 0;
  virtual bool get_SipID(ISipID** id) = 0;
  virtual bool put_SipID(ISipID* id) = 0;
  virtual VString GetRequestHeader(int header) const = 0;
  virtual bool GetHeaderValue(VString name, VString& value) = 0;
  virtual void SetHostAddress(VString address) = 0;
  virtual VString GetHostAddress() const = 0;
  virtual void SetHostPort(uint16_t port) = 0;
  virtual uint16_t GetHostPort() const = 0;
  // The whole request text (start line to body); its length.
  virtual int EncodeRequest(char* buffer) = 0;
  // The same into a buffer of size bytes (its NUL included): 0 and an empty text when the
  // request does not fit.
  virtual int EncodeRequest(char* buffer, unsigned int size) = 0;
};

#endif
