// The one object behind a SIP message of the library, parsed or built: its start line, every
// header as a typed value (or as text in the extension-header list), the body, the identity
// and a host address. Seen through ISipMessage, IKorvaneRequest and IKorvaneResponse, which
// share one count. Made by IKorvaneFactory::CreateSipMessage; the SIP stack's thread.
#ifndef KORVANEAPI_CSIPMESSAGE_H
#define KORVANEAPI_CSIPMESSAGE_H

#include <stdint.h>

#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "KorvaneApi/IRefList.h"
#include "KorvaneApi/ISipAllow.h"
#include "KorvaneApi/ISipAuthorization.h"
#include "KorvaneApi/ISipCallID.h"
#include "KorvaneApi/ISipCallInfo.h"
#include "KorvaneApi/ISipContactList.h"
#include "KorvaneApi/ISipContent.h"
#include "KorvaneApi/ISipCustomHeaderList.h"
#include "KorvaneApi/ISipEvent.h"
#include "KorvaneApi/ISipFromTo.h"
#include "KorvaneApi/ISipID.h"
#include "KorvaneApi/ISipMaxForwards.h"
#include "KorvaneApi/ISipMessage.h"
#include "KorvaneApi/ISipMethod.h"
#include "KorvaneApi/ISipOptionTags.h"
#include "KorvaneApi/ISipRecordRouteList.h"
#include "KorvaneApi/ISipReferTo.h"
#include "KorvaneApi/ISipRouteList.h"
#include "KorvaneApi/ISipStatusCode.h"
#include "KorvaneApi/ISipUri.h"
#include "KorvaneApi/ISipViaList.h"
#include "KorvaneHostport.h"

class CSipPacket;
class CSipParser;
class ISipCredential;
class SipTextWriter;

// The Request-URI: its object, or the text behind "sip:" of a plain one the parser read, made
// into the object the full reader makes when first asked for. Reads like the VRefPtr it was.
class RequestUriSlot {
 public:
  bool IsNull() const { return !m_kept && m_uri.IsNull(); }
  ISipUri* Get() const {
    if (m_kept) Make();
    return m_uri.Get();
  }
  ISipUri* operator->() const { return Get(); }
  const VRefPtr<ISipUri>& Held() const {
    if (m_kept) Make();
    return m_uri;
  }
  RequestUriSlot& operator=(ISipUri* uri) {
    Drop();
    m_uri = uri;
    return *this;
  }
  RequestUriSlot& operator=(const VRefPtr<ISipUri>& uri) { return *this = uri.Get(); }
  void Attach(ISipUri* uri) {
    Drop();
    m_uri.Attach(uri);
  }
  void Keep(const char* begin, const char* end) {
    m_uri = nullptr;
    m_text.Set(begin, end);
    m_kept = true;
  }

 private:
  void Drop() {
    if (!m_kept) return;
    m_kept = false;
    m_text.Clear();
  }
  void Make() const;

  mutable VRefPtr<ISipUri> m_uri;
  mutable korvane::ShortText<64> m_text;
  mutable bool m_kept = false;
};

class CSipMessage : public ISipMessage, public IKorvaneResponse, public IKorvaneRequest {
 public:
  // Defaulted in the .cpp: defaulted here, VRefObject's value-initialization would zero the
  // whole object first (every field has its own initializer).
  CSipMessage();
  ~CSipMessage() override;
  CSipMessage(const CSipMessage&) = delete;
  CSipMessage& operator=(const CSipMessage&) = delete;

