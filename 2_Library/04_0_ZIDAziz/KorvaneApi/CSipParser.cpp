#include "CSipParser.h"

#include <stdint.h>
#include <string.h>

#include <type_traits>
#include <typeinfo>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVSockAddr.h"
#include "BaseApi/VInetText.h"
#include "BaseApi/RefObjImpl.h"
#include "BaseApi/VNew.h"
#include "NameTable.h"
#include "KorvaneApi/CHostPort.h"
#include "KorvaneApi/CSipParseUtil.h"
#include "KorvaneApi/CSipUserInfo.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipAuthParam.h"
#include "KorvaneApi/ISipAuthScheme.h"
#include "KorvaneApi/ISipHeader.h"
#include "KorvaneApi/ISipMessage.h"
#include "KorvaneApi/ISipMethod.h"
#include "KorvaneApi/ISipParam.h"
#include "KorvaneApi/ISipStatusCode.h"
#include "KorvaneApi/ISipToken.h"
#include "KorvaneApi/ISipTransport.h"
#include "KorvaneApi/ISipUri.h"
#include "KorvaneApi/ISipUriHeader.h"
#include "KorvaneApi/ISipUriParam.h"
#include "KorvaneApi/IUriScheme.h"
#include "CSipAuthParam.h"
#include "CSipAuthScheme.h"
#include "CSipContent.h"
#include "CSipNameAddress.h"
#include "CSipParam.h"
#include "CSipMessage.h"
#include "CSipStatusCode.h"
#include "KorvaneApi/CSipHeader.h"
#include "CSipTransport.h"
#include "KorvaneApi/CSipMethod.h"
#include "CSipToken.h"
#include "CSipUri.h"
#include "KorvaneCreate.h"
#include "KorvaneLog.h"
#include "SipChars.h"
#include "KorvaneText.h"
#include "KorvaneHostport.h"

using korvane::IsSipChar;

namespace {

IKorvaneFactory* Factory() { return IKorvaneFactory::GetKorvaneFactory(); }

// The C text of [begin, end) for as long as an item is looked up by it: the byte at end is
// set to NUL and put back on every path out, so the buffer holds its old bytes afterwards.
// At the end of the given text nothing is written (the byte there is not ours): a copy serves.
class ScopedText {
 public:
  ScopedText(char* begin, char* end, const char* bufferEnd)
      : m_begin(begin), m_at(end < bufferEnd ? end : nullptr), m_saved(m_at ? *m_at : '\0') {
    if (m_at) {
      *m_at = '\0';
    } else {
      korvane::SetText(m_copy, begin, end);
    }
  }
  ~ScopedText() {
    if (m_at) *m_at = m_saved;
  }
  ScopedText(const ScopedText&) = delete;
  ScopedText& operator=(const ScopedText&) = delete;
  const char* c_str() const { return m_at ? m_begin : m_copy.GetConstData(); }

 private:
  char* m_begin;
  char* m_at;
  char m_saved;
  VString m_copy;
};

bool IsWsp(char c) { return c == ' ' || c == '\t'; }
// A byte LWS may start with (white space or a fold's line end).
bool StartsLws(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The bytes a quoted string's scan stops at: the closing quote, a backslash, a line end, NUL.
struct QuotedStops {
  bool stop[256];
  constexpr QuotedStops() : stop() {
    stop[static_cast<unsigned char>('"')] = true;
    stop[static_cast<unsigned char>('\\')] = true;
    stop[static_cast<unsigned char>('\r')] = true;
    stop[static_cast<unsigned char>('\n')] = true;
    stop[0] = true;
  }
};
constexpr QuotedStops kQuotedStops{};

// Table numbers of names read from the text as it stands (the classes' own look-ups, without
// the NUL and the length count), or -1.
// name: a token.
int HeaderNumber(const char* name, size_t length) {
  static const korvane::NameTableIndex<CSipHeader::HEADER_SIZE> index(CSipHeader::m_Table,
                                                                      korvane::kTokenCase);
  return index.FindFolded<korvane::kTokenCase>(name, length);
}
int MethodNumber(const char* name, size_t length) {
  static const korvane::NameTableIndex<CSipMethod::METHOD_SIZE> index(CSipMethod::m_Table, false);
  return index.FindFolded<korvane::kExactCase>(name, length);
}
int TransportNumber(const char* name, size_t length) { return CSipTransport::Number(name, length); }

// The header number of each one-byte name that is a compact form, or -1: CSipHeader::Search's
// answers, asked once for every byte.
struct CompactNumbers {
  int8_t number[256];
  CompactNumbers() {
    for (int c = 0; c < 256; ++c) {
      char name[2] = {static_cast<char>(c), '\0'};
      int found = -1;
      number[c] = c != 0 && CSipHeader::Search(name, &found) ? static_cast<int8_t>(found) : -1;
    }
  }
};
const CompactNumbers kCompactNumbers;

}  // namespace

char* CSipParser::Run(char* p, uint32_t mask) const {
  return p + (korvane::SpanOf(p, m_bufferEnd, mask) - p);
}

int CSipParser::LineEndLength(const char* p) const {
  char c = At(p);
  if (c == '\r') return At(p + 1) == '\n' ? 2 : 1;
  return c == '\n' ? 1 : 0;
}

bool CSipParser::IsFold(const char* p) const {
  int length = LineEndLength(p);
  return length > 0 && IsWsp(At(p + length));
}

int CSipParser::OtherEndOfLine(const char* p) const {
  int length = LineEndLength(p);
  return IsWsp(At(p + length)) ? 0 : length;
}

namespace {

// The end of the SP, HT and folded line ends that start at p, on raw bounds kept in
// registers. A space run is one load and two compares a byte; folds are tested only where it
// stops. The space run is its own inner loop: written so, the compiler keeps it rolled (runs
// are a few bytes), where a loop that also tests folds was unrolled and entered through a
// branch on the run's length for each of its remainders.
inline char* LwsRunEnd(char* p, const char* end) {
  for (;;) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    if (p >= end) return p;
    char c = *p;
    if (c != '\r' && c != '\n') return p;
    char* next = p + (c == '\r' && p + 1 < end && p[1] == '\n' ? 2 : 1);
    if (next >= end || (*next != ' ' && *next != '\t')) return p;
    p = next + 1;
  }
}

}  // namespace

const char* CSipParser::LwsEnd(const char* p) const {
  return LwsRunEnd(const_cast<char*>(p), m_bufferEnd);
}

__attribute__((hot)) void CSipParser::SkipLWSRun() {
  // This one runs for most items read.
  m_cursor = LwsRunEnd(m_cursor, m_bufferEnd);
}

bool CSipParser::RemoveWSP() {
  char* start = m_cursor;
  while (IsWsp(At(m_cursor))) ++m_cursor;
  return m_cursor != start;
}

__attribute__((hot)) char* CSipParser::QuotedStringEnd(char* p, bool* pairs) const {
  if (pairs) *pairs = false;
  if (At(p) != '"') return nullptr;
  ++p;
  for (;;) {
    // The bytes that need no look: a run, one table test each.
    while (p < m_bufferEnd && !kQuotedStops.stop[static_cast<unsigned char>(*p)]) ++p;
    char c = At(p);
    if (c == '\0') return nullptr;
    if (c == '"') return p + 1;
    if (c == '\\') {
      // A quoted-pair: any byte but a line end, a NUL within the text included.
      bool pair = p + 1 < m_bufferEnd && !korvane::IsLineEnd(p[1]);
      if (pairs) *pairs = true;
      p += pair ? 2 : 1;
      continue;
    }
    // A line end. A folded line continues the string; any other line end ends the header
    // line, and a string left open there is refused rather than run into the next header.
    if (!IsFold(p)) return nullptr;
    p += LineEndLength(p);
  }
}

// ---- buffer and cursor ----

__attribute__((hot)) void CSipParser::put_Buffer(char* text, unsigned int length, bool stopAtNul) {
  m_seenHeaders = 0;
  m_bufferBegin = text;
  m_cursor = text;
  if (!text) {
    m_bufferEnd = nullptr;
    return;
  }
  if (length == 0xFFFFFFFFu) {
    m_bufferEnd = text + strlen(text);
  } else if (stopAtNul) {
    // The text ends at its first NUL or after length bytes; nothing past them is read.
    char* nul = static_cast<char*>(memchr(text, '\0', length));
    m_bufferEnd = nul ? nul : text + length;
  } else {
    m_bufferEnd = text + length;
  }
  SkipLWS();
}

