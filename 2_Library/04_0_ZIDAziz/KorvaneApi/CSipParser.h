// The parser cursor over a caller-owned, writable, NUL-terminated buffer. Made by
// IKorvaneFactory::CreateSipParser and reused for text after text; one thread at a time, the
// one that pumps the SIP stack (the buffer is briefly written while an item is looked up).
#ifndef KORVANEAPI_CSIPPARSER_H
#define KORVANEAPI_CSIPPARSER_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <typeinfo>

#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "KorvaneApi/CSipHeader.h"
#include "KorvaneApi/ISipObjectCache.h"
#include "KorvaneApi/ISipParser.h"
#include "CSipParam.h"
#include "KorvaneHostport.h"

class CSipMessage;
class CSipMethod;

class CSipParser : public ISipParser {
 public:
  CSipParser() = default;
  ~CSipParser() override = default;

  // Inline for the library's own callers (one byte compared).
  bool Expect(char c) override {
    if (At(m_cursor) != c) return false;
    if (c != '\0') ++m_cursor;
    return true;
  }
  bool ExpectToken(char const* text) override;
  bool ExpectBoundary(char const* text) override;
  void put_Buffer(char* text, unsigned int length, bool stopAtNul) override;
  bool get_Buffer(char** position) override;
  bool get_CurrentBuffer(char** position) override;
  void put_SipObjectCache(ISipObjectCache* cache) override;
  bool get_SipObjectCache(ISipObjectCache** cache) override;
  bool get_RequestURI(ISipUri** uri) override;
  bool get_SipMethod(ISipMethod** method) override;
  bool get_SipTransport(ISipTransport** transport) override;
  bool get_SipStatusCode(ISipStatusCode** status) override;
  bool get_SipMessage(ISipMessage** message) override;
  void get_Error(uint32_t* error) override;
  bool get_SipAddress(IVSockAddr** address, bool bracketsRequired) override;
  bool get_QuotedString(VString& text) override;
  bool get_RFC822FieldName(ISipHeader** header) override;
  bool get_CRLF() override;
  bool get_CRLFWithWSP() override;
  bool get_SipParam(ISipParam** param) override;
  // What get_SipParam reads, without a parameter object: the bounds of the name and of the
  // value as get_SipParam keeps it (value null without "="), the cursor moved as it moves it;
  // false as it is false.
  bool SkipParam(const char** name, const char** nameEnd, const char** value,
                 const char** valueEnd);
  bool get_SipUriParam(ISipUriParam** param) override;
  // What get_SipUriParam reads, without a parameter object: the name's table number (-1
  // outside the table), the cursor moved as it moves it; false as it is false.
  bool SkipUriParam(int* number);
  bool get_SipAuthScheme(ISipAuthScheme** scheme) override;
  bool get_SipAuthParam(ISipAuthParam** param) override;
  bool get_SipHeaderName(ISipHeader** header) override;
  bool get_SipUriHeader(ISipUriHeader** header) override;
  CSipUserInfo* get_SipUserInfo() override;
  bool get_UriScheme(IUriScheme** scheme) override;
  bool get_HierPart(VString& text) override;
  bool get_OpaquePart(VString& text) override;
  bool get_DisplayName(VString& text) override;
  bool get_Token(ISipToken** token) override;
  bool get_TokenNoDot(ISipToken** token) override;
  bool get_Comment(char const** comment) override;
  bool get_Line(VString& text) override;
  bool get_LineWithoutModification(VString& text) override;
  bool get_Token(uint32_t* number) override;
  bool get_Token(IVSockAddr** address) override;
  bool get_Token(VString& text) override;
  bool get_WeekDay(uint8_t* day) override;
  bool get_Month(uint8_t* month) override;
  bool get_MonthDay(uint8_t* day) override;
  bool get_Year(uint16_t* year) override;
  bool get_Hour(uint8_t* hour) override;
  bool get_Minute(uint8_t* minute) override;
  bool get_Second(uint8_t* second) override;
  bool get_Word(VString& text) override;
  bool get_IPv6reference(VString& text) override;
  bool get_IPv6address(VString& text) override;
  bool get_TelephoneSubscriber(VString& text) override;
  bool get_PValue(VString& text) override;
  bool ExpectSeparator(char c) override;