  // ---- ISipMessage ----
  bool CheckMandatoryHeaders() override;
  bool StartParse() override;
  bool EndParse() override;
  bool get_Request(IKorvaneRequest** request) override;
  bool get_Response(IKorvaneResponse** response) override;
  void get_MessageType(int* type) override;
  bool get_SipID(ISipID** id) override;
  bool get_LastVia(ISipVia** via) override;
  bool get_ViaList(ISipViaList** list) override;
  bool get_RouteList(ISipRouteList** list) override;
  bool get_RecordRouteList(ISipRecordRouteList** list) override;
  bool get_ContactList(ISipContactList** list) override;
  void put_SipMethod(ISipMethod* method) override;
  bool put_FromTo(ISipFromTo* fromTo) override;
  bool put_CallID(ISipCallID* callId) override;
  void put_MessageType(int type) override;
  bool put_RequestURI(ISipUri* uri) override;
  bool put_StatusCode(ISipStatusCode* status) override;
  void put_MessageBody(const char* bytes, unsigned int length) override;
  int put_Header(ISipHeader* header, ISipParser* parser) override;
  bool put_Header(int header, const char* value) override;
  bool put_Header(const char* name, const char* value) override;
  bool get_Header(int header, uint32_t* value) override;
  VString GetHeader(int header) const override;
  unsigned int GetHeaderSize(int header) const override;
  VString GetHeader(int header, unsigned int index) const override;
  bool get_HeaderEx(int header, VString& value) const override;
  void put_CustomHeaderList(ISipCustomHeaderList* list) override;
  bool get_CustomHeaderList(ISipCustomHeaderList** list) override;

  // ---- IKorvaneResponse (those not above) ----
  bool get_SipMessage(ISipMessage** message) override;
  bool CreateAckFromError(ISipUri* requestUri, IKorvaneRequest** ack) override;
  bool CreateRequestFromOk(int method, IKorvaneRequest** request) override;
  bool get_StatusCode(int* code) override;
  int get_StatusCode() const override;
  ISipMethod* get_SipMethod() override;
  bool get_ServerTag(ISipTag** tag) override;
  bool get_ClientTag(ISipTag** tag) override;
  bool get_Content(ISipContent** content) override;
  uint32_t get_CSeqNumber() const override;
  bool get_Require(ISipRequire** require) override;
  bool IsWildcardAtContact() override;
  bool get_Contact(ISipContact** contact) override;
  bool get_Expires(uint32_t* expires) override;
  bool get_Authenticate(int header, ISipAuthenticate** challenge) override;
  bool get_CallID(ISipCallID** callId) override;
  bool get_FromTo(ISipFromTo** fromTo) override;
  bool put_Warning(ISipWarning* warning) override;
  bool put_ServerContact(VString user, IVSockAddr* address) override;
  void put_ViaList(ISipViaList* list) override;
  void put_RecordRouteList(ISipRecordRouteList* list) override;
  void put_Contact(ISipContact* contact) override;
  bool put_Contact(ISipNameAddress* address) override;
  bool put_Content(ISipContent* content) override;
  void put_CSeqNumber(uint32_t number) override;
  bool put_Allow(ISipAllow* allow) override;
  bool put_Unsupported(ISipUnsupported* unsupported) override;
  void put_StatusCode(int code) override;
  bool put_Event(ISipEvent* event) override;
  bool CreateResponsePacket(ISipPacket** packet) override;
  bool RemoveLastVia() override;
  bool CreateRouteInfoFromResponse(IRouteInfo** info) override;
  bool CreateSipID(ISipID** id) override;
  bool CopyResponseTo(ISipMessage* target) override;
  bool put_SipID(ISipID* id) override;
  VString GetResponseHeader(int header) const override;
  bool HasUnreadableRecordRoute() const override { return m_bRecordRouteUnreadable; }