bool CSipParser::get_Buffer(char** position) {
  SkipLWS();
  if (position) *position = m_cursor;
  return true;
}

bool CSipParser::get_CurrentBuffer(char** position) {
  if (position) *position = m_cursor;
  return true;
}

void CSipParser::put_SipObjectCache(ISipObjectCache* cache) { m_objectCache = cache; }

bool CSipParser::get_SipObjectCache(ISipObjectCache** cache) {
  if (!cache || !m_objectCache) return false;
  *cache = m_objectCache.Get();
  (*cache)->AddRef();
  return true;
}

void CSipParser::get_Error(uint32_t* error) {
  if (error) *error = 0;
}

// ---- expectations ----

bool CSipParser::ExpectToken(char const* text) {
  SkipLWS();
  if (!text || *text == '\0') return false;
  // The token at the cursor is text exactly: compared as it is walked (the texts are short),
  // then the token must end with it.
  char* p = m_cursor;
  for (; *text != '\0'; ++p, ++text) {
    if (At(p) != *text || !IsSipChar(*text, korvane::SC_TOKEN)) return false;
  }
  if (IsSipChar(At(p), korvane::SC_TOKEN)) return false;
  m_cursor = p;
  return true;
}

__attribute__((hot)) bool CSipParser::ExpectSeparator(char c) {
  // The usual shapes first: the separator with no LWS on either side, or at once a byte that
  // is neither the separator nor the start of LWS.
  if (m_cursor < m_bufferEnd && c != '\0') {
    char at = *m_cursor;
    if (at == c) {
      char next = At(m_cursor + 1);
      if (next != ' ' && next != '\t' && next != '\r' && next != '\n') {
        ++m_cursor;
        return true;
      }
    } else if (at != ' ' && at != '\t' && at != '\r' && at != '\n') {
      return false;
    } else if (EndOfLine(m_cursor) != 0) {
      return false;  // the end of the header line, no fold behind it
    }
  }
  return SpacedSeparator(c);
}

__attribute__((hot)) bool CSipParser::SpacedSeparator(char c) {
  // LWS on either side: the runs read straight, the cursor moved only when c is found.
  char* p = LwsRunEnd(m_cursor, m_bufferEnd);
  if (c == '\0' || p >= m_bufferEnd || *p != c) return false;
  m_cursor = LwsRunEnd(p + 1, m_bufferEnd);
  return true;
}

bool CSipParser::ExpectBoundary(char const* text) {
  SkipLWS();
  char* end = Run(m_cursor, korvane::SC_BOUNDARY);
  size_t length = static_cast<size_t>(end - m_cursor);
  if (!text || length == 0 || strlen(text) != length || memcmp(m_cursor, text, length) != 0) {
    return false;
  }
  m_cursor = end;
  return true;
}

// ---- line ends and lines ----

__attribute__((hot)) bool CSipParser::get_CRLF() {
  // The usual end of a header line: CR LF (or a lone LF or CR), the next line not folded
  // onto it.
  if (int length = EndOfLine(m_cursor)) {
    m_cursor += length;
    return true;
  }
  SkipLWS();
  int length = LineEndLength(m_cursor);
  if (length == 0) return false;
  m_cursor += length;
  return true;
}

bool CSipParser::get_CRLFWithWSP() {
  char* start = m_cursor;
  RemoveWSP();
  int length = LineEndLength(m_cursor);
  if (length == 0) {
    m_cursor = start;
    return false;
  }
  m_cursor += length;
  return true;
}

__attribute__((hot)) bool CSipParser::get_Line(VString& text) {
  SkipLWS();
  return CSipParser::get_LineWithoutModification(text);
}

__attribute__((hot)) bool CSipParser::get_LineWithoutModification(VString& text) {
  if (At(m_cursor) == '\0') return false;
  char* p = m_cursor + (korvane::LineStop(m_cursor, m_bufferEnd) - m_cursor);
  korvane::SetText(text, m_cursor, p);
  m_cursor = p;
  return true;
}

__attribute__((hot)) bool CSipParser::ReadFoldedLine(VString& text) {
  SkipLWS();
  if (At(m_cursor) == '\0') return false;
  char* first = m_cursor;
  char* p = m_cursor + (korvane::LineStop(m_cursor, m_bufferEnd) - m_cursor);
  m_cursor = p;
  if (!ContinuesLine()) {
    korvane::SetText(text, first, p);
    return true;
  }
  JoinFoldedLines(first, p, text);
  return true;
}

void CSipParser::JoinFoldedLines(char* first, char* p, VString& text) {
  // The lines as further get_Line calls read them: LWS skipped (the fold with it), the text
  // up to the line end; a read of nothing (the text's end, or a line end) stops them. The
  // joined text is copied into out as long as it fits room bytes; its whole length is given.
  auto walk = [this](char* from, char* to, char* out, int room) {
    int total = static_cast<int>(to - from);
    if (total > room) out = nullptr;
    if (out) out = static_cast<char*>(memcpy(out, from, static_cast<size_t>(total))) + total;
    m_cursor = to;
    for (;;) {
      SkipLWS();
      if (At(m_cursor) == '\0') break;
      char* begin = m_cursor;
      char* end = m_cursor + (korvane::LineStop(m_cursor, m_bufferEnd) - m_cursor);
      if (end == begin) break;
      m_cursor = end;
      size_t n = static_cast<size_t>(end - begin);
      total += 1 + static_cast<int>(n);
      if (total > room) out = nullptr;
      if (out) {
        *out++ = ' ';
        out = static_cast<char*>(memcpy(out, begin, n)) + n;
      }
    }
    return total;
  };
  // Mostly the joined text is short: walked once into the stack and copied into the string
  // once. A longer one is walked twice: measured, then copied into the string's own room.
  char local[256];
  int total = walk(first, p, local, static_cast<int>(sizeof local));
  text.Empty();
  if (total <= static_cast<int>(sizeof local)) {
    korvane::SetText(text, local, local + total);
    return;
  }
  char* room = text.GetBufferSetLength(total);
  if (!room) return;  // as SetText leaves it: empty
  walk(first, p, room, total);
}

// ---- name-made objects ----

__attribute__((hot)) bool CSipParser::get_SipMethod(ISipMethod** method) {
  SkipLWS();
  char* end = Run(m_cursor, korvane::SC_TOKEN);
  if (end == m_cursor) return false;
  if (method) {
    if (m_objectCache) {
      if (!MakeCachedMethod(end, method)) return false;
    } else {
      // The factory's kind, made and named without virtual calls; a name outside the table
      // out of line.
      VRefObject<CSipMethod>* made = KORVANE_NEW(CSipMethod);
      if (!made) return false;
      int number = MethodNumber(m_cursor, static_cast<size_t>(end - m_cursor));
      if (number >= 0) {
        made->CSipMethod::put_Name(number);
      } else {
        NameMethod(made, end);
      }
      *method = made;
    }
  }
  m_cursor = end;
  return true;
}

bool CSipParser::MakeCachedMethod(char* end, ISipMethod** method) {
  ScopedText name(m_cursor, end, m_bufferEnd);
  void* made = nullptr;
  if (!m_objectCache->CreateSipMethod(name.c_str(), &made)) return false;
  *method = static_cast<ISipMethod*>(made);
  return true;
}

void CSipParser::NameMethod(CSipMethod* method, char* end) {
  method->SetExtensionName(m_cursor, end);
}

bool CSipParser::get_SipTransport(ISipTransport** transport) {
  SkipLWS();
  char* end = Run(m_cursor, korvane::SC_TOKEN);
  if (end == m_cursor) return false;
  if (transport) {
    if (m_objectCache) {
      ScopedText name(m_cursor, end, m_bufferEnd);
      void* made = nullptr;
      if (!m_objectCache->CreateSipTransport(name.c_str(), &made)) return false;
      *transport = static_cast<ISipTransport*>(made);
    } else {
      // The factory's kind, made and named without virtual calls or a second search.
      VRefObject<CSipTransport>* made = KORVANE_NEW(CSipTransport);
      if (!made) return false;
      int number = TransportNumber(m_cursor, static_cast<size_t>(end - m_cursor));
      if (number >= 0) {
        made->CSipTransport::put_Value(number);
      } else {
        made->SetOtherName(m_cursor, end);
      }
      *transport = made;
    }
  }
  m_cursor = end;
  return true;
}

