// What the From and To headers share: a name-address, a tag and the other parameters, read
// and written as one header value. The base of CSipHdrFrom and CSipHdrTo, which their static
// CreateInstance make; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_CSIPBASEFROMTO_H
#define KORVANEAPI_CSIPBASEFROMTO_H

#include "BaseApi/IRef.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "KorvaneApi/ISipNameAddress.h"
#include "KorvaneApi/ISipParam.h"
#include "KorvaneApi/ISipParamList.h"
#include "KorvaneApi/ISipTag.h"
#include "KorvaneHostport.h"

namespace korvane {
class Cursor;
}

class IVSockAddr;
class ISipParser;
class ISipTransport;
class ISipUri;

class CSipBaseFromTo : public IRef, public IParamArrayEvent {
 public:
  // Written out, not defaulted: every member initialises itself, and a made object is then
  // not zero-filled first (VRefObject value-initialises its class).
  CSipBaseFromTo() {}
  ~CSipBaseFromTo() override = default;

  // A contact URI on the local address, of this header's URI's scheme (with its "comp").
  virtual bool CreateContactUri(IVSockAddr* local, ISipTransport* transport, ISipUri** uri);
  // context: ISipUri::Context (From 2, To 1).
  virtual bool Parse(int context, ISipParser* parser);
  // The value alone, NUL-terminated; the characters written. A null buffer gives the length.
  virtual int Encode(char* buffer) const;
  // What this class's Encode writes, at a cursor. Inline, in SipValueText.h.
  void WriteTo(korvane::Cursor& out) const;
  // A copy of the URI for a Request-URI.
  virtual bool CreateRequestURI(ISipUri** uri);
  virtual bool get_NameAddress(ISipNameAddress** address);
  // What get_NameAddress answers, without a reference (the line writers ask on every message).
  bool HasNameAddress() const { return !m_nameAddress.IsNull(); }
  // The same, borrowed (no reference added); null when there is none.
  ISipNameAddress* NameAddress() const { return m_nameAddress.Get(); }
  virtual bool get_Uri(ISipUri** uri);
  // Shared; null removes the tag.
  virtual void put_Tag(ISipTag* tag);
  virtual bool get_Tag(ISipTag** tag);
  // Shared; null clears it. Always true.
  virtual bool put_NameAddress(ISipNameAddress* address);
  // Borrowed, or null (never null after a parse that read ";").
  virtual ISipParamList* GetParamList() const;
  // Takes "tag" out of the parameters the list reads.
  bool OnNewParam(int context, ISipParam* param) override;
  // Test seam: false reads the parameters into their list at once, as before they were kept
  // as text (true by default).
  static void KeepParamText(bool keep);

 protected:
  // The tag object, made from a parsed tag's text when first asked for; null without a tag.
  ISipTag* TagObject();
  // The tag as parsed text (empty: no tag), in place of any tag held.
  void SetTagText(const VString& text);

  VRefPtr<ISipNameAddress> m_nameAddress;
  // A tag set or asked for; a parsed one is kept as its text alone (m_tagText, m_tag null)
  // until someone asks for the object: most messages are only read and written.
  VRefPtr<ISipTag> m_tag;
  // In the object's room when it fits (most tags are short).
  korvane::ShortText<32> m_tagText;
  // The list of the parameters kept as text, made now.
  void MakeParams() const;

  // A parsed ";" with no parameter left in the list keeps no list until GetParamList asks.
  mutable VRefPtr<ISipParamList> m_paramList;
  mutable bool m_paramListDue = false;
  // Parameters read by the library's own parser, other than the tag, are kept as the text they
  // were read from (every tag included) until something asks for them. Empty when none waits.
  mutable VString m_paramText;
};

#endif