  // The library's own parser behind parser, or null: its readers below make no objects. An
  // exact type comparison, inline: it is asked on every URI and parameter list. The type
  // records are compared by address (no name comparison behind): a parser whose record is
  // another image's copy only takes the interface's path.
  static CSipParser* Own(ISipParser* parser) {
    return parser && &typeid(*parser) == &typeid(VRefObject<CSipParser>)
               ? static_cast<CSipParser*>(parser)
               : nullptr;
  }
  // What a parameter list reads (get_SipParam, then its ";" separator) from one parameter
  // "name=value" that ends the header line: a name of token bytes without capitals (written
  // back as it stands), no LWS, a value of parameter bytes up to a line end that is not a
  // fold. Its bounds, consumed; false, nothing consumed, for any other text.
  bool TakeLoneParam(const char** begin, const char** end);
  // One Digest parameter as get_SipAuthParam reads it, the cursor left where it leaves it,
  // without an object: the table number of its name (AUTH_UNKNOWN outside the table) and,
  // after an "=", the value's text (the quotes' inside, a token or none).
  struct AuthParamText {
    int number;
    char* name;
    char* nameEnd;
    bool hasValue;
    const char* value;
    const char* valueEnd;
  };
  bool ReadAuthParam(AuthParamText* read);
  // As get_UriScheme for the scheme "sip" in any letter case (no object needed: a URI's
  // default scheme is that one); false, nothing consumed, for any other text or with an
  // object cache. Inline: asked on every URI.
  bool TakeSipScheme() {
    if (m_objectCache) return false;
    SkipLWS();
    char* p = m_cursor;
    if (m_bufferEnd - p < 4) return false;
    if ((p[0] | 0x20) != 's' || (p[1] | 0x20) != 'i' || (p[2] | 0x20) != 'p') return false;
    if (korvane::IsSipChar(p[3], korvane::SC_ALPHA | korvane::SC_SCHEME_EXTRA)) return false;
    m_cursor = p + 3;
    return true;
  }
  // As get_SipUserInfo, straight into the URI's strings; false (nothing consumed, the strings
  // as they were) when no user information stands at the cursor.
  bool ReadUserInfo(korvane::UserText& user, VString& password);
  // As get_DisplayName, into a string or a holder's room (VString or korvane::UserText).
  template <class Text>
  bool ReadDisplayName(Text& text);
  // ReadDisplayName's folded name: the words from the cursor to end joined by one space each
  // (out of line: few names are folded).
  __attribute__((noinline)) void JoinWords(VString& held, char* end);
  // As get_SipAddress, the address's text into text (null: only read over) instead of an
  // object.
  bool ReadHostAddress(korvane::HostAddressText* text, bool bracketsRequired);
  // The name of a header line the message reader read as number: the table's spelling for a
  // number of the table (what header->c_str() gives then), else header's own text. The
  // reader's header object is renamed only for names outside the table.
  static const char* HeaderName(ISipHeader* header, int number) {
    return number >= 0 && number < CSipHeader::HEADER_SIZE ? CSipHeader::m_Table[number]
                                                          : header->c_str();
  }
  // After a header line's text (get_Line): true when LWS and a folded line carry the value on,
  // i.e. when another get_Line would read more text of it. Nothing is consumed.
  bool ContinuesLine() const;
  // get_Line, then each folded line behind it joined on with one space, as get_Line after
  // get_Line would read them until one reads nothing: one copy, no joining strings.
  bool ReadFoldedLine(VString& text);
  // ReadFoldedLine's folded value: its first line is [first, p), the cursor at p (out of line:
  // few values are folded).
  __attribute__((noinline)) void JoinFoldedLines(char* first, char* p, VString& text);
  // The token get_SipMethod would name an object by, as text to compare only: consumed, with
  // its length; false (nothing consumed) when none stands at the cursor or with an object cache.
  bool TakeToken(const char** text, size_t* length);
  // As get_Word, the word's bounds in the text instead of a string: consumed, true; false
  // (only LWS consumed) when no word stands at the cursor.
  bool TakeWord(const char** begin, const char** end);
  // As get_Token(ISipToken**) for a name of the token table, likely (a table number) compared
  // first: its number, the name consumed, no object made; -1, nothing consumed but LWS, for
  // any other text.
  int TakeTableToken(int likely);
  // As get_SipTransport for a name of the transport table: its number, consumed, no object
  // made; -1, nothing consumed but LWS, for any other text or with an object cache.
  int TakeTableTransport();
  // What get_SipParam reads from a parameter named name (lower-case letters of the parameter
  // table, matched in any letter case) whose value is a run of parameter bytes that ends the
  // parameter (a ";", the line end or the text's end), or a token LWS or another byte
  // follows; LWS may stand around the "=": the value's bounds, consumed; false, nothing
  // consumed, for any other text.
  template <size_t N>
  bool TakeParamValue(const char (&name)[N], const char** begin, const char** end) {
    const char* p = m_cursor;
    // The name, "=" and a byte of the value at least.
    if (m_bufferEnd - p < static_cast<ptrdiff_t>(N + 1)) return false;
    // Folded as the parameter table folds a token.
    for (size_t i = 0; i + 1 < N; ++i) {
      if ((p[i] | 0x20) != name[i]) return false;
    }
    if (p[N - 1] == '=' && TakeValue(m_cursor + N, begin, end)) return true;
    return TakeSpacedValue(m_cursor + N - 1, begin, end);
  }
  // What get_SipParam and the parameter loop read from a parameter named name (matched as
  // TakeParamValue matches it) with no value that ends the parameters: a ",", the line end
  // with no fold behind it, or the text's end. Consumed, true; false, nothing consumed, for
  // any other text.
  template <size_t N>
  bool TakeLastBareParam(const char (&name)[N]) {
    const char* p = m_cursor;
    if (m_bufferEnd - p < static_cast<ptrdiff_t>(N - 1)) return false;
    for (size_t i = 0; i + 1 < N; ++i) {
      if ((p[i] | 0x20) != name[i]) return false;
    }
    const char* behind = p + N - 1;
    if (behind < m_bufferEnd && *behind != ',' &&
        !(m_bufferEnd - behind >= 3 && behind[0] == '\r' && behind[1] == '\n' &&
          behind[2] != ' ' && behind[2] != '\t')) {
      return false;
    }
    m_cursor += N - 1;
    return true;
  }
  // What get_SipParam reads from a parameter named name (matched as TakeParamValue matches
  // it) with no value and the next parameter's ";" right behind it: the name consumed, true;
  // false, nothing consumed, for any other text.
  template <size_t N>
  bool TakeBareParam(const char (&name)[N]) {
    const char* p = m_cursor;
    if (m_bufferEnd - p < static_cast<ptrdiff_t>(N)) return false;
    for (size_t i = 0; i + 1 < N; ++i) {
      if ((p[i] | 0x20) != name[i]) return false;
    }
    if (p[N - 1] != ';') return false;
    m_cursor += N - 1;
    return true;
  }
  // The end of the SP, HT and folded line ends that start at p (p itself when none).
  const char* LwsEnd(const char* p) const;
  // The cursor, and a return to one read before (a reader that looked ahead and declines).
  char* Position() const { return m_cursor; }
  const char* End() const { return m_bufferEnd; }
  bool HasObjectCache() const { return !m_objectCache.IsNull(); }
  void Rewind(char* at) { m_cursor = at; }
  // What get_SipUriParam reads from a parameter named name exactly as given (this letter case,
  // no escape) with no value: consumed, true; false, nothing consumed, for any other text.
  template <size_t N>
  bool TakeBareUriParam(const char (&name)[N]) {
    const char* p = m_cursor;
    if (m_bufferEnd - p < static_cast<ptrdiff_t>(N - 1) || memcmp(p, name, N - 1) != 0) {
      return false;
    }
    char behind = At(p + N - 1);
    if (behind == '=' || korvane::IsSipChar(behind, korvane::SC_PARAM)) return false;
    m_cursor += N - 1;
    return true;
  }
  // As get_Token(uint32_t*) where it reads the number 0 from a single digit (LWS, "0", no digit
  // behind it): consumed, true; false, only LWS consumed, for any other text.
  bool TakeLoneZero();
  // ExpectSeparator with its usual answers inline: the separator with no LWS behind it, a
  // byte that neither is it nor starts LWS, and the end of the header line.
  bool Separator(char c) {
    if (m_bufferEnd - m_cursor >= 3 && c != '\0') {
      unsigned char at = static_cast<unsigned char>(m_cursor[0]);
      if (at == static_cast<unsigned char>(c)) {
        if (static_cast<unsigned char>(m_cursor[1]) > ' ') {
          ++m_cursor;
          return true;
        }
      } else if (at > ' ') {
        return false;
      } else if (EndOfLine(m_cursor) != 0) {
        return false;
      }
    }
    // Past those, ExpectSeparator answers as its LWS walk does for any separator that is no
    // LWS byte itself (a constant test where this is inlined).
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') return CSipParser::ExpectSeparator(c);
    return SpacedSeparator(c);
  }
  // parser's ExpectSeparator, the usual answers inline when it is the library's own parser.
  static bool SeparatorOf(ISipParser* parser, char c) {
    CSipParser* own = Own(parser);
    return own ? own->Separator(c) : parser->ExpectSeparator(c);
  }
  // The caller's reference to a parameter get_SipParam gave: kept for the next get_SipParam
  // when no one else holds it, else released.
  void TakeBackParam(ISipParam* param);