bool CSipParser::get_UriScheme(IUriScheme** scheme) {
  SkipLWS();
  if (!IsSipChar(At(m_cursor), korvane::SC_ALPHA)) return false;
  char* end = Run(m_cursor, korvane::SC_ALPHA | korvane::SC_SCHEME_EXTRA);
  if (scheme) {
    ScopedText name(m_cursor, end, m_bufferEnd);
    if (m_objectCache) {
      void* made = nullptr;
      if (!m_objectCache->CreateUriScheme(name.c_str(), &made)) return false;
      *scheme = static_cast<IUriScheme*>(made);
    } else {
      if (!Factory()->CreateUriScheme(scheme)) return false;
      (*scheme)->put_Name(name.c_str());
    }
  }
  m_cursor = end;
  return true;
}

bool CSipParser::get_SipAuthScheme(ISipAuthScheme** scheme) {
  SkipLWS();
  char* end = Run(m_cursor, korvane::SC_TOKEN);
  if (end == m_cursor) return false;
  if (scheme) {
    // The factory's kind, made and named without its look-up and virtual calls; a name of the
    // table by its number, without a C text of it.
    VRefObject<CSipAuthScheme>* made = KORVANE_NEW(CSipAuthScheme);
    if (!made) return false;
    int number = CSipAuthScheme::Number(m_cursor, static_cast<size_t>(end - m_cursor));
    if (number >= 0) {
      made->CSipAuthScheme::put_Name(number);
    } else {
      ScopedText name(m_cursor, end, m_bufferEnd);
      made->CSipAuthScheme::put_Name(name.c_str());
    }
    *scheme = made;
  }
  m_cursor = end;
  return true;
}

bool CSipParser::get_SipHeaderName(ISipHeader** header) {
  char* end = Run(m_cursor, korvane::SC_TOKEN);
  if (end == m_cursor) return false;
  if (header) {
    ScopedText name(m_cursor, end, m_bufferEnd);
    if (m_objectCache) {
      void* made = nullptr;
      if (!m_objectCache->CreateSipHeader(name.c_str(), &made)) return false;
      *header = static_cast<ISipHeader*>(made);
    } else {
      if (!Factory()->CreateSipHeader(header)) return false;
      (*header)->put_Name(name.c_str());
    }
  }
  m_cursor = end;
  return true;
}

bool CSipParser::ReadFieldName(VRefPtr<ISipHeader>& made, ISipHeader** header, int* number) {
  if (m_objectCache || m_spareHeader.IsNull()) {
    if (!ReadNewFieldName(made, number)) return false;
    *header = made.Get();
    return true;
  }
  char* end = Run(m_cursor, korvane::SC_TOKEN);
  if (end == m_cursor) return false;
  // A long name of the table is found from the text; compact forms and other names take the
  // header's own way.
  // A name of the table leaves the object as it was: the line is read by the number, and
  // its name is the table's (HeaderName).
  size_t length = static_cast<size_t>(end - m_cursor);
  int found = length > 1 ? HeaderNumber(m_cursor, length) : -1;
  if (found < 0 && length > 1) {
    // No name of the table: named as it stands, without looking it up again.
    m_spareHeader->RenameExtension(m_cursor, end);
    found = CSipHeader::EXTENSION;
  } else if (found < 0) {
    // One byte: a compact form is named by its number at once, as Rename would after its
    // search; any other byte takes Rename's way.
    found = kCompactNumbers.number[static_cast<unsigned char>(*m_cursor)];
    if (found >= 0) {
      m_spareHeader->RenameTo(found);
    } else {
      char letter[2] = {*m_cursor, '\0'};
      m_spareHeader->Rename(letter);
      found = m_spareHeader->CSipHeader::c_enum();
    }
  }
  *header = m_spareHeader.Get();
  *number = found;
  // Mostly ": " and the value follow the name at once.
  if (m_bufferEnd - end >= 3 && end[0] == ':' && end[1] == ' ' && !StartsLws(end[2])) {
    m_cursor = end + 2;
    return true;
  }
  m_cursor = end;
  if (At(m_cursor) == ':') {
    ++m_cursor;
  } else if (char* colon = BlanksThenColon(end)) {
    m_cursor = colon + 1;
  } else {
    SkipLWS();
    if (!CSipParser::Expect(':')) {
      // As get_RFC822FieldName: the reader goes on from behind the name and its white space.
      return false;
    }
  }
  // Mostly one space stands before the value.
  if (m_bufferEnd - m_cursor >= 2 && m_cursor[0] == ' ' && !StartsLws(m_cursor[1])) {
    ++m_cursor;
  } else {
    SkipLWS();
  }
  return true;
}

char* CSipParser::BlanksThenColon(char* p) const {
  while (p < m_bufferEnd && IsWsp(*p)) ++p;
  return p < m_bufferEnd && *p == ':' ? p : nullptr;
}

bool CSipParser::ReadNewFieldName(VRefPtr<ISipHeader>& header, int* number) {
  if (!CSipParser::get_RFC822FieldName(&header) || header.IsNull()) return false;
  *number = header->c_enum();
  return true;
}

bool CSipParser::get_RFC822FieldName(ISipHeader** header) {
  if (!CSipParser::get_SipHeaderName(header)) return false;
  SkipLWS();
  if (!CSipParser::Expect(':')) {
    // The message reader goes on from behind the name and its white space.
    if (header && *header) {
      (*header)->Release();
      *header = nullptr;
    }
    return false;
  }
  SkipLWS();
  return true;
}

bool CSipParser::get_TokenNoDot(ISipToken** token) {
  SkipLWS();
  char* end = m_cursor;
  for (char c = At(end); c != '.' && IsSipChar(c, korvane::SC_TOKEN); c = At(end)) ++end;
  if (end == m_cursor) return false;
  if (token) {
    if (m_objectCache) {
      ScopedText name(m_cursor, end, m_bufferEnd);
      void* made = nullptr;
      if (!m_objectCache->CreateSipToken(name.c_str(), &made)) return false;
      *token = static_cast<ISipToken*>(made);
    } else {
      if (!Factory()->CreateSipToken(token)) return false;
      (*token)->put_Name(VString(m_cursor, end));
    }
  }
  m_cursor = end;
  return true;
}

bool CSipParser::get_Token(ISipToken** token) {
  SkipLWS();
  char* end = Run(m_cursor, korvane::SC_TOKEN);
  if (end == m_cursor) return false;
  if (token) {
    // The factory's token kind, made here without the factory's look-up and virtual call; a
    // name of the token table needs no copy of its text.
    CSipToken* made = KORVANE_NEW(CSipToken);
    if (!made) {
      K_LOG(ERR, "CreateInstance() fail");
      return false;
    }
    int number = -1;
    if (CSipToken::Search(m_cursor, static_cast<size_t>(end - m_cursor), &number)) {
      made->CSipToken::put_Name(static_cast<ISipToken::Token>(number));  // the kind is known
    } else {
      made->CSipToken::put_Name(VString(m_cursor, end));
    }
    *token = made;
  }
  m_cursor = end;
  return true;
}

bool CSipParser::get_Token(VString& text) {
  SkipLWS();
  char* end = Run(m_cursor, korvane::SC_TOKEN);
  // A token followed by ":" is the scheme of a URI.
  if (end == m_cursor || At(end) == ':') return false;
  korvane::SetText(text, m_cursor, end);
  m_cursor = end;
  return true;
}

__attribute__((hot)) bool CSipParser::get_Token(uint32_t* number) {
  SkipLWS();
  char* end = Run(m_cursor, korvane::SC_DIGIT);
  if (end == m_cursor) return false;
  // A number beyond 32 bits is refused, never wrapped: a Content-Length of 2^32 + 10 must
  // not read as 10. Up to nine digits (the usual) it cannot be: no check per digit.
  uint64_t value = 0;
  if (end - m_cursor <= 9) {
    for (char* p = m_cursor; p < end; ++p) value = value * 10u + static_cast<uint64_t>(*p - '0');
  } else {
    for (char* p = m_cursor; p < end; ++p) {
      value = value * 10u + static_cast<uint64_t>(*p - '0');
      if (value > 0xFFFFFFFFull) return false;
    }
  }
  if (number) *number = static_cast<uint32_t>(value);
  m_cursor = end;
  return true;
}

bool CSipParser::get_Token(IVSockAddr** address) {
  SkipLWS();
  char* end = Run(m_cursor, korvane::SC_TOKEN);
  if (end == m_cursor) return false;
  VString text;
  if (address) korvane::SetText(text, m_cursor, end);
  // The token is consumed whether or not the address can be made.
  m_cursor = end;
  if (!address) return true;
  if (!IBaseApi::GetBaseFactory()->CreateSockAddr(address, IVSockAddr::CheckInetVersion(text))) {
    return false;
  }
  (*address)->SetAddress(text);
  return true;
}

