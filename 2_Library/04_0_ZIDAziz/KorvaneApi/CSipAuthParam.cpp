#include "CSipAuthParam.h"
#include "KorvaneStage.h"

#include <string.h>

#include <typeinfo>

#include "BaseApi/IVMD5.h"
#include "CSipParser.h"
#include "KorvaneApi/ISipParser.h"
#include "KorvaneLog.h"
#include "KorvanePut.h"
#include "KorvaneText.h"
#include "KorvaneType.h"

namespace {

// The table's names as fixed texts: a parameter named by number shares one (no copy, no
// count), and the table points at the same bytes.
VFixedText<10> g_names[CSipAuthParam::PARAM_SIZE] = {
    "algorithm", "auts", "cnonce", "nc",       "nonce", "opaque",
    "qop",       "realm", "response", "stale", "uri",   "username",
};

}  // namespace

const char* const CSipAuthParam::m_Table[PARAM_SIZE] = {
    g_names[0].text, g_names[1].text, g_names[2].text, g_names[3].text,
    g_names[4].text, g_names[5].text, g_names[6].text, g_names[7].text,
    g_names[8].text, g_names[9].text, g_names[10].text, g_names[11].text,
};

namespace {

// PutText's text at the cursor.
KORVANE_ALWAYS_INLINE void PutParam(korvane::Cursor& out, int number, const char* name,
                                    int nameLength, const char* value, int length, bool token) {
  if (nameLength > 0) out.Text(name, static_cast<size_t>(nameLength));
  if (length <= 0 && number != ISipAuthParam::AUTH_RESPONSE &&
      number != ISipAuthParam::AUTH_NONCE) {
    return;
  }
  // The algorithm, the nonce count and stale are tokens (RFC 2617), and so is the qop a
  // credential answers with; everything else is a quoted string.
  bool quoted = !token && number != ISipAuthParam::AUTH_ALGORITHM &&
                number != ISipAuthParam::AUTH_NC && number != ISipAuthParam::AUTH_STALE;
  if (quoted) {
    out.Literal("=\"");
  } else {
    out.Char('=');
  }
  if (length > 0) out.Text(value, static_cast<size_t>(length));
  if (quoted) out.Char('"');
}

// What goes before a non-empty value of each number: the comma, the name, "=" and the opening
// quote where the value is quoted (as PutParam writes them), one copy instead of four steps.
struct Lead {
  char text[16];
  size_t length;
  bool quoted;
};

template <size_t N>
constexpr Lead MakeLead(const char (&text)[N]) {
  Lead lead{};
  for (size_t i = 0; i + 1 < N; ++i) lead.text[i] = text[i];
  lead.length = N - 1;
  lead.quoted = text[N - 2] == '"';
  return lead;
}

constexpr Lead kLeads[CSipAuthParam::PARAM_SIZE] = {
    MakeLead(",algorithm="), MakeLead(",auts=\""),  MakeLead(",cnonce=\""),
    MakeLead(",nc="),        MakeLead(",nonce=\""), MakeLead(",opaque=\""),
    MakeLead(",qop=\""),     MakeLead(",realm=\""), MakeLead(",response=\""),
    MakeLead(",stale="),     MakeLead(",uri=\""),   MakeLead(",username=\""),
};

// The position buffer + at, or null (only counting) without a buffer.
char* At(char* buffer, int at) { return buffer ? buffer + at : nullptr; }

}  // namespace

int CSipAuthParam::PutText(char* buffer, int at, int number, const char* name, int nameLength,
                           const VString& value, bool token) {
  korvane::Cursor out(At(buffer, at));
  PutParam(out, number, name, nameLength, value.GetConstData(), value.GetLength(), token);
  return out.Finish();
}

VString CSipAuthParam::Text(int number, const VString& name, const VString& value, bool token) {
  return korvane::BuildText([&](char* at) {
    return PutText(at, 0, number, name.GetConstData(), name.GetLength(), value, token);
  });
}

