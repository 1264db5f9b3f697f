// The common view of a SIP message (CSipMessage): the parse hooks the parser calls, the
// header storage by header number and the switch to the request or response view. Made by
// IKorvaneFactory::CreateSipMessage, the parser and the builders; the SIP stack's thread.
#ifndef KORVANEAPI_ISIPMESSAGE_H
#define KORVANEAPI_ISIPMESSAGE_H

#include <stdint.h>

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"

class IKorvaneRequest;
class IKorvaneResponse;
class ISipID;
class ISipVia;
class ISipViaList;
class ISipRouteList;
class ISipRecordRouteList;
class ISipContactList;
class ISipMethod;
class ISipFromTo;
class ISipCallID;
class ISipUri;
class ISipStatusCode;
class ISipHeader;
class ISipParser;
class ISipCustomHeaderList;

class ISipMessage : public IRef {
 public:
  // Message types; a new message is neither (-1).
  enum MessageType : int { REQUEST = 0, RESPONSE = 1 };
  // Numbers of the typed header lists (IRefList) a message keeps.
  enum List : int {
    LIST_ACCEPT = 0,
    LIST_ALLOW_EVENTS = 1,
    LIST_WWW_AUTHENTICATE = 2,
    LIST_PROXY_AUTHENTICATE = 3,
    LIST_WARNING = 4,
    LIST_SIZE = 5,
  };

  virtual bool CheckMandatoryHeaders() = 0;
  virtual bool StartParse() = 0;
  virtual bool EndParse() = 0;
  // False unless the message is a request (response); the out-parameter must arrive empty.
  virtual bool get_Request(IKorvaneRequest** request) = 0;
  virtual bool get_Response(IKorvaneResponse** response) = 0;
  virtual void get_MessageType(int* type) = 0;
  virtual bool get_SipID(ISipID** id) = 0;
  virtual bool get_LastVia(ISipVia** via) = 0;
  virtual bool get_ViaList(ISipViaList** list) = 0;
  virtual bool get_RouteList(ISipRouteList** list) = 0;
  virtual bool get_RecordRouteList(ISipRecordRouteList** list) = 0;
  virtual bool get_ContactList(ISipContactList** list) = 0;
  virtual void put_SipMethod(ISipMethod* method) = 0;
  virtual bool put_FromTo(ISipFromTo* fromTo) = 0;
  virtual bool put_CallID(ISipCallID* callId) = 0;
  virtual void put_MessageType(int type) = 0;
  virtual bool put_RequestURI(ISipUri* uri) = 0;
  virtual bool put_StatusCode(ISipStatusCode* status) = 0;
  virtual void put_MessageBody(const char* bytes, unsigned int length) = 0;
  // 1: value read and kept; 0: header refused by this message; -1: value unreadable.
  virtual int put_Header(ISipHeader* header, ISipParser* parser) = 0;
  // Stored as text in the extension-header list, never parsed.
  virtual bool put_Header(int header, const char* value) = 0;
  virtual bool put_Header(const char* name, const char* value) = 0;
  virtual bool get_Header(int header, uint32_t* value) = 0;
  virtual VString GetHeader(int header) const = 0;
  virtual unsigned int GetHeaderSize(int header) const = 0;
  virtual VString GetHeader(int header, unsigned int index) const = 0;
  // The text of a header's value, from the typed value or the extension-header list.
  virtual bool get_HeaderEx(int header, VString& value) const = 0;
  virtual void put_CustomHeaderList(ISipCustomHeaderList* list) = 0;
  virtual bool get_CustomHeaderList(ISipCustomHeaderList** list) = 0;
};

#endif