namespace {

#if defined(__SSE2__)
// Bytes of [lo, lo + n) marked: x - lo below n unsigned, told by a signed compare of the
// difference moved by 128.
inline __m128i BytesIn(__m128i x, unsigned char lo, unsigned char n) {
  __m128i moved = _mm_add_epi8(x, _mm_set1_epi8(static_cast<char>(0x80 - lo)));
  return _mm_cmplt_epi8(moved, _mm_set1_epi8(static_cast<char>(n - 0x80)));
}
inline __m128i BytesAre(__m128i x, char c) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(c)); }
#endif

// The end of the run of word bytes at p (RFC 3261 word: the printable bytes but
// #$&,;=@^|), sixteen bytes a step while sixteen remain (SSE2), then the class table.
char* WordRun(char* p, const char* end) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i other = _mm_or_si128(_mm_or_si128(BytesIn(v, '#', 2), BytesAre(v, '&')),
                                 _mm_or_si128(BytesAre(v, ','), BytesAre(v, ';')));
    other = _mm_or_si128(other, _mm_or_si128(_mm_or_si128(BytesAre(v, '='), BytesAre(v, '@')),
                                             _mm_or_si128(BytesAre(v, '^'), BytesAre(v, '|'))));
    __m128i word = _mm_andnot_si128(other, BytesIn(v, 0x21, 0x7E - 0x21 + 1));
    unsigned stop = ~static_cast<unsigned>(_mm_movemask_epi8(word)) & 0xFFFFu;
    if (stop) return p + __builtin_ctz(stop);
    p += 16;
  }
#endif
  return p + (korvane::SpanOf(p, end, korvane::SC_WORD) - p);
}

}  // namespace

__attribute__((hot)) bool CSipParser::get_Word(VString& text) {
  SkipLWS();
  char* end = WordRun(m_cursor, m_bufferEnd);
  if (end == m_cursor) return false;
  korvane::SetText(text, m_cursor, end);
  m_cursor = end;
  return true;
}

bool CSipParser::TakeWord(const char** begin, const char** end) {
  SkipLWS();
  char* stop = WordRun(m_cursor, m_bufferEnd);
  if (stop == m_cursor) return false;
  *begin = m_cursor;
  *end = stop;
  m_cursor = stop;
  return true;
}

// ---- request URI and status ----

__attribute__((hot)) bool CSipParser::get_RequestURI(ISipUri** uri) {
  return CSipParser::get_RequestURI(uri, nullptr);
}

bool CSipParser::get_RequestURI(ISipUri** uri, char* schemeStart) {
  if (!EnsureOutArgValid(uri)) return false;
  // The factory's kind, made here without the factory's look-up and virtual call.
  CSipUri* made = KORVANE_NEW(CSipUri);
  if (!made) {
    K_LOG(ERR, "CSipParser: Couldn't create an ISipUri!\n");
    return false;
  }
  char* start = schemeStart ? schemeStart : m_cursor;
  if (!(schemeStart ? made->CSipUri::ParseSipRest(ISipUri::URI_REQUEST, this, this, true)
                    : made->CSipUri::Parse(ISipUri::URI_REQUEST, this, true))) {
    made->Release();
    m_cursor = start;
    K_LOG(DBG, "CSipParser: Couldn't parse a SIP URI!\n");
    return false;
  }
  *uri = made;
  return true;
}

bool CSipParser::get_SipStatusCode(ISipStatusCode** status) {
  char* start = m_cursor;
  RemoveWSP();
  char* digits = m_cursor;
  char* end = Run(digits, korvane::SC_DIGIT);
  if (end - digits != 3) {
    m_cursor = start;
    return false;
  }
  m_cursor = end;
  RemoveWSP();
  char* reason = m_cursor;
  char* p = reason;
  for (char c = At(p); c != '\0' && !korvane::IsLineEnd(c); c = At(p)) ++p;
  if (At(p) == '\0') {
    m_cursor = start;
    return false;
  }
  if (status) {
    // The factory's kind, made and filled without virtual calls.
    VRefObject<CSipStatusCode>* made = KORVANE_NEW(CSipStatusCode);
    if (!made) {
      m_cursor = start;
      return false;
    }
    made->CSipStatusCode::put_Code((digits[0] - '0') * 100 + (digits[1] - '0') * 10 +
                                   (digits[2] - '0'));
    ScopedText text(reason, p, m_bufferEnd);
    made->CSipStatusCode::put_Reason(text.c_str());
    *status = made;
  }
  m_cursor = p;
  return true;
}

// ---- whole messages ----

namespace {

// The headers a message may carry once, as bits of their numbers.
constexpr uint64_t kOnceHeaders = uint64_t{1} << ISipHeader::FROM | uint64_t{1} << ISipHeader::TO |
                                  uint64_t{1} << ISipHeader::CALL_ID |
                                  uint64_t{1} << ISipHeader::CSEQ;

// The bit of a header a message may carry once, or 0 (a shift and a mask: asked twice a line).
uint64_t SeenBit(int number) {
  unsigned n = static_cast<unsigned>(number);
  return n < 64 ? kOnceHeaders & (uint64_t{1} << n) : 0;
}

}  // namespace

bool CSipParser::PreParseHeader(int number) {
  return (m_seenHeaders & SeenBit(number)) == 0;
}

void CSipParser::put_ParsedHeader(int number) { m_seenHeaders |= SeenBit(number); }

__attribute__((hot)) bool CSipParser::ProcessCommandLine(CSipMessage* message) {
  // The parser's own readers and the message's own operations are called directly (no
  // virtual call). Mostly a status line starts with "SIP/2.0" at once, and a request line with
  // no 'S' or LWS.
  bool response;
  if (m_bufferEnd - m_cursor >= 8 && memcmp(m_cursor, "SIP/2.0", 7) == 0 &&
      !IsSipChar(m_cursor[7], korvane::SC_TOKEN)) {
    m_cursor += 7;
    response = true;
  } else {
    char first = At(m_cursor);
    response = (first == 'S' || StartsLws(first)) && CSipParser::ExpectToken("SIP") &&
               CSipParser::Expect('/') && CSipParser::ExpectToken("2.0");
  }
  if (response) {
    VRefPtr<ISipStatusCode> status;
    if (!CSipParser::get_SipStatusCode(&status)) return false;
    message->CSipMessage::put_MessageType(ISipMessage::RESPONSE);
    message->TakeStatusCode(status.Detach());
    return CSipParser::get_CRLF();
  }
  // The values are handed over with the references the readers gave.
  VRefPtr<ISipMethod> method;
  if (!CSipParser::get_SipMethod(&method)) return false;
  message->TakeSipMethod(method.Detach());
  VRefPtr<ISipUri> uri;
  const char* kept = nullptr;
  const char* keptEnd = nullptr;
  CSipUri* made = nullptr;
  char* start = m_cursor;
  CSipNameAddress::RequestRead read =
      CSipNameAddress::ReadPlainRequestUri(this, &kept, &keptEnd, &made);
  if (read == CSipNameAddress::RequestRead::KEPT) {
    // A plain one is kept as its text: most messages read are never asked for it.
    message->CSipMessage::put_MessageType(ISipMessage::REQUEST);
    message->KeepRequestUri(kept, keptEnd);
  } else {
    if (read == CSipNameAddress::RequestRead::MADE) {
      if (!made) {
        K_LOG(ERR, "CSipParser: Couldn't create an ISipUri!\n");
        return false;
      }
      uri.Attach(made);
    } else if (!CSipParser::get_RequestURI(
                   &uri, read == CSipNameAddress::RequestRead::SCHEME ? start : nullptr)) {
      // (The full reader reads on behind a scheme read already.)
      return false;
    }
    message->CSipMessage::put_MessageType(ISipMessage::REQUEST);
    message->TakeRequestURI(uri.Detach());
  }
  // Mostly the line ends " SIP/2.0" and a line end (CR LF, or a lone LF or CR), the next line
  // not folded onto it: what the readers below take then.
  if (m_bufferEnd - m_cursor >= 11 && memcmp(m_cursor, " SIP/2.0", 8) == 0) {
    if (int length = EndOfLine(m_cursor + 8)) {
      m_cursor += 8 + length;
      return true;
    }
  }
  if (!CSipParser::ExpectToken("SIP") || !CSipParser::Expect('/')) return false;
  // The version is read as the token table's first name, without making a token.
  if (!CSipParser::ExpectToken(CSipToken::m_Table[0])) return false;
  return CSipParser::get_CRLF();
}