 private:
  // The byte at p, or NUL at and beyond the end of the text (nothing past it is ever read).
  char At(const char* p) const { return p < m_bufferEnd ? *p : '\0'; }
  // The end of the run of bytes of the classes in mask that starts at p.
  char* Run(char* p, uint32_t mask) const;
  // Bytes of the line end at p: 2 for CR LF, 1 for a lone CR or LF, else 0.
  int LineEndLength(const char* p) const;
  // A line end at p followed by SP or HT.
  bool IsFold(const char* p) const;
  // The bytes of a line end at p that no fold carries on (CR LF, a lone CR or LF: the end of a
  // header line), else 0. Inline: asked wherever a value may end.
  int EndOfLine(const char* p) const {
    if (m_bufferEnd - p >= 3) {
      char c = p[0];
      if (c == '\r' && p[1] == '\n') return p[2] == ' ' || p[2] == '\t' ? 0 : 2;
      if (c == '\n') return p[1] == ' ' || p[1] == '\t' ? 0 : 1;
      if (c != '\r') return 0;
    }
    return OtherEndOfLine(p);
  }
  // EndOfLine's lone CR, and any byte of the text's last two (out of line).
  __attribute__((noinline)) int OtherEndOfLine(const char* p) const;
  // SP, HT and folded line ends; most calls find none, and return at once.
  void SkipLWS() {
    if (m_cursor < m_bufferEnd) {
      char c = *m_cursor;
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return;
    }
    SkipLWSRun();
  }
  // Out of line: most callers find no LWS, and the loop would crowd their hot code.
  __attribute__((noinline)) void SkipLWSRun();
  // ExpectSeparator's LWS walk: LWS, c, LWS, the cursor moved only when c is found; false
  // for NUL. For a c that is no LWS byte, every answer of ExpectSeparator (out of line).
  __attribute__((noinline)) bool SpacedSeparator(char c);
  // get_CRLF with its usual case inline: any line end not folded (a lone LF as well as
  // CR LF).
  bool EndLine() {
    if (int length = EndOfLine(m_cursor)) {
      m_cursor += length;
      return true;
    }
    return CSipParser::get_CRLF();
  }
  // TakeParamValue's value, which starts at from.
  bool TakeValue(char* from, const char** begin, const char** end);
  // TakeParamValue's other shapes, the name read up to nameEnd: LWS around the "=", a value
  // behind a fold, a token value LWS follows (out of line: few parameters are spaced).
  __attribute__((noinline)) bool TakeSpacedValue(char* nameEnd, const char** begin,
                                                 const char** end);
  // SP and HT only; true when at least one was skipped.
  bool RemoveWSP();
  // The end of the quoted string that opens at p, behind its closing quote, or null; pairs
  // (when given) tells whether a backslash was read inside.
  char* QuotedStringEnd(char* p, bool* pairs = nullptr) const;
  // Digits at the cursor (after LWS) up to limit; nothing is consumed on failure.
  bool ReadNumber(uint32_t limit, uint32_t* value);
  // A month or week-day name at the cursor (after LWS); nothing is consumed on failure.
  bool ReadName(bool month, int* value);
  // get_SipMethod's rare cases, out of line, for the token [cursor, end): the object cache's
  // method, and the name of a method outside the table.
  __attribute__((noinline, cold)) bool MakeCachedMethod(char* end, ISipMethod** method);
  __attribute__((noinline, cold)) void NameMethod(CSipMethod* method, char* end);
  // The request or status line into message.
  bool ProcessCommandLine(CSipMessage* message);
  // get_RequestURI's reading; schemeStart: "sip:" was read from there already (the cursor is
  // behind its colon), else null.
  bool get_RequestURI(ISipUri** uri, char* schemeStart);
  // False for a second From, To, Call-ID or CSeq.
  bool PreParseHeader(int number);
  void put_ParsedHeader(int number);
  // One header line after its name (number: the header's): value, leftovers, refusals and
  // unreadable values; false when the line cannot be skipped or the message is malformed.
  // (This step and ReadFieldName are each called from get_SipMessage alone, and inlined there
  // so that its loop keeps the cursor in registers.)
  inline __attribute__((always_inline)) bool ReadHeaderLine(CSipMessage* message,
                                                            ISipHeader* header, int number);
  // To behind the end of the header line, its folds included; false when the text ends first.
  bool SkipHeaderLine();
  uint32_t Offset() const { return static_cast<uint32_t>(m_cursor - m_bufferBegin); }
  // get_RFC822FieldName for the message reader, with the header's number: header (not null
  // when true) is the spare object of the line before, held by m_spareHeader, or a new one
  // held by made.
  inline __attribute__((always_inline)) bool ReadFieldName(VRefPtr<ISipHeader>& made,
                                                           ISipHeader** header, int* number);