void CSipAuthParam::ParseSlots(ISipParser* parser, VRefPtr<ISipAuthParam> (&slots)[PARAM_SIZE]) {
  if (!parser) return;
  // The library's parser is called directly; its parameters are of this kind.
  CSipParser* own = CSipParser::Own(parser);
  for (;;) {
    VRefPtr<ISipAuthParam> param;
    if (!(own ? own->CSipParser::get_SipAuthParam(&param) : parser->get_SipAuthParam(&param)) ||
        param.IsNull()) {
      return;
    }
    int number = own ? static_cast<CSipAuthParam*>(param.Get())->m_number : param->c_enum();
    if (number >= 0 && number < PARAM_SIZE && slots[number].IsNull()) {
      slots[number].Attach(param.Detach());
    }
    if (!(own ? own->Separator(',') : parser->ExpectSeparator(','))) return;
  }
}

namespace {

// One slot's text at the cursor: a non-empty value (nearly all) with its lead in one copy; the
// first parameter goes without the comma. A credential leaves an empty opaque out and answers
// with a bare qop token.
template <bool kCredential>
KORVANE_ALWAYS_INLINE void PutSlot(korvane::Cursor& out, int i, const char* value, int length) {
  if (kCredential && i == ISipAuthParam::AUTH_OPAQUE && length == 0) return;
  if (length > 0 && !(kCredential && i == ISipAuthParam::AUTH_QOP)) {
    const Lead& lead = kLeads[i];
    size_t skip = out.Count() == 0 ? 1 : 0;
    out.Text(lead.text + skip, lead.length - skip);
    out.Text(value, static_cast<size_t>(length));
    if (lead.quoted) out.Char('"');
    return;
  }
  if (out.Count() > 0) out.Char(',');
  PutParam(out, i, CSipAuthParam::m_Table[i], g_names[i].header.nDataLength, value, length,
           kCredential && i == ISipAuthParam::AUTH_QOP);
}
template <bool kCredential>
KORVANE_ALWAYS_INLINE void PutSlot(korvane::Cursor& out, int i, const VString& value) {
  PutSlot<kCredential>(out, i, value.GetConstData(), value.GetLength());
}

// A parameter of another class than the library's own: through a copy of its value, out of
// line (the library's own are read where they hold their values). The cursor goes by value,
// so the walk keeps its own in registers.
template <bool kCredential>
[[gnu::noinline]] korvane::Cursor PutOtherSlot(korvane::Cursor out, int i, ISipAuthParam* slot) {
  VString copy = slot->GetValue();
  PutSlot<kCredential>(out, i, copy);
  return out;
}

// The walk over the slots, one for the challenge and one for the credential, so neither runs
// the other's checks. An empty slot may have its value kept as text (kept[i], when given).
template <bool kCredential>
int PutAllSlots(char* buffer, int at, const VRefPtr<ISipAuthParam> (&slots)[CSipAuthParam::PARAM_SIZE],
                const CSipAuthParam::SlotText* kept) {
  korvane::Cursor out(At(buffer, at));
  for (int i = 0; i < CSipAuthParam::PARAM_SIZE; ++i) {
    ISipAuthParam* slot = slots[i].Get();
    if (!slot) {
      if (kept && kept[i].data) PutSlot<kCredential>(out, i, kept[i].data, kept[i].length);
      continue;
    }
    if (korvane::SameType(typeid(*slot), typeid(VRefObject<CSipAuthParam>))) {
      PutSlot<kCredential>(out, i, CSipAuthParam::OwnValue(slot));
    } else {
      out = PutOtherSlot<kCredential>(out, i, slot);
    }
  }
  return out.Finish();
}

}  // namespace

int CSipAuthParam::PutSlots(char* buffer, int at,
                            const VRefPtr<ISipAuthParam> (&slots)[PARAM_SIZE],
                            bool skipEmptyOpaque, const SlotText* kept) {
  return skipEmptyOpaque ? PutAllSlots<true>(buffer, at, slots, kept)
                         : PutAllSlots<false>(buffer, at, slots, kept);
}