namespace {

// Headers that identify the transaction or the dialog, or say where requests go (the route
// set, a REFER's target): a value of theirs that cannot be read whole makes the message
// malformed, rather than a route or a target being lost with the rest of its line.
bool IdentifiesMessage(int number) {
  switch (number) {
    case ISipHeader::VIA:
    case ISipHeader::FROM:
    case ISipHeader::TO:
    case ISipHeader::CALL_ID:
    case ISipHeader::CSEQ:
    case ISipHeader::CONTACT:
    case ISipHeader::RECORD_ROUTE:
    case ISipHeader::ROUTE:
    case ISipHeader::REFER_TO:
      return true;
    default:
      return false;
  }
}

// A value of such a header that cannot be read whole refuses the message; only a response's
// Record-Route does not: the response is kept without any of it (no route set may be taken
// from part of a list), so that a 2xx to an INVITE can still be acknowledged and its dialog
// ended (RFC 3261 13.2.2.4).
bool RefusesMessage(CSipMessage* message, int number) {
  if (!IdentifiesMessage(number)) return false;
  return number != ISipHeader::RECORD_ROUTE || !message->DropUnreadableRecordRoute();
}

}  // namespace

bool CSipParser::SkipHeaderLine() {
  while (m_cursor < m_bufferEnd) {
    // Straight to the next line end; a NUL inside the text is skipped as any other byte.
    char* p = m_cursor + (korvane::LineStop(m_cursor, m_bufferEnd) - m_cursor);
    if (p >= m_bufferEnd) {
      m_cursor = m_bufferEnd;
      break;
    }
    if (*p == '\0') {
      m_cursor = p + 1;
      continue;
    }
    m_cursor = p + LineEndLength(p);
    if (!IsWsp(At(m_cursor))) return true;
  }
  return false;
}

// The log lines name the header and the position only: the values may hold credentials.
bool CSipParser::ReadHeaderLine(CSipMessage* message, ISipHeader* header, int number) {
  if (!PreParseHeader(number)) {
    K_LOG(DBG, "SipParser: Duplicate \"%s\" header\n", CSipParser::HeaderName(header, number));
    return SkipHeaderLine();
  }
  uint32_t valueAt = Offset();
  int result = message->ParseHeader(header, number, this, this);
  if (result == 1) {
    put_ParsedHeader(number);
    if (EndLine()) return true;
    K_LOG(DBG, "SipParser: unrecognized leftover in \"%s\" at %u\n",
          CSipParser::HeaderName(header, number), Offset());
    if (RefusesMessage(message, number)) return false;
    return SkipHeaderLine();
  }
  if (result == 0) {
    put_ParsedHeader(number);
    K_LOG(DBG, "SipParser: ignore header \"%s\"\n", CSipParser::HeaderName(header, number));
    return SkipHeaderLine();
  }
  K_LOG(DBG, "SipParser: Failed at %s (value at %u)\n", CSipParser::HeaderName(header, number),
        valueAt);
  if (RefusesMessage(message, number)) return false;
  return SkipHeaderLine();
}

thread_local bool korvane::t_readingReceived = false;

__attribute__((hot)) bool CSipParser::get_SipMessage(ISipMessage** message) {
  if (!message) return false;
  korvane::ReadingReceived received;
  // The message's objects and strings are cut from shared blocks of the debug heap.
  VHeapRegion region;
  // Blank lines before the start line (mostly none: a text starts with its start line).
  while (StartsLws(At(m_cursor)) && CSipParser::get_CRLF()) {
  }
  // The factory's kind, made without its look-up and virtual call.
  VRefObject<CSipMessage>* own = KORVANE_NEW(CSipMessage);
  if (!own) return false;
  VRefPtr<ISipMessage> made(static_cast<ISipMessage*>(own), true);
  // As StartParse, with the body object left to the headers that need one.
  own->BeginParse();
  if (!ProcessCommandLine(own)) {
    // Received text is not ours to vouch for: the caller reports the refusal, these say where.
    K_LOG(DBG, "SipParser: Error: ProcessCommandLine or <<<Received Binary Protocol>>>\n");
    K_LOG(DBG,
          "SipParser: Error: If received Binary Protocol, change status in "
          "CSipFactory::CSipFactory() in TovraApi.\n");
    return false;
  }
  // Header lines up to the blank line; a line that is not a header makes the message
  // malformed (it never ends the header section).
  while (m_cursor < m_bufferEnd && LineEndLength(m_cursor) == 0) {
    uint32_t lineAt = Offset();
    VRefPtr<ISipHeader> made;
    ISipHeader* header = nullptr;
    int number = ISipHeader::EXTENSION;
    if (!ReadFieldName(made, &header, &number)) {
      K_LOG(DBG, "SipParser: no header name in the line at %u\n", lineAt);
      return false;
    }
    if (!ReadHeaderLine(own, header, number)) return false;
    // The spare object serves the next line too unless the message kept a reference to it; a
    // new one is kept as the spare when the message holds none. (The spare object is the
    // factory's kind: its count is read without a virtual call.)
    if (made.IsNull()) {
      if (static_cast<VRefObject<CSipHeader>*>(m_spareHeader.Get())
              ->VRefObject<CSipHeader>::GetRefCnt() != 1) {
        m_spareHeader = nullptr;
      }
    } else if (!m_objectCache &&
               static_cast<VRefObject<CSipHeader>*>(made.Get())
                       ->VRefObject<CSipHeader>::GetRefCnt() == 1) {
      m_spareHeader.Attach(static_cast<CSipHeader*>(made.Detach()));
    }
  }
  // The blank line, CR LF exactly.
  if (At(m_cursor) != '\r' || At(m_cursor + 1) != '\n') {
    K_LOG(DBG, "SipParser: the header section does not end with a blank line\n");
    return false;
  }
  m_cursor += 2;
  if (!own->CSipMessage::EndParse()) return false;
  if (!own->CSipMessage::CheckMandatoryHeaders()) {
    K_LOG(DBG, "SipParser: Error: Missing mandatory headers\n");
    return false;
  }
  // The declared length as the message holds it (what get_HeaderEx would write out as text):
  // none when the message keeps no content.
  // (The reader's body object is the library's own: ParseHeader makes it.)
  if (CSipContent* content = static_cast<CSipContent*>(own->Content())) {
    unsigned int length = 0;
    content->CSipContent::get_Length(&length);
    // Compared as numbers before any position is formed from the declared length; a body
    // shorter than its length is refused whether or not any byte of it came.
    size_t available = m_cursor < m_bufferEnd ? static_cast<size_t>(m_bufferEnd - m_cursor) : 0;
    uint64_t declared = length;
    if (declared > available) {
      K_LOG(DBG,
            "Received Contents' length(%d) is shorter than Content-Length header value(%d)!",
            static_cast<int>(available), static_cast<int>(declared));
      return false;
    }
    if (available > 0) content->PutBodyBytes(m_cursor, static_cast<unsigned int>(declared));
  }
  *message = made.Detach();
  return true;
}

// ---- parameters and quoted text ----

bool CSipParser::get_QuotedString(VString& text) {
  SkipLWS();
  char* end = QuotedStringEnd(m_cursor);
  if (!end) return false;
  korvane::SetText(text, m_cursor, end);
  m_cursor = end;
  SkipLWS();
  return true;
}

bool CSipParser::get_PValue(VString& text) {
  SkipLWS();
  char* end = Run(m_cursor, korvane::SC_PARAM);
  if (end == m_cursor) return false;
  char stop = At(end);
  if (stop != '\0' && stop != ';' && !korvane::IsLineEnd(stop)) return false;
  korvane::SetText(text, m_cursor, end);
  m_cursor = end;
  return true;
}