  // ReadFieldName when no spare header object serves (the first line a parser reads, or an
  // object cache): a header made as get_RFC822FieldName makes it. Out of line.
  __attribute__((noinline)) bool ReadNewFieldName(VRefPtr<ISipHeader>& header, int* number);
  // The colon behind the spaces and tabs at p (no fold among them), or null: a spaced name's
  // colon, which SkipLWS and Expect(':') would reach the same way.
  char* BlanksThenColon(char* p) const;

  char* m_bufferBegin = nullptr;
  char* m_cursor = nullptr;
  // One past the last character: the position of the text's NUL.
  char* m_bufferEnd = nullptr;
  // The From, To, Call-ID and CSeq the message reader has seen, as bits of their numbers.
  uint64_t m_seenHeaders = 0;
  VRefPtr<ISipObjectCache> m_objectCache;
  // A header object the message did not keep (one reference: ours), used line after line (named
  // anew for a name outside the table); let go when a message keeps a reference to it.
  VRefPtr<CSipHeader> m_spareHeader;
  // Parameter objects handed back by TakeBackParam (held by no one else), for get_SipParam to
  // hand out again: most parameters are taken over by their header, not kept. One for each
  // table name, which keeps its text, and the last one for the other names.
  VRefPtr<CSipParam> m_spareParams[CSipParam::PARAM_SIZE + 1];
};

#endif
