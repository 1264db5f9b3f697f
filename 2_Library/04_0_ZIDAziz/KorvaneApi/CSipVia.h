// One Via value with its branch, received, maddr and rport rules and the address a response
// goes to. Made by IKorvaneFactory::CreateSipVia; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_CSIPVIA_H
#define KORVANEAPI_CSIPVIA_H

#include "BaseApi/IVMD5.h"
#include "BaseApi/IVSockAddr.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "KorvaneApi/ISipParam.h"
#include "KorvaneApi/ISipParamList.h"
#include "KorvaneApi/ISipToken.h"
#include "KorvaneApi/ISipTransport.h"
#include "KorvaneApi/ISipVia.h"
#include "KorvaneHostport.h"

namespace korvane {
class Cursor;
}

class CSipVia : public ISipVia, public IParamArrayEvent {
 public:
  // Port of a sent-by without one: 5061 over TLS, else 5060.
  static unsigned short DefaultPort(int transport);

  CSipVia() = default;
  ~CSipVia() override = default;

  bool Parse(ISipParser* parser) override;
  int Encode(char* buffer) override;
  // The same at a cursor. Inline, in SipValueText.h.
  void WriteTo(korvane::Cursor& out);
  bool IsEqual(ISipVia* other) override;
  bool CreateCopy(ISipVia** copy) override;
  bool get_SentTransport(int* transport) override;
  // A new address object; the Via itself is left as it is.
  bool get_ReturnAddress(IVSockAddr** address) override;
  bool get_ReceivedAddress(IVSockAddr** address) override;
  bool get_ReceivedConnection(IVSockAddr** address) override;
  VString get_Branch() override;
  void put_SentProtocol(ISipToken* name, ISipToken* version) override;
  void put_SentTransport(ISipTransport* transport) override;
  void put_SentTransport(int transport) override;
  void put_SentBy(IVSockAddr* address) override;
  bool get_SendBy(IVSockAddr** address) override;
  bool put_Received(IVSockAddr* source) override;
  void put_Branch(IVMD5* digest) override;
  void put_Branch(VString branch) override;
  void put_ParamList(ISipParamList* list) override;
  bool get_ParamList(ISipParamList** list) override;
  void SetRport(bool rport) override;
  bool IsRport() override;

  bool OnNewParam(int context, ISipParam* param) override;

  // What get_ReturnAddress copies (held by the Via) and the port the copy gets; null when
  // there is none.
  IVSockAddr* ReturnSource(unsigned short* port);
  // The parameter list, borrowed (no reference added); null when there is none.
  ISipParamList* ParamList() const { return m_params.Get(); }

 private:
  int TransportNumber();
  // The branch from the digest ("z9hG4bK", the optional dot, the digits) into at; the
  // characters written.
  int EncodeDigestBranch(char* at);

  VRefPtr<ISipToken> m_protocolName;
  VRefPtr<ISipToken> m_protocolVersion;
  VRefPtr<ISipTransport> m_transport;
  // Sent-by; port 0 writes no port. A parsed one is made into an object when first asked for.
  korvane::PendingAddress _pAddress;
  VRefPtr<ISipParamList> m_params;
  VRefPtr<IVSockAddr> m_received;
  VRefPtr<IVSockAddr> m_maddr;
  VString m_branch;
  VRefPtr<IVMD5> m_branchDigest;
  VRefPtr<IVSockAddr> m_receivedConnection;
  bool m_rport = false;
};

#endif