int CSipAuthParam::PutKept(char* buffer, int at, unsigned kept, const char* room,
                           const uint8_t* offsets, const uint8_t* lengths) {
  // Only the numbers present are visited, lowest first, as the walk over the slots goes.
  korvane::Cursor out(At(buffer, at));
  for (; kept != 0; kept &= kept - 1) {
    int i = __builtin_ctz(kept);
    PutSlot<false>(out, i, room + offsets[i], lengths[i]);
  }
  return out.Finish();
}

VString CSipAuthParam::SlotsText(const VRefPtr<ISipAuthParam> (&slots)[PARAM_SIZE],
                                 bool skipEmptyOpaque) {
  return korvane::BuildText([&](char* at) { return PutSlots(at, 0, slots, skipEmptyOpaque); });
}

int CSipAuthParam::Encode(char* buffer) {
  VString text = Text(m_number, m_name, m_value);
  korvane::CopyText(buffer, text.GetConstData(), text.GetLength());
  return text.GetLength();
}

int CSipAuthParam::c_enum() { return m_number; }

bool CSipAuthParam::IsEqual(ISipAuthParam* other) {
  if (!other || other->c_enum() != m_number) return false;
  if (m_number != AUTH_UNKNOWN) return true;
  // Two parameters outside the table are the same only by their names (case significant).
  CSipAuthParam* same = dynamic_cast<CSipAuthParam*>(other);
  return same != nullptr && m_name == same->m_name;
}

bool CSipAuthParam::IsEqual(int param) { return m_number == param; }

VString CSipAuthParam::GetValue() const { return m_value; }

int CSipAuthParam::Number(const char* name, size_t length) {
  // The table's names differ in length or first letter: those two name the one candidate,
  // which is then compared ignoring case (its bytes are all lower-case letters, so a byte
  // or-ed with 0x20 matches only that letter in either case).
  if (length < 2 || length > 9) return AUTH_UNKNOWN;
  int candidate;
  switch (static_cast<unsigned>(length) << 8 | (static_cast<unsigned char>(name[0]) | 0x20u)) {
    case 9u << 8 | 'a': candidate = AUTH_ALGORITHM; break;
    case 4u << 8 | 'a': candidate = AUTH_AUTS; break;
    case 6u << 8 | 'c': candidate = AUTH_CNONCE; break;
    case 2u << 8 | 'n': candidate = AUTH_NC; break;
    case 5u << 8 | 'n': candidate = AUTH_NONCE; break;
    case 6u << 8 | 'o': candidate = AUTH_OPAQUE; break;
    case 3u << 8 | 'q': candidate = AUTH_QOP; break;
    case 5u << 8 | 'r': candidate = AUTH_REALM; break;
    case 8u << 8 | 'r': candidate = AUTH_RESPONSE; break;
    case 5u << 8 | 's': candidate = AUTH_STALE; break;
    case 3u << 8 | 'u': candidate = AUTH_URI; break;
    case 8u << 8 | 'u': candidate = AUTH_USERNAME; break;
    default: return AUTH_UNKNOWN;
  }
  const char* text = m_Table[candidate];
  for (size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(name[i]) | 0x20u) != static_cast<unsigned char>(text[i])) {
      return AUTH_UNKNOWN;
    }
  }
  return candidate;
}

void CSipAuthParam::put_Name(char const* name) {
  int number = name ? Number(name, strlen(name)) : -1;
  if (number >= 0) {
    put_Name(number);
    return;
  }
  m_number = AUTH_UNKNOWN;
  m_name = name ? name : "";
}

void CSipAuthParam::put_Name(int param) {
  K_ASSERT_EXP(param >= 0 && param < PARAM_SIZE, "nParam >= 0 && nParam < PARAM_SIZE");
  if (param < 0 || param >= PARAM_SIZE) return;
  m_number = param;
  m_name = g_names[param];
}

void CSipAuthParam::put_Value(char const* value) { m_value = value ? value : ""; }

void CSipAuthParam::put_Value(IVMD5* digest) {
  VString hex;
  if (digest && digest->Encode(hex)) {
    m_value = hex;
  } else {
    m_value.Clear();
  }
}
