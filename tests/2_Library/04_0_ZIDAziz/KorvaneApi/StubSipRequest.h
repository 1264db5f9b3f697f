// Do-nothing stand-ins for the request, From/To pair and URI interfaces, so that a test can
// hand a credential a small request of its own; a test overrides what it needs. Objects are
// made as VRefObject<...> by the test and live on its stack.
#ifndef QX_TESTS_KORVANEAPI_STUBSIPREQUEST_H
#define QX_TESTS_KORVANEAPI_STUBSIPREQUEST_H

#include <stdint.h>

#include "BaseApi/VString.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/ISipFromTo.h"
#include "KorvaneApi/ISipUri.h"

namespace korvanetest {

class StubSipUri : public ISipUri {
 public:
  bool Parse(int, ISipParser*, bool) override { return false; }
  int EncodeRequestURI(char*) override { return 0; }
  int Encode(char*) const override { return 0; }
  VString Encode(int) const override { return VString(); }
  bool Copy(int, ISipUri**) const override { return false; }
  bool IsEqual(ISipUri*) override { return false; }
  bool CreateContactUri(IVSockAddr*, ISipTransport*, ISipUri**) override { return false; }
  bool HasParams() override { return false; }
  void MD5Update(IVMD5*) override {}
  void put_Scheme(IUriScheme*) override {}
  void get_Scheme(int*) override {}
  int get_Scheme() const override { return 0; }
  bool put_Address(IVSockAddr*) override { return false; }
  bool put_SimpleUri(const char*) override { return false; }
  bool get_DomainURI(ISipUri**) override { return false; }
  bool get_Destination(IVSockAddr**) override { return false; }
  VString get_User() const override { return VString(); }
  void put_User(VString) override {}
  VString get_Password() const override { return VString(); }
  void put_Password(const VString&) override {}
  bool put_UserParam(const char*) override { return false; }
  bool put_Transport(ISipTransport*) override { return false; }
  bool get_Transport(int*) override { return false; }
  void put_Param(ISipUriParam*) override {}
  bool put_SipUriParamList(ISipUriParamList*) override { return false; }
  bool get_SipUriParamList(ISipUriParamList**) override { return false; }
  void put_UriHeader(ISipUriHeader*) override {}
  VString get_Opaque() const override { return VString(); }
  void put_Opaque(VString) override {}
};

class StubSipFromTo : public ISipFromTo {
 public:
  bool ParseFrom(ISipParser*) override { return false; }
  bool ParseFrom(VString&) override { return false; }
  bool ParseTo(ISipParser*) override { return false; }
  bool ParseTo(VString&) override { return false; }
  int Encode(char*) override { return 0; }
  bool CreateRequestURI(ISipUri**) override { return false; }
  bool CreateDomainRequestURI(ISipUri**) override { return false; }
  bool CreateReverse(ISipFromTo**) override { return false; }
  bool CreateClientContact(IVSockAddr*, ISipTransport*, ISipUri**) override { return false; }
  bool CreateServerContact(IVSockAddr*, ISipTransport*, ISipUri**) override { return false; }
  bool MD5Update(IVMD5*) override { return false; }
  bool put_From(CSipHdrFrom*) override { return false; }
  bool put_From(ISipNameAddress*) override { return false; }
  bool put_To(CSipHdrTo*) override { return false; }
  bool put_To(ISipNameAddress*) override { return false; }
  void put_ServerTag(ISipTag*) override {}
  void put_ClientTag(ISipTag*) override {}
  bool get_From(CSipHdrFrom**) override { return false; }
  bool get_From(ISipNameAddress**) override { return false; }
  bool get_To(CSipHdrTo**) override { return false; }
  bool get_To(ISipUri**) override { return false; }
  bool get_ServerTag(ISipTag**) override { return false; }
  bool get_ClientTag(ISipTag**) override { return false; }
  ISipParamList* GetToParamList() const override { return nullptr; }
  bool CopyFromTo(ISipFromTo**, bool, bool, bool, bool) override { return false; }
};

class StubKorvaneRequest : public IKorvaneRequest {
 public:
  bool get_SipMessage(ISipMessage**) override { return false; }
  bool CreateResponse(int, IKorvaneResponse**) override { return false; }
  bool CreateCancel(IKorvaneRequest**) override { return false; }
  bool CopyRequest(IKorvaneRequest**) override { return false; }
  bool CopyRequest(IKorvaneRequest*) override { return false; }
  bool CreateRouteInfoFromRequest(IRouteInfo**) override { return false; }
  bool get_LastVia(ISipVia**) override { return false; }
  bool get_ViaList(ISipViaList**) override { return false; }
  bool get_RequestTransport(int*) override { return false; }
  bool get_RequestURI(ISipUri**) override { return false; }
  bool get_RequestURI(char*, unsigned int) override { return false; }
  bool get_FromTo(ISipFromTo**) override { return false; }
  bool get_Content(ISipContent**) override { return false; }
  uint32_t get_CSeqNumber() const override { return 0; }
  bool get_Require(ISipRequire**) override { return false; }
  bool IsWildcardAtContact() override { return false; }
  bool get_Contact(ISipContact**) override { return false; }
  bool get_Expires(uint32_t*) override { return false; }
  ISipMethod* get_SipMethod() override { return nullptr; }
  bool get_ServerTag(ISipTag**) override { return false; }
  bool get_ClientTag(ISipTag**) override { return false; }
  bool get_Event(ISipEvent**) override { return false; }
  bool get_Authorization(ISipAuthorization**) override { return false; }
  bool get_ProxyAuthorization(ISipAuthorization**) override { return false; }
  bool get_RouteList(ISipRouteList**) override { return false; }
  bool get_RecordRouteList(ISipRecordRouteList**) override { return false; }
  bool get_ReferredBy(ISipUri**) override { return false; }
  bool get_CallID(ISipCallID**) override { return false; }
  VString GetHeader(int) const override { return VString(); }
  unsigned int GetHeaderSize(int) const override { return 0; }
  VString GetHeader(int, unsigned int) const override { return VString(); }
  void put_Expires(uint32_t) override {}
  bool put_RouteInfo(IRouteInfo*) override { return false; }
  void put_LastVia(ISipVia*) override {}
  void put_TransactionVia(ISipVia*) override {}
  bool get_TransactionVia(ISipVia**) override { return false; }
  void put_ServerTag(ISipTag*) override {}
  void put_ClientTag(ISipTag*) override {}
  bool put_RequestURI(ISipUri*) override { return false; }
  bool put_RequestURI(ISipNameAddress*) override { return false; }
  void put_Contact(ISipContact*) override {}
  bool put_Contact(ISipNameAddress*) override { return false; }
  void put_Contact(bool) override {}
  bool put_ClientContact(VString, IVSockAddr*) override { return false; }
  bool put_ClientContact(IVSockAddr*) override { return false; }
  bool put_RouteList(ISipRouteList*) override { return false; }
  void put_RecordRouteList(ISipRecordRouteList*) override {}
  void put_Authorization(ISipAuthorization*) override {}
  void put_ProxyAuthorization(ISipAuthorization*) override {}
  void put_ContactList(ISipContactList*) override {}
  void put_ViaList(ISipViaList*) override {}
  bool put_FromTo(ISipFromTo*) override { return false; }
  bool put_CallID(ISipCallID*) override { return false; }
  bool put_Header(const char*, const char*) override { return false; }
  bool put_Content(ISipContent*) override { return false; }
  void put_CSeqNumber(uint32_t) override {}
  bool put_Allow(ISipAllow*) override { return false; }
  bool put_Event(ISipEvent*) override { return false; }
  bool put_Require(ISipRequire*) override { return false; }
  bool put_Supported(ISipSupported*) override { return false; }
  void put_List(int, IRefList*) override {}
  bool put_MaxForwards(ISipMaxForwards*) override { return false; }
  bool get_MaxForwards(ISipMaxForwards**) override { return false; }
  bool CreateRequestPacket(ISipUri*, ISipPacket**) override { return false; }
  bool CreateRoutedSubRequest(const char*, IKorvaneRequest**) override { return false; }
  bool CreateReverseRequest(IKorvaneRequest**) override { return false; }
  bool ScanViaLoop(ISipVia*) override { return false; }
  bool CreateSipID(ISipID**) override { return false; }
  bool CreateCompartmentID(IVMD5**) override { return false; }
  bool CreateReverseCompartmentID(IVMD5**) override { return false; }
  bool get_SipID(ISipID**) override { return false; }
  bool put_SipID(ISipID*) override { return false; }
  VString GetRequestHeader(int) const override { return VString(); }
  bool GetHeaderValue(VString, VString&) override { return false; }
  void SetHostAddress(VString) override {}
  VString GetHostAddress() const override { return VString(); }
  void SetHostPort(uint16_t) override {}
  uint16_t GetHostPort() const override { return 0; }
  int EncodeRequest(char*) override { return 0; }
  int EncodeRequest(char*, unsigned int) override { return 0; }
};

}  // namespace korvanetest

#endif
