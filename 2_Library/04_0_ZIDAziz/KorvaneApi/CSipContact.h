// One Contact value: a name-address, the expiry and other parameters. Made by
// IKorvaneFactory::CreateSipContact; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_CSIPCONTACT_H
#define KORVANEAPI_CSIPCONTACT_H

#include <stdint.h>

#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "KorvaneApi/ISipContact.h"
#include "KorvaneApi/ISipNameAddress.h"
#include "KorvaneApi/ISipParam.h"
#include "KorvaneApi/ISipParamList.h"

namespace korvane {
class Cursor;
}

class CSipContact : public ISipContact, public IParamArrayEvent {
 public:
  CSipContact() = default;
  ~CSipContact() override = default;

  bool Parse(ISipParser* parser) override;
  int Encode(char* buffer) override;
  // The same at a cursor. Inline, in SipValueText.h.
  void WriteTo(korvane::Cursor& out) const;
  int Encode(VString& text) override;
  bool IsMatch(ISipContact* other) override;
  bool put_Uri(ISipUri* uri) override;
  void SetSipNameAddress(ISipNameAddress* address) override;
  void put_Expires(uint32_t seconds) override;
  ISipNameAddress* GetSipNameAddress() override;
  bool get_Expires(uint32_t* seconds) override;
  bool get_Uri(ISipUri** uri) override;
  ISipParamList* GetSipParamList() override;
  bool AddParam(const char* name, const char* value) override;
  bool OnNewParam(int context, ISipParam* param) override;
  // Test seam: false reads the parameters into their list at once, as before they were kept
  // as text (true by default).
  static void KeepParamText(bool keep);

 private:
  // The list of the parameters kept as text, made now.
  void MakeParams() const;
  // The expiry an "expires" value of [begin, end) gives, when it gives one.
  void SetExpires(const char* begin, const char* end);
  // The whole value as text.
  VString Text();

  VRefPtr<ISipNameAddress> m_nameAddress;
  // Parameters read by the library's own parser, other than an expires, are kept as the text
  // they were read from (expires included) until something asks for them: most contacts read
  // are never asked. Empty when none waits; the list is then m_params.
  mutable VString m_paramText;
  mutable VRefPtr<ISipParamList> m_params;
  uint32_t m_expires = NO_EXPIRES;
};

#endif
