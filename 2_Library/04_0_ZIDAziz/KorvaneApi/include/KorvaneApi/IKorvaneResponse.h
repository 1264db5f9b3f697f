// The response view of a SIP message (CSipMessage): typed accessors, the builders that start
// from a response, and the writer of a response packet. Reached with ISipMessage::get_Response
// or from the request builders; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_IKORVANERESPONSE_H
#define KORVANEAPI_IKORVANERESPONSE_H

#include <stdint.h>

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"

class IVSockAddr;
class ISipMessage;
class IKorvaneRequest;
class ISipUri;
class ISipVia;
class ISipViaList;
class ISipMethod;
class ISipTag;
class ISipContent;
class ISipRequire;
class ISipContact;
class ISipAuthenticate;
class ISipContactList;
class ISipCallID;
class ISipFromTo;
class ISipRecordRouteList;
class ISipWarning;
class ISipNameAddress;
class ISipAllow;
class ISipUnsupported;
class ISipEvent;
class ISipPacket;
class IRouteInfo;
class ISipID;

class IKorvaneResponse : public IRef {
 public:
  virtual bool get_SipMessage(ISipMessage** message) = 0;
  virtual bool CreateAckFromError(ISipUri* requestUri, IKorvaneRequest** ack) = 0;
  // An ACK or BYE (by method number) to the first Contact of a 2xx to an INVITE.
  virtual bool CreateRequestFromOk(int method, IKorvaneRequest** request) = 0;
  virtual bool get_LastVia(ISipVia** via) = 0;
  virtual bool get_ViaList(ISipViaList** list) = 0;
  virtual bool get_StatusCode(int* code) = 0;
  virtual int get_StatusCode() const = 0;
  // The method, borrowed (no reference added); null when none.
  virtual ISipMethod* get_SipMethod() = 0;
  virtual bool get_ServerTag(ISipTag** tag) = 0;
  virtual bool get_ClientTag(ISipTag** tag) = 0;
  virtual bool get_Content(ISipContent** content) = 0;
  virtual uint32_t get_CSeqNumber() const = 0;
  virtual bool get_Require(ISipRequire** require) = 0;
  virtual bool IsWildcardAtContact() = 0;
  virtual bool get_Contact(ISipContact** contact) = 0;
  virtual bool get_Expires(uint32_t* expires) = 0;
  // The first Digest challenge of the WWW-Authenticate (64) or Proxy-Authenticate (37) list.
  virtual bool get_Authenticate(int header, ISipAuthenticate** challenge) = 0;
  virtual bool get_ContactList(ISipContactList** list) = 0;
  virtual bool get_CallID(ISipCallID** callId) = 0;
  virtual bool get_FromTo(ISipFromTo** fromTo) = 0;
  virtual bool get_RecordRouteList(ISipRecordRouteList** list) = 0;
  // A received response whose Record-Route could not be read whole: it holds none of it, so no
  // route set may be taken from it.
  virtual bool HasUnreadableRecordRoute() const = 0;
  virtual VString GetHeader(int header) const = 0;
  virtual unsigned int GetHeaderSize(int header) const = 0;
  virtual VString GetHeader(int header, unsigned int index) const = 0;
  virtual bool put_FromTo(ISipFromTo* fromTo) = 0;
  virtual void put_SipMethod(ISipMethod* method) = 0;
  virtual bool put_Warning(ISipWarning* warning) = 0;
  virtual bool put_ServerContact(VString user, IVSockAddr* address) = 0;
  virtual void put_ViaList(ISipViaList* list) = 0;
  virtual void put_RecordRouteList(ISipRecordRouteList* list) = 0;
  virtual void put_Contact(ISipContact* contact) = 0;
  virtual bool put_Contact(ISipNameAddress* address) = 0;
  virtual bool put_Content(ISipContent* content) = 0;
  virtual void put_CSeqNumber(uint32_t number) = 0;
  virtual bool put_Allow(ISipAllow* allow) = 0;
  virtual bool put_Unsupported(ISipUnsupported* unsupported) = 0;
  virtual void put_StatusCode(int code) = 0;
  virtual bool put_Event(ISipEvent* event) = 0;
  virtual bool put_Header(const char* name, const char* value) = 0;
  // Writes the response into a new packet addressed by the top Via.
  virtual bool CreateResponsePacket(ISipPacket** packet) = 0;
  virtual bool RemoveLastVia() = 0;
  virtual bool CreateRouteInfoFromResponse(IRouteInfo** info) = 0;
  virtual bool CreateSipID(ISipID** id) = 0;
  virtual bool CopyResponseTo(ISipMessage* target) = 0;
  virtual bool put_SipID(ISipID* id) = 0;
  virtual bool get_SipID(ISipID** id) = 0;
  virtual VString GetResponseHeader(int header) const = 0;
  // Sender of a response received over a connection (TCP, TLS): the flow it came on.
  virtual void SetHostAddress(VString address) = 0;
  virtual VString GetHostAddress() const = 0;
  virtual void SetHostPort(uint16_t port) = 0;
  virtual uint16_t GetHostPort() const = 0;
};

#endif