__attribute__((hot)) bool CSipParser::SkipParam(const char** name, const char** nameEnd,
                                                const char** value, const char** valueEnd) {
  SkipLWS();
  char* end = Run(m_cursor, korvane::SC_TOKEN);
  if (end == m_cursor) return false;
  *name = m_cursor;
  *nameEnd = end;
  *value = *valueEnd = nullptr;
  m_cursor = end;
  if (!Separator('=')) return true;
  // The value readers in their order (each skips LWS first): a quoted string (LWS behind it
  // skipped too), a run of parameter bytes that ends the parameter, a token not followed by
  // ":", a bracketed IPv6 reference, else the run of IPv6 bytes, none included.
  if (At(m_cursor) == '"') {
    if (char* quoted = QuotedStringEnd(m_cursor)) {
      *value = m_cursor;
      *valueEnd = quoted;
      m_cursor = quoted;
      SkipLWS();
      return true;
    }
  }
  SkipLWS();
  char* from = m_cursor;
  char* stop = Run(from, korvane::SC_PARAM);
  char c = At(stop);
  if (stop == from || (c != '\0' && c != ';' && !korvane::IsLineEnd(c))) {
    stop = Run(from, korvane::SC_TOKEN);
    if (stop == from || At(stop) == ':') {
      char* bracket = At(from) == '[' ? Run(from + 1, korvane::SC_IPV6) : nullptr;
      stop = bracket && bracket != from + 1 && At(bracket) == ']' ? bracket + 1
                                                                  : Run(from, korvane::SC_IPV6);
    }
  }
  *value = from;
  *valueEnd = stop;
  m_cursor = stop;
  return true;
}

__attribute__((hot)) bool CSipParser::get_SipParam(ISipParam** param) {
  const char* name = nullptr;
  const char* nameEnd = nullptr;
  const char* value = nullptr;
  const char* valueEnd = nullptr;
  if (!SkipParam(&name, &nameEnd, &value, &valueEnd)) return false;
  if (!param) return true;
  int number = CSipParam::SearchToken(name, static_cast<size_t>(nameEnd - name));
  bool known = number >= 0;
  // One handed back by TakeBackParam serves again (its reference goes to the caller): the
  // one that held this table name last, which holds its text still, else the one for other
  // names; otherwise a new one.
  CSipParam* made = m_spareParams[known ? number : CSipParam::PARAM_SIZE].Detach();
  if (!made && known) made = m_spareParams[CSipParam::PARAM_SIZE].Detach();
  if (!made) {
    // The factory's kind, made here without the factory's look-up and virtual call.
    made = KORVANE_NEW(CSipParam);
    if (!made) {
      m_cursor = const_cast<char*>(name);
      return false;
    }
  }
  // A name of the table is set by its number, without a copy of the text.
  if (known) {
    made->SetName(number);
  } else {
    made->SetOtherName(name, nameEnd);
  }
  if (value && value < valueEnd && *value == '"') {
    // A quoted value may be folded over lines; its copy is one line.
    VString text;
    korvane::SetTextUnfolding(text, value, valueEnd);
    made->SetValue(text);
  } else if (value) {
    made->SetValue(VString(value, valueEnd));
  }
  *param = made;
  return true;
}

bool CSipParser::TakeLoneParam(const char** begin, const char** end) {
  char* start = m_cursor;
  char* nameEnd = Run(start, korvane::SC_TOKEN);
  if (nameEnd == start) return false;
  for (const char* p = start; p < nameEnd; ++p) {
    if (*p >= 'A' && *p <= 'Z') return false;
  }
  // "=" and a value byte, as Separator takes them without LWS.
  if (m_bufferEnd - nameEnd < 3 || nameEnd[0] != '=' ||
      static_cast<unsigned char>(nameEnd[1]) <= ' ' || nameEnd[1] == '"') {
    return false;
  }
  char* valueEnd = Run(nameEnd + 1, korvane::SC_PARAM);
  if (valueEnd == nameEnd + 1 || m_bufferEnd - valueEnd < 3 || !korvane::IsLineEnd(*valueEnd) ||
      EndOfLine(valueEnd) == 0) {
    return false;
  }
  *begin = start;
  *end = valueEnd;
  m_cursor = valueEnd;
  return true;
}

bool CSipParser::ReadAuthParam(AuthParamText* read) {
  SkipLWS();
  char* nameEnd = Run(m_cursor, korvane::SC_PARAM);
  if (nameEnd == m_cursor) return false;
  read->name = m_cursor;
  read->nameEnd = nameEnd;
  read->number = CSipAuthParam::Number(m_cursor, static_cast<size_t>(nameEnd - m_cursor));
  read->hasValue = false;
  read->value = read->valueEnd = nullptr;
  m_cursor = nameEnd;
  if (Separator('=')) {
    SkipLWS();
    // The text between the quotes, else a token (get_Token's), else none.
    const char* begin = m_cursor;
    const char* end = m_cursor;
    if (char* quoted = QuotedStringEnd(m_cursor)) {
      begin = m_cursor + 1;
      end = quoted - 1;
      m_cursor = quoted;
      SkipLWS();
    } else {
      char* token = Run(m_cursor, korvane::SC_TOKEN);
      if (token != m_cursor && At(token) != ':') {
        end = token;
        m_cursor = token;
      }
    }
    read->value = begin;
    read->valueEnd = end;
    read->hasValue = true;
  }
  return true;
}

bool CSipParser::get_SipAuthParam(ISipAuthParam** param) {
  AuthParamText read;
  if (!ReadAuthParam(&read)) return false;
  if (!param) return true;
  // The factory's kind, made and named without virtual calls; a name of the table by its
  // number, without a copy of the text.
  VRefObject<CSipAuthParam>* own = KORVANE_NEW(CSipAuthParam);
  if (!own) {
    m_cursor = read.name;
    return false;
  }
  if (read.number >= 0) {
    own->CSipAuthParam::put_Name(read.number);
  } else {
    ScopedText name(read.name, read.nameEnd, m_bufferEnd);
    own->CSipAuthParam::put_Name(name.c_str());
  }
  // Its value copied once.
  if (read.hasValue) own->SetValueText(read.value, read.valueEnd);
  *param = own;
  return true;
}

__attribute__((hot)) bool CSipParser::get_SipUriParam(ISipUriParam** param) {
  if (!EnsureOutArgValid(param)) return false;
  SkipLWS();
  const char* next = m_cursor;
  *param = CSipParseUtil::ParseUriParam(m_cursor, m_bufferEnd, &next);
  if (!*param) return false;
  m_cursor = const_cast<char*>(next);
  return true;
}

bool CSipParser::SkipUriParam(int* number) {
  SkipLWS();
  const char* next = m_cursor;
  if (!korvane::SkipUriParam(m_cursor, m_bufferEnd, &next, number)) return false;
  m_cursor = const_cast<char*>(next);
  return true;
}

bool CSipParser::get_SipUriHeader(ISipUriHeader** header) {
  char* nameEnd = Run(m_cursor, korvane::SC_HEADER);
  if (nameEnd == m_cursor || At(nameEnd) != '=') return false;
  char* valueEnd = Run(nameEnd + 1, korvane::SC_HEADER);
  if (header) {
    // Held unescaped, as a URI header read from text is.
    *header = CSipParseUtil::ParseUriHeader(m_cursor, valueEnd, nullptr);
    if (!*header) return false;
  }
  m_cursor = valueEnd;
  return true;
}

__attribute__((hot)) bool CSipParser::get_Comment(char const** comment) {
  // The usual end of a header line, no comment before it.
  if (EndOfLine(m_cursor) != 0) return false;
  SkipLWS();
  if (At(m_cursor) != '(') return false;
  char* p = m_cursor + 1;
  int depth = 1;
  while (depth > 0) {
    char c = At(p);
    if (c == '\0') return false;
    if (c == '"') {
      char* end = QuotedStringEnd(p);
      if (!end) return false;
      p = end;
      continue;
    }
    if (korvane::IsLineEnd(c)) {
      // As in a quoted string: only a folded line continues the comment.
      if (!IsFold(p)) return false;
      p += LineEndLength(p);
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')') --depth;
    ++p;
  }
  if (comment) {
    size_t length = static_cast<size_t>(p - m_cursor);
    char* copy =
        static_cast<char*>(V_AllocDbg(static_cast<uint32_t>(length + 1), __FILE__, __LINE__));
    if (!copy) {
      K_LOG(ERR, "Out of Memory");
      return false;
    }
    memcpy(copy, m_cursor, length);
    copy[length] = '\0';
    *comment = copy;
  }
  m_cursor = p;
  return true;
}

