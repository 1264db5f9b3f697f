// The From and To headers of one message as a pair (From the client side, To the server
// side). Made by IKorvaneFactory::CreateSipFromTo; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_CSIPFROMTO_H
#define KORVANEAPI_CSIPFROMTO_H

#include "BaseApi/VRefPtr.h"
#include "CSipHdrFrom.h"
#include "CSipNameAddress.h"
#include "CSipHdrTo.h"
#include "KorvaneApi/ISipFromTo.h"

namespace korvane {
class Cursor;
}

class CSipFromTo : public ISipFromTo {
 public:
  CSipFromTo() = default;
  ~CSipFromTo() override = default;

  bool ParseFrom(ISipParser* parser) override;
  bool ParseFrom(VString& text) override;
  bool ParseTo(ISipParser* parser) override;
  bool ParseTo(VString& text) override;
  // A null buffer gives the length.
  int Encode(char* buffer) override;
  // The same at a cursor. Inline, in SipValueText.h.
  void WriteTo(korvane::Cursor& out);
  bool CreateRequestURI(ISipUri** uri) override;
  bool CreateDomainRequestURI(ISipUri** uri) override;
  bool CreateReverse(ISipFromTo** reverse) override;
  bool CreateClientContact(IVSockAddr* local, ISipTransport* transport, ISipUri** uri) override;
  bool CreateServerContact(IVSockAddr* local, ISipTransport* transport, ISipUri** uri) override;
  bool MD5Update(IVMD5* md5) override;
  bool put_From(CSipHdrFrom* from) override;
  bool put_From(ISipNameAddress* address) override;
  bool put_To(CSipHdrTo* to) override;
  bool put_To(ISipNameAddress* address) override;
  void put_ServerTag(ISipTag* tag) override;
  void put_ClientTag(ISipTag* tag) override;
  bool get_From(CSipHdrFrom** from) override;
  bool get_From(ISipNameAddress** address) override;
  bool get_To(CSipHdrTo** to) override;
  bool get_To(ISipUri** uri) override;
  bool get_ServerTag(ISipTag** tag) override;
  bool get_ClientTag(ISipTag** tag) override;
  ISipParamList* GetToParamList() const override;
  bool CopyFromTo(ISipFromTo** copy, bool fromAddress, bool toAddress, bool clientTag,
                  bool serverTag) override;
  // A From and a To whose name-addresses hold URIs: what get_From and get_To with the
  // URIs' own getters answer, asked without references.
  bool HasFromAndToUris() const {
    ISipNameAddress* from = m_from ? m_from->NameAddress() : nullptr;
    ISipNameAddress* to = m_to ? m_to->NameAddress() : nullptr;
    return CSipNameAddress::HoldsUri(to) && CSipNameAddress::HoldsUri(from);
  }

 private:
  bool EnsureFrom();
  bool EnsureTo();

  VRefPtr<CSipHdrFrom> m_from;
  VRefPtr<CSipHdrTo> m_to;
};

#endif
