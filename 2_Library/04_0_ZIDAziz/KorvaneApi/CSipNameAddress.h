// An optional display name and a URI, written with the URI always in angle brackets and the
// name always quoted. Made by IKorvaneFactory::CreateSipNameAddress or
// ISipNameAddress::CreateInstance; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_CSIPNAMEADDRESS_H
#define KORVANEAPI_CSIPNAMEADDRESS_H

#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "KorvaneApi/ISipNameAddress.h"
#include "KorvaneApi/ISipUri.h"
#include "KorvaneHostport.h"

namespace korvane {
class Cursor;
}

class CSipUri;

class CSipNameAddress : public ISipNameAddress {
 public:
  CSipNameAddress() = default;
  ~CSipNameAddress() override = default;

  void SetName(VString name) override;
  VString GetName() const override;
  void SetUri(ISipUri* uri) override;
  bool GetUri(ISipUri** uri) const override;
  ISipUri* GetUri() const override;
  bool GetDomainUri(ISipUri** uri) const override;
  bool Parse(int context, ISipParser* parser) override;
  VString Encode(int context) const override;
  bool IsEqual(ISipNameAddress* other) const override;
  bool MD5Update(IVMD5* md5) override;

  // The URI the last Parse that answered true made (the library's own kind), until SetUri
  // puts another: for the readers right after that parse.
  CSipUri* ParsedUri() const { return m_parsedUri; }

  // What address->Encode gives, written at buffer (null: only counted); 0 without a URI.
  static int EncodeTo(const ISipNameAddress* address, char* buffer);
  // The same at a cursor. Inline, in SipValueText.h.
  static void WriteTo(korvane::Cursor& out, const ISipNameAddress* address);

 private:
  // Most parsed names are short, and only written again: kept in the object's room, a
  // string made when one is asked for.
  korvane::UserText m_name;
  VRefPtr<ISipUri> m_uri;
  CSipUri* m_parsedUri = nullptr;  // m_uri itself, when Parse made it
};

#endif