  // ---- IKorvaneRequest (those not above) ----
  bool CreateResponse(int code, IKorvaneResponse** response) override;
  bool CreateCancel(IKorvaneRequest** cancel) override;
  bool CopyRequest(IKorvaneRequest** copy) override;
  bool CopyRequest(IKorvaneRequest* target) override;
  bool CreateRouteInfoFromRequest(IRouteInfo** info) override;
  bool get_RequestTransport(int* transport) override;
  bool get_RequestURI(ISipUri** uri) override;
  bool get_RequestURI(char* buffer, unsigned int size) override;
  bool get_Event(ISipEvent** event) override;
  bool get_Authorization(ISipAuthorization** authorization) override;
  bool get_ProxyAuthorization(ISipAuthorization** authorization) override;
  bool get_ReferredBy(ISipUri** uri) override;
  void put_Expires(uint32_t expires) override;
  bool put_RouteInfo(IRouteInfo* info) override;
  void put_LastVia(ISipVia* via) override;
  void put_TransactionVia(ISipVia* via) override;
  bool get_TransactionVia(ISipVia** via) override;
  void put_ServerTag(ISipTag* tag) override;
  void put_ClientTag(ISipTag* tag) override;
  bool put_RequestURI(ISipNameAddress* address) override;
  void put_Contact(bool wildcard) override;
  bool put_ClientContact(VString user, IVSockAddr* address) override;
  bool put_ClientContact(IVSockAddr* address) override;
  bool put_RouteList(ISipRouteList* list) override;
  void put_Authorization(ISipAuthorization* authorization) override;
  void put_ProxyAuthorization(ISipAuthorization* authorization) override;
  void put_ContactList(ISipContactList* list) override;
  bool put_Require(ISipRequire* require) override;
  bool put_Supported(ISipSupported* supported) override;
  void put_List(int list, IRefList* value) override;
  bool put_MaxForwards(ISipMaxForwards* maxForwards) override;
  bool get_MaxForwards(ISipMaxForwards** maxForwards) override;
  bool CreateRequestPacket(ISipUri* target, ISipPacket** packet) override;
  bool CreateRoutedSubRequest(const char* method, IKorvaneRequest** request) override;
  bool CreateReverseRequest(IKorvaneRequest** request) override;
  bool ScanViaLoop(ISipVia* via) override;
  bool CreateCompartmentID(IVMD5** digest) override;
  bool CreateReverseCompartmentID(IVMD5** digest) override;
  VString GetRequestHeader(int header) const override;
  bool GetHeaderValue(VString name, VString& value) override;
  void SetHostAddress(VString address) override;
  VString GetHostAddress() const override;
  void SetHostPort(uint16_t port) override;
  uint16_t GetHostPort() const override;
  int EncodeRequest(char* buffer) override;
  int EncodeRequest(char* buffer, unsigned int size) override;

  // ---- the class's own operations ----
  // A new request with the method name, Request-URI, pair and Call-ID (each may be null);
  // no Via, CSeq 0, no identity. False when no message or request view can be had.
  static bool CreateRequest(const char* method, ISipUri* requestUri, ISipFromTo* fromTo,
                            ISipCallID* callId, IKorvaneRequest** request);
  // The same with the Request-URI made by CreateRequestUri.
  static bool CreateRequest(const char* method, ISipFromTo* fromTo, ISipCallID* callId,
                            IKorvaneRequest** request);
  // The pair's domain URI for REGISTER, its Request-URI for any other method; null if none.
  static ISipUri* CreateRequestUri(int method, ISipFromTo* fromTo);
  // The request ID: the compartment ID's text, a space, the CSeq number (4 bytes, LSB first).
  virtual bool CreateRequestID(IVMD5* compartment, IVMD5** digest);
  virtual bool CreateSipPacket(int transport, ISipPacket** packet);
  // A written packet's transport and identity, as CreateSipPacket gives them.
  void FillPacket(CSipPacket* packet, int transport);
  virtual void put_Authorization(ISipCredential* credential);
  virtual void put_ProxyAuthorization(ISipCredential* credential);
  // False (no assertion) for a message that is not a response.
  virtual bool get_ResponseCode(int* code);
  virtual void SetLastError(uint32_t code);
  virtual bool ParseCSeq(ISipParser* parser);
  // StartParse for the library's message reader: the body object is made only when a header
  // needs one (EndParse would drop one of length 0 anyway, so the same message comes out).
  void BeginParse();
  // put_SipMethod, put_RequestURI and put_StatusCode for the library's message reader, which
  // hands over its own reference to the value (not null): no count is raised and dropped.
  void TakeSipMethod(ISipMethod* method);
  void TakeRequestURI(ISipUri* uri);
  // A plain Request-URI's text behind "sip:", as ReadPlainRequestUri gave it.
  void KeepRequestUri(const char* begin, const char* end);
  void TakeStatusCode(ISipStatusCode* status);
  // The body object as get_Content gives it, without a reference of the caller's.
  ISipContent* Content() const { return m_pContent.Get(); }
  // put_Header with the header's number (header->c_enum()) and CSipParser::Own(parser) already
  // known: the message reader calls it directly, on a message with no identity pending (the
  // identity is settled by put_Header, not here).
  int ParseHeader(ISipHeader* header, int number, ISipParser* parser, CSipParser* own);
  // A Record-Route line that could not be read whole: a response drops the whole list, skips
  // its later lines and says so (true); a request is left to be refused (false).
  bool DropUnreadableRecordRoute();
  // ParseHeader's cases few messages reach, out of line so that its usual ones stay close:
  // the authorization, authentication, Call-Info, Event and Refer-To values, and an extension
  // value read into a string first (another parser or list than the library's).
  __attribute__((noinline)) int ParseRareHeader(int number, ISipParser* parser);
  __attribute__((noinline)) int ReadExtensionText(ISipHeader* header, int number,
                                                  ISipParser* parser, CSipParser* own);
  // The char* writers take a buffer of one pool buffer (PacketMemoryPool::kBufferSize); a
  // text that does not fit gives 0 and an empty buffer.
  virtual int EncodeHeaders(char* buffer);
  virtual int EncodeContent(char* buffer) const;
  virtual int EncodeList(int list, char* buffer) const;
  // The same into a buffer of size bytes (its NUL included); 0 and an empty text when the
  // text does not fit.
  int EncodeHeaders(char* buffer, unsigned int size);
  int EncodeContent(char* buffer, unsigned int size) const;
  int EncodeList(int list, char* buffer, unsigned int size) const;

