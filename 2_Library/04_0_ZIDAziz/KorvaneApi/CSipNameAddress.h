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

class CSipParser;
class CSipUri;

class CSipNameAddress : public ISipNameAddress {
 public:
  // Provided, so a new object is not zeroed first (the rooms are written before they are read).
  CSipNameAddress() {}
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
  // puts another: for the readers right after that parse. Null while a plain URI is kept as
  // its text (outside a Contact it has no parameter but a bare "lr" to look at).
  CSipUri* ParsedUri() const { return m_parsedUri; }
  // The URI, borrowed; a plain one kept as text is made now.
  ISipUri* Uri() const {
    if (m_kept) MakeUri();
    return m_uri.Get();
  }
  // What address->GetUri() != nullptr answers, without making a kept URI.
  static bool HoldsUri(const ISipNameAddress* address);
  // For tests: false makes every parse build the URI at once (the reading before plain URIs
  // were kept), true (the default) keeps them.
  static void KeepPlainUris(bool keep);
  // How far ReadPlainRequestUri read: not "sip:" (cursor unmoved); "sip:" and no plain form
  // (cursor behind the colon); the plain form and more (the URI made, its parameters read,
  // the cursor behind them); the plain form, with or without parameters the URI keeps as text
  // (none typed, no leading bare "lr"), followed by " SIP/" (its text kept).
  enum class RequestRead { NONE, SCHEME, MADE, KEPT };
  // A "sip:" Request-URI read with the plain readers as far as they go: for KEPT, [*begin,
  // *end) is its text behind "sip:"; for MADE, *made the URI the full reader would make.
  static RequestRead ReadPlainRequestUri(CSipParser* own, const char** begin, const char** end,
                                         CSipUri** made);
  // The URI the full reader makes of "sip:" and a text ReadPlainRequestUri gave.
  static CSipUri* MakePlainRequestUri(const char* begin, const char* end);

  // What address->Encode gives, written at buffer (null: only counted); 0 without a URI.
  static int EncodeTo(const ISipNameAddress* address, char* buffer);
  // The same at a cursor. Inline, in SipValueText.h.
  static void WriteTo(korvane::Cursor& out, const ISipNameAddress* address);
  // WriteTo for every form (WriteTo takes the usual one itself).
  static void WriteFull(korvane::Cursor& out, const ISipNameAddress* address);

 private:
  // Most parsed names are short, and only written again: kept in the object's room, a
  // string made when one is asked for.
  // A "sip:" or "sips:" URI of the plain form (user, a host name or dotted quad, a port, in brackets a
  // transport where context keeps one and a bare "lr"), from the library's own parser's
  // text, read over and kept as text: most are only written again, and the text is what the
  // URI would write (KEPT; a Contact's or Route's with other parameters too,
  // KeepUriWithParams). A
  // bracketed one with other parameters is made from what was read, the cursor at its
  // parameters (STARTED); NONE (nothing consumed) for any other text.
  enum class PlainRead { NONE, KEPT, STARTED };
  PlainRead KeepPlainUri(CSipParser* own, int context, bool bracketed);
  // With the cursor at a Contact's or Route's bracketed plain URI's parameters behind
  // [begin, cursor):
  // when they are only others (none the URI files apart), then the ">", the whole text is kept
  // (its URI made when asked for or written) and the cursor moved behind the ">"; else false,
  // the cursor unmoved.
  bool KeepUriWithParams(CSipParser* own, const char* begin, bool sips);
  // The URI of the kept text (stays kept when none could be made).
  void MakeUri() const;

  korvane::UserText m_name;
  mutable VRefPtr<ISipUri> m_uri;
  mutable CSipUri* m_parsedUri = nullptr;  // m_uri itself, when Parse made it
  static constexpr int kUriRoom = 64;
  mutable korvane::ShortText<kUriRoom> m_uriText;
  mutable bool m_kept = false;
  bool m_keptLr = false;
  bool m_keptSips = false;
  // With m_kept: where the parameter text the URI keeps starts in m_uriText (0: the text holds
  // none, and is what the URI writes).
  uint8_t m_keptParamAt = 0;
};

#endif