namespace {

// A display name's text into a string, or into a holder's room when it fits.
void SetRange(VString& text, const char* begin, const char* end) {
  korvane::SetText(text, begin, end);
}
void SetRange(korvane::UserText& text, const char* begin, const char* end) {
  text.Set(begin, end);
}
// The string a name is built in when it is not taken as it stands.
VString& StringOf(VString& text) { return text; }
VString& StringOf(korvane::UserText& text) { return text.String(); }
// A quoted name that holds quoted-pairs: the text between the quotes, unquoted (out of line:
// few names have any).
__attribute__((noinline)) void SetUnquoted(VString& held, const char* begin, const char* end) {
  korvane::SetText(held, begin, end);
  CSipParseUtil::UnquotePairs(held);
}
// The same into a holder's room when the quoted text fits it (unquoting only shortens it).
__attribute__((noinline)) void SetUnquoted(korvane::UserText& text, const char* begin,
                                           const char* end) {
  char room[32];
  size_t n = static_cast<size_t>(end - begin);
  if (n >= sizeof room) return SetUnquoted(text.String(), begin, end);
  size_t w = 0;
  for (size_t i = 0; i < n; ++i) {
    if (begin[i] == '\\' && i + 1 < n) ++i;
    room[w++] = begin[i];
  }
  text.Set(room, room + w);
}
// A quoted name at p short enough for the holder's room, found and unquoted in one pass: its
// text set, the end behind its closing quote. Null, nothing set, for a longer one or one that
// reaches a line end, a NUL or the text's end (QuotedStringEnd's reading takes those).
char* TakeShortQuoted(korvane::UserText& text, char* p, const char* end) {
  char room[32];
  size_t w = 0;
  char* begin = p + 1;
  for (char* q = begin; q < end && q - begin < static_cast<ptrdiff_t>(sizeof room);) {
    char c = *q;
    if (!kQuotedStops.stop[static_cast<unsigned char>(c)]) {
      room[w++] = c;
      ++q;
    } else if (c == '"') {
      text.Set(room, room + w);
      return q + 1;
    } else if (c == '\\' && q + 1 < end && !korvane::IsLineEnd(q[1])) {
      room[w++] = q[1];
      q += 2;
    } else {
      break;
    }
  }
  return nullptr;
}

}  // namespace

bool CSipParser::get_DisplayName(VString& text) { return ReadDisplayName(text); }

template <class Text>
__attribute__((hot)) bool CSipParser::ReadDisplayName(Text& text) {
  SkipLWS();
  if constexpr (std::is_same<Text, korvane::UserText>::value) {
    // Most quoted names fit the room: read once, not scanned and then unquoted.
    if (At(m_cursor) == '"') {
      if (char* end = TakeShortQuoted(text, m_cursor, m_bufferEnd)) {
        m_cursor = end;
        SkipLWS();
        return true;
      }
    }
  }
  bool pairs = false;
  char* end = At(m_cursor) == '"' ? QuotedStringEnd(m_cursor, &pairs) : nullptr;
  if (end) {
    // The text between the quotes; most names hold no quoted-pair and are taken as they stand.
    char* begin = m_cursor + 1;
    m_cursor = end;
    SkipLWS();
    if (pairs) {
      SetUnquoted(text, begin, end - 1);
    } else {
      SetRange(text, begin, end - 1);
    }
    return true;
  }
  if (IsSipChar(At(m_cursor), korvane::SC_ALPHA)) {
    char c = At(Run(m_cursor, korvane::SC_ALPHA | korvane::SC_SCHEME_EXTRA));
    if (c == ':' || c == '\0') return false;  // a URI follows, not a name
  }
  if (!IsSipChar(At(m_cursor), korvane::SC_TOKEN)) return false;
  // Words apart by LWS; a fold between them reads as one space.
  char* p = m_cursor;
  char* lastWordEnd = p;
  bool folded = false;
  while (IsSipChar(At(p), korvane::SC_TOKEN)) {
    p = Run(p, korvane::SC_TOKEN);
    lastWordEnd = p;
    for (;;) {
      if (IsWsp(At(p))) {
        ++p;
      } else if (IsFold(p)) {
        p += LineEndLength(p);
        folded = true;
      } else {
        break;
      }
    }
  }
  if (!folded) {
    SetRange(text, m_cursor, lastWordEnd);
  } else {
    JoinWords(StringOf(text), lastWordEnd);
  }
  m_cursor = p;
  return true;
}

void CSipParser::JoinWords(VString& held, char* end) {
  held.Clear();
  for (char* q = m_cursor; q < end;) {
    char* wordEnd = Run(q, korvane::SC_TOKEN);
    held += VString(q, wordEnd);
    q = wordEnd;
    if (q < end) held += " ";
    while (q < end && !IsSipChar(*q, korvane::SC_TOKEN)) ++q;
  }
}

template bool CSipParser::ReadDisplayName(VString& text);
template bool CSipParser::ReadDisplayName(korvane::UserText& text);

// ---- addresses and URI parts ----

__attribute__((hot))
bool CSipParser::ReadHostAddress(korvane::HostAddressText* text, bool bracketsRequired) {
  SkipLWS();
  const char* next = m_cursor;
  korvane::HostportSpan span;
  bool read = korvane::ParseHostport(m_cursor, m_bufferEnd, &next, bracketsRequired, &span);
  m_cursor = const_cast<char*>(next);
  if (!read) return false;
  if (text) korvane::ReadHostAddress(span, text);
  return true;
}

bool CSipParser::get_SipAddress(IVSockAddr** address, bool bracketsRequired) {
  SkipLWS();
  char* start = m_cursor;
  if (!address) return ReadHostAddress(nullptr, bracketsRequired);
  // Straight from the text: no host-and-port record.
  korvane::HostAddressText text;
  if (!ReadHostAddress(&text, bracketsRequired)) return false;
  if (!korvane::MakeAddress(text, address)) {
    m_cursor = start;
    return false;
  }
  return true;
}

__attribute__((hot)) void CSipParser::TakeBackParam(ISipParam* param) {
  if (!param) return;
  // Kept only when no one else holds it and it is the factory's kind; its value (which its
  // header may share) and a shared name are let go at once, so the kept object shares nothing
  // with the message, which may go to another thread.
  if (param->GetRefCnt() == 1 && typeid(*param) == typeid(VRefObject<CSipParam>)) {
    CSipParam* kept = static_cast<CSipParam*>(param);
    kept->Reset();
    // By the table name its text holds, if any: that name needs no copy when it comes again.
    int number = kept->NameNumber();
    VRefPtr<CSipParam>& slot = m_spareParams[number >= 0 ? number : CSipParam::PARAM_SIZE];
    if (slot.IsNull()) {
      slot.Attach(kept);
      return;
    }
  }
  param->Release();
}

__attribute__((hot)) bool CSipParser::TakeToken(const char** text, size_t* length) {
  if (m_objectCache) return false;
  SkipLWS();
  char* end = Run(m_cursor, korvane::SC_TOKEN);
  if (end == m_cursor) return false;
  *text = m_cursor;
  *length = static_cast<size_t>(end - m_cursor);
  m_cursor = end;
  return true;
}

__attribute__((hot)) int CSipParser::TakeTableToken(int likely) {
  SkipLWS();
  // The name expected here first: its bytes, then a byte that is no token byte (its bytes are
  // token bytes, so that is the whole token). The table's look-up only for another name.
  const char* expected =
      likely >= 0 && likely < CSipToken::TOKEN_SIZE ? CSipToken::m_Table[likely] : "";
  char* p = m_cursor;
  while (*expected != '\0' && p < m_bufferEnd && *p == *expected) {
    ++p;
    ++expected;
  }
  if (*expected == '\0' && p > m_cursor && !IsSipChar(At(p), korvane::SC_TOKEN)) {
    m_cursor = p;
    return likely;
  }
  char* end = Run(m_cursor, korvane::SC_TOKEN);
  int number = -1;
  if (end == m_cursor) return -1;
  if (!CSipToken::Search(m_cursor, static_cast<size_t>(end - m_cursor), &number)) return -1;
  m_cursor = end;
  return number;
}

__attribute__((hot)) int CSipParser::TakeTableTransport() {
  if (m_objectCache) return -1;
  SkipLWS();
  // The table's names are three letters: a token of three bytes, told without its run.
  char* p = m_cursor;
  if (m_bufferEnd - p < 3 || IsSipChar(At(p + 3), korvane::SC_TOKEN)) return -1;
  int number = TransportNumber(p, 3);
  if (number < 0) return -1;
  m_cursor = p + 3;
  return number;
}

__attribute__((hot)) bool CSipParser::TakeValue(char* from, const char** begin, const char** end) {
  char* stop = Run(from, korvane::SC_PARAM);
  if (stop == from) return false;
  char c = At(stop);
  if (c != '\0' && c != ';' && !korvane::IsLineEnd(c)) return false;
  *begin = from;
  *end = stop;
  m_cursor = stop;
  return true;
}