 private:
  // ParseCSeq with CSipParser::Own(parser) known.
  bool ReadCSeq(ISipParser* parser, CSipParser* own);
  // The bounded writers behind the Encode operations; false when the text cannot be written
  // (w.Failed() then tells that it did not fit).
  bool WriteRequest(SipTextWriter& w);
  bool WriteResponse(SipTextWriter& w);
  bool WriteHeaders(SipTextWriter& w);
  bool WriteList(int list, SipTextWriter& w) const;
  bool WriteContent(SipTextWriter& w) const;
  // The values both request copies carry over to target.
  void CopyRequestValues(IKorvaneRequest* target);
  bool CreateRouteInfo(bool fromRequest, IRouteInfo** info);
  // Encodes a typed value into the library's scratch buffer and copies it to value.
  template <class Encoder>
  static bool EncodeToText(Encoder encode, VString& value);
  int ParseList(VRefPtr<IRefList>& slot, int list, ISipParser* parser);
  // Makes the identity EndParse left to be made, before what it is made of can change or be
  // handed out.
  void SettleSipID();
  // The From (or To) header value alone, as get_HeaderEx gives it.
  bool EncodeFromTo(bool from, VString& value) const;

  int m_nMessageType = -1;
  uint32_t m_nLastError = 0;
  VRefPtr<ISipID> m_pSipID;
  // EndParse found a Call-ID and a From/To pair: m_pSipID is made on first need.
  bool m_idPending = false;
  uint32_t m_nCSeq = 0;
  // A CSeq header was read: its number may be 0.
  bool m_bCSeqRead = false;
  VRefPtr<ISipMethod> _sipMethod;
  RequestUriSlot m_pRequestURI;
  VRefPtr<ISipAuthorization> m_pAuthorization;
  VRefPtr<ISipAuthorization> m_pProxyAuthorization;
  VRefPtr<ISipStatusCode> m_pStatusCode;
  VRefPtr<ISipUnsupported> m_pUnsupported;
  VRefPtr<ISipFromTo> m_pFromTo;
  VRefPtr<ISipCallID> m_pCallID;
  VRefPtr<ISipContent> m_pContent;
  VRefPtr<ISipViaList> m_pViaList;
  VRefPtr<ISipVia> m_transactionVia;
  VRefPtr<ISipContactList> m_pContactList;
  VRefPtr<ISipRouteList> m_pRouteList;
  VRefPtr<ISipRecordRouteList> m_pRecordRouteList;
  bool m_bRecordRouteUnreadable = false;
  VRefPtr<ISipAllow> m_pAllow;
  VRefPtr<ISipRequire> m_pRequire;
  VRefPtr<ISipSupported> m_pSupported;
  VRefPtr<ISipCustomHeaderList> m_pCustomHeaderList;
  VRefPtr<IRefList> m_pLists[LIST_SIZE];
  VRefPtr<ISipEvent> m_pEvent;
  VRefPtr<ISipCallInfo> m_pCallInfo;
  VRefPtr<ISipReferTo> m_pReferTo;
  VRefPtr<ISipMaxForwards> m_pMaxForwards;
  VString m_strHostAddress;
  uint16_t m_nHostPort = 0;
};

#endif