bool CSipParser::TakeSpacedValue(char* nameEnd, const char** begin, const char** end) {
  // get_SipParam's reading: the token name, LWS, "=", LWS, then a value of get_PValue or of
  // get_Token (a quoted or bracketed value is left to it).
  if (IsSipChar(At(nameEnd), korvane::SC_TOKEN)) return false;
  char* start = m_cursor;
  m_cursor = nameEnd;
  if (Separator('=')) {
    char* from = m_cursor;
    char* stop = Run(from, korvane::SC_PARAM);
    char c = At(stop);
    if (stop == from || (c != '\0' && c != ';' && !korvane::IsLineEnd(c))) {
      stop = Run(from, korvane::SC_TOKEN);
      if (stop == from || At(stop) == ':') stop = nullptr;
    }
    if (stop) {
      *begin = from;
      *end = stop;
      m_cursor = stop;
      return true;
    }
  }
  m_cursor = start;
  return false;
}

__attribute__((hot)) bool CSipParser::TakeLoneZero() {
  SkipLWS();
  if (At(m_cursor) != '0' || IsSipChar(At(m_cursor + 1), korvane::SC_DIGIT)) return false;
  ++m_cursor;
  return true;
}

__attribute__((hot)) bool CSipParser::ContinuesLine() const {
  // The usual case first: a line end and a next line that is not folded.
  if (EndOfLine(m_cursor) != 0) return false;
  char c = At(LwsEnd(m_cursor));
  return c != '\0' && !korvane::IsLineEnd(c);
}

__attribute__((hot)) bool CSipParser::ReadUserInfo(korvane::UserText& user, VString& password) {
  korvane::UserInfoSpan span;
  if (!korvane::ReadUserInfo(m_cursor, m_bufferEnd, &span)) return false;
  user.Set(m_cursor, span.userEnd);
  if (span.password) {
    korvane::SetText(password, span.password, span.passwordEnd);
  } else if (!password.IsEmpty()) {
    password.Clear();
  }
  m_cursor = const_cast<char*>(span.next);
  return true;
}

CSipUserInfo* CSipParser::get_SipUserInfo() {
  const char* next = m_cursor;
  CSipUserInfo* info = CSipParseUtil::ParseUserInfo(m_cursor, m_bufferEnd, &next);
  m_cursor = const_cast<char*>(next);
  return info;
}

bool CSipParser::get_HierPart(VString& text) {
  if (At(m_cursor) != '/') return false;
  char* entry = m_cursor;
  // The text starts at the "/" the caller consumed (when it is there to take).
  char* start = (entry > m_bufferBegin && entry[-1] == '/') ? entry - 1 : entry;
  ++m_cursor;
  CSipUserInfo* info = get_SipUserInfo();
  if (info) V_DELETE(info);
  if (!get_SipAddress(nullptr, false)) {
    m_cursor = entry;
    return false;
  }
  if (At(m_cursor) == '/') {
    const uint32_t pathFirst =
        korvane::SC_ALNUM | korvane::SC_MARK | korvane::SC_PERCENT | korvane::SC_PCHAR_EXTRA;
    if (!IsSipChar(At(m_cursor + 1), pathFirst)) {
      m_cursor = entry;
      return false;
    }
    for (char c = At(m_cursor); IsSipChar(c, pathFirst) || c == ';' || c == '/'; c = At(m_cursor)) {
      ++m_cursor;
    }
    if (At(m_cursor) == '?') {
      ++m_cursor;
      m_cursor = Run(m_cursor, korvane::SC_ALNUM | korvane::SC_MARK | korvane::SC_RESERVED);
    }
  }
  korvane::SetText(text, start, m_cursor);
  return true;
}

bool CSipParser::get_OpaquePart(VString& text) {
  if (At(m_cursor) == '/') return false;
  char* p = m_cursor;
  for (char c = At(p); IsSipChar(c, korvane::SC_OPAQUE) && c != ';'; c = At(p)) ++p;
  if (p == m_cursor) return false;
  korvane::SetText(text, m_cursor, p);
  m_cursor = p;
  return true;
}

bool CSipParser::get_IPv6reference(VString& text) {
  SkipLWS();
  if (At(m_cursor) != '[') return false;
  char* end = Run(m_cursor + 1, korvane::SC_IPV6);
  if (end == m_cursor + 1 || At(end) != ']' || !korvane::IsIPv6Text(m_cursor + 1, end)) {
    return false;
  }
  korvane::SetText(text, m_cursor, end + 1);
  m_cursor = end + 1;
  return true;
}

bool CSipParser::get_IPv6address(VString& text) {
  SkipLWS();
  char* end = Run(m_cursor, korvane::SC_IPV6);
  korvane::SetText(text, m_cursor, end);
  m_cursor = end;
  return true;
}

bool CSipParser::get_TelephoneSubscriber(VString& text) {
  char* p = m_cursor;
  char c = At(p);
  if (c == '+') {
    p = Run(p + 1, korvane::SC_TEL_GLOBAL);
    char stop = At(p);
    if (stop != ';' && stop != '\0' && stop != '>' && stop != ' ' && !korvane::IsLineEnd(stop)) {
      K_LOG(DBG, "Wrong Tel Uri format!");
      return false;
    }
  } else if (IsSipChar(c, korvane::SC_TEL_LOCAL)) {
    p = Run(p, korvane::SC_TEL_LOCAL);
  } else {
    K_LOG(DBG, "Wrong Tel Uri format!");
    return false;
  }
  korvane::SetText(text, m_cursor, p);
  m_cursor = p;
  return true;
}

// ---- date parts ----

bool CSipParser::ReadNumber(uint32_t limit, uint32_t* value) {
  SkipLWS();
  char* end = Run(m_cursor, korvane::SC_DIGIT);
  if (end == m_cursor) return false;
  uint32_t number = 0;
  for (char* p = m_cursor; p < end; ++p) {
    number = number * 10u + static_cast<uint32_t>(*p - '0');
    if (number > limit) return false;  // checked as it grows, so it cannot wrap
  }
  *value = number;
  m_cursor = end;
  return true;
}

bool CSipParser::ReadName(bool month, int* value) {
  SkipLWS();
  char* end = Run(m_cursor, korvane::SC_ALPHA);
  if (end - m_cursor != 3) return false;
  // The names as the time service spells them (Sun 0 .. Sat 6, Jan 1 .. Dec 12), looked up
  // here: its look-up asserts on a name it lacks, and a received Date may hold any word.
  static const char kDays[] = "SunMonTueWedThuFriSat";
  static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  const char* names = month ? kMonths : kDays;
  int count = month ? 12 : 7;
  int found = -1;
  for (int i = 0; i < count && found < 0; ++i) {
    if (memcmp(m_cursor, names + 3 * i, 3) == 0) found = month ? i + 1 : i;
  }
  if (found < 0) return false;
  *value = found;
  m_cursor = end;
  return true;
}

bool CSipParser::get_WeekDay(uint8_t* day) {
  int value = 0;
  if (!ReadName(false, &value)) return false;
  if (day) *day = static_cast<uint8_t>(value);
  return true;
}

bool CSipParser::get_Month(uint8_t* month) {
  int value = 0;
  if (!ReadName(true, &value)) return false;
  if (month) *month = static_cast<uint8_t>(value);
  return true;
}

bool CSipParser::get_MonthDay(uint8_t* day) {
  uint32_t value = 0;
  if (!ReadNumber(31, &value)) return false;
  if (day) *day = static_cast<uint8_t>(value);
  return true;
}

bool CSipParser::get_Year(uint16_t* year) {
  SkipLWS();
  char* end = Run(m_cursor, korvane::SC_DIGIT);
  if (end == m_cursor) return false;
  uint32_t value = 0;
  for (char* p = m_cursor; p < end; ++p) value = value * 10u + static_cast<uint32_t>(*p - '0');
  if (year) *year = static_cast<uint16_t>(value);
  m_cursor = end;
  return true;
}

bool CSipParser::get_Hour(uint8_t* hour) {
  uint32_t value = 0;
  if (!ReadNumber(24, &value)) return false;
  if (hour) *hour = static_cast<uint8_t>(value);
  return true;
}

bool CSipParser::get_Minute(uint8_t* minute) {
  uint32_t value = 0;
  if (!ReadNumber(60, &value)) return false;
  if (minute) *minute = static_cast<uint8_t>(value);
  return true;
}

bool CSipParser::get_Second(uint8_t* second) {
  uint32_t value = 0;
  if (!ReadNumber(60, &value)) return false;
  if (second) *second = static_cast<uint8_t>(value);
  return true;
}
