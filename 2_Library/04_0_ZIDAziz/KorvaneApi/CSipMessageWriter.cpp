// The message writer of CSipMessage: the fixed header order, the request and response texts
// and the packets they go out in. Every chunk of text is measured against its room before it is
// written (SipTextWriter), so a message that does not fit is refused, never overrun. The text is
// written in the library's message area and copied once to where it goes (the packet, the
// caller's buffer); the pool buffer serves when the area is taken.
// What every written message runs is marked hot, here and in the value, packet, pool and heap
// code: the compiler gives it one section, so the packet path lies together in the instruction
// cache (spread over the whole library it no longer fit).
#include <string.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <optional>
#include <typeinfo>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVSimplePacket.h"
#include "BaseApi/IVSockAddr.h"
#include "BaseApi/RefObjImpl.h"
#include "CSipContent.h"
#include "CSipCustomHeaderList.h"
#include "CSipMessage.h"
#include "CSipParamList.h"
#include "CSipPacket.h"
#include "CSipUri.h"
#include "CTypedRefList.h"
#include "CSipVia.h"
#include "CSipViaList.h"
#include "KorvaneApi/CSipHeader.h"
#include "KorvaneApi/CSipMethod.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipAuthenticate.h"
#include "KorvaneApi/ISipPacket.h"
#include "KorvaneApi/ISipParamList.h"
#include "KorvaneApi/ISipUriParam.h"
#include "KorvaneApi/ISipUriParamList.h"
#include "KorvaneApi/ISipVia.h"
#include "KorvaneLog.h"
#include "KorvanePut.h"
#include "PacketMemoryPool.h"
#include "KorvaneStage.h"
#include "KorvaneType.h"
#include "NameTable.h"
#include "SipTextWriter.h"

namespace {

constexpr int kDefaultMaxForwards = 70;
constexpr int kTransportUdp = 2;

// Header numbers of the typed lists, by list number.
// The table names' lengths (the tables are constants, ready before any of this runs).
const korvane::NameLengths<CSipHeader::HEADER_SIZE> kHeaderLengths(CSipHeader::m_Table);
const korvane::NameLengths<CSipMethod::METHOD_SIZE> kMethodLengths(CSipMethod::m_Table);

// The method's name and its length: no count for a name of the table; none for no name.
SipTextWriter::Span MethodName(ISipMethod* method) {
  const char* name = method->c_str();
  if (!name) return {"", 0};
  return {name, kMethodLengths.Of(name, method->c_enum())};
}

bool PutMethod(SipTextWriter& w, ISipMethod* method) {
  SipTextWriter::Span name = MethodName(method);
  return w.Text(name.text, name.length);
}

const int kListHeader[ISipMessage::LIST_SIZE] = {
    ISipHeader::ACCEPT, ISipHeader::ALLOW_EVENTS, ISipHeader::WWW_AUTHENTICATE,
    ISipHeader::PROXY_AUTHENTICATE, ISipHeader::WARNING};

// A line break or NUL inside an extension header would end the line early and let the rest
// pass as headers of its own.
// Byte by byte: for values under four bytes, and for a longer one where a quick test found a
// byte at or below CR (most often a tab).
inline bool AnyBreakByte(const char* p, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) {
    char c = p[i];
    if (c == '\r' || c == '\n' || c == '\0') return true;
  }
  return false;
}

#if defined(__SSE2__)
// The byte-by-byte look once a quick test found a low byte (most often a tab): out of line and
// cold, away from the header loop.
[[gnu::cold, gnu::noinline]] bool AnyBreakByteAfterHit(const char* p, uint32_t length) {
  return AnyBreakByte(p, length);
}

// Whether some byte of v is at or below CR (CR, LF and NUL are; a tab also is, which the exact
// look then clears): none without one.
template <class Word>
inline bool AnyLowByte(Word v) {
  constexpr Word kOnes = static_cast<Word>(0x0101010101010101ull);
  constexpr Word kHighs = static_cast<Word>(0x8080808080808080ull);
  return ((v - kOnes * 0x0E) & ~v & kHighs) != 0;
}

// The same for the length bytes at p, four to fifteen of them: two words that overlap in the
// middle, no byte past the end read.
template <class Word>
inline bool AnyLowByteIn(const char* p, uint32_t length) {
  Word head;
  Word tail;
  memcpy(&head, p, sizeof head);
  memcpy(&tail, p + length - sizeof tail, sizeof tail);
  return AnyLowByte<Word>(head) || AnyLowByte<Word>(tail);
}

// Sixteen bytes a step (four to fifteen in two words), the last step overlapping the one
// before, each step one test for a byte at or below CR (CR, LF and NUL are; printable text is
// not); inline, since the values are short (a call to strcspn costs more than the scan here,
// and a call of its own most of it).
__attribute__((always_inline)) inline bool BreaksTheLine(const char* p, uint32_t length) {
  if (length < 16) {
    if (length < 4) return AnyBreakByte(p, length);
    bool marked =
        length >= 8 ? AnyLowByteIn<uint64_t>(p, length) : AnyLowByteIn<uint32_t>(p, length);
    return marked && AnyBreakByteAfterHit(p, length);
  }
  const __m128i cr = _mm_set1_epi8('\r');
  auto low = [&cr](const char* at) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, cr), v)) != 0;
  };
  uint32_t i = 0;
  for (; length - i >= 16; i += 16) {
    if (low(p + i)) return AnyBreakByteAfterHit(p, length);
  }
  return i < length && low(p + length - 16) && AnyBreakByteAfterHit(p, length);
}
#else
bool BreaksTheLine(const char* p, uint32_t length) {
  // strcspn stops at CR, LF and at the first NUL: short of length, one of them is inside.
  return strcspn(p, "\r\n") != length;
}
#endif

__attribute__((always_inline)) inline bool BreaksTheLine(const VString& text) {
  return BreaksTheLine(text.GetConstData(), static_cast<uint32_t>(text.GetLength()));
}

// Header i of an extension-header list of another class than the library's own, through
// copies (a name reuses the buffer of the one before, a value shares the list's own). Out of
// line and cold: the library's own list is read in place.
[[gnu::cold, gnu::noinline]] bool ReadOtherHeader(ISipCustomHeaderList* list, unsigned int i,
                                                  VString& name, VString& value,
                                                  const char** nameText, uint32_t* nameLength) {
  if (!list->get_HeaderEx(i, name, value)) return false;
  *nameText = name.GetConstData();
  *nameLength = static_cast<uint32_t>(name.GetLength());
  return true;
}

// The pool buffer a packet's text falls back on while the message area is taken, for the time
// of one packet operation and back to the pool on every path. The pool is asked at once whether
// it has one left: a pool with none refuses the operation there, with the pool's own line, as
// when every packet took a buffer; one is checked out only when the area is taken (most texts
// are written in the area, and the buffer was never touched).
class PoolBuffer {
 public:
  PoolBuffer() : m_pool(PacketMemoryPool::GetSingleton()), m_buffer(nullptr) {
    if (!m_pool->HasFreeBuffer() && !m_pool->CheckOutPacketMemory(&m_buffer)) {
      m_buffer = nullptr;
      m_refused = true;
    }
  }
  ~PoolBuffer() {
    if (m_buffer) m_pool->CheckInPacketMemory(m_buffer, m_touched);
  }
  // No buffer was left when the operation began.
  bool Refused() const { return m_refused; }
  // The buffer, checked out on first need; null when none is left.
  char* Take() {
    if (!m_buffer && !m_pool->CheckOutPacketMemory(&m_buffer)) m_buffer = nullptr;
    return m_buffer;
  }
  // What the writer reached: the pool then clears only that much (64 KiB per packet otherwise).
  void Written(uint32_t touched) { m_touched = touched; }
  PoolBuffer(const PoolBuffer&) = delete;
  PoolBuffer& operator=(const PoolBuffer&) = delete;

 private:
  PacketMemoryPool* m_pool;
  char* m_buffer;
  uint32_t m_touched = PacketMemoryPool::kBufferSize;
  bool m_refused = false;
};

// Where one text is written: the library's message area, values in place, while it is free
// and the capacity fits it; else the given buffer, values staged. Text() is where it went.
class MessageText {
 public:
  MessageText(char* fallback, uint32_t capacity)
      : m_area(AreaFor(capacity)),
        m_writer(m_area ? SipTextWriter(m_area, capacity, SipTextWriter::InMessageArea{})
                        : SipTextWriter(fallback, capacity)) {
    Open(capacity);
  }
  // The same with a pool buffer as the fallback, checked out only when the area is taken.
  MessageText(PoolBuffer& fallback, uint32_t capacity)
      : m_area(AreaFor(capacity)),
        m_writer(m_area ? SipTextWriter(m_area, capacity, SipTextWriter::InMessageArea{})
                        : SipTextWriter(fallback.Take(), capacity)) {
    Open(capacity);
  }
  ~MessageText() {
    m_window.reset();
    if (m_area) SipTextWriter::GiveBackMessageArea();
  }
  MessageText(const MessageText&) = delete;
  MessageText& operator=(const MessageText&) = delete;
  SipTextWriter& Writer() { return m_writer; }
  bool InArea() const { return m_area != nullptr; }
  char* Text() const { return m_writer.Buffer(); }

 private:
  static char* AreaFor(uint32_t capacity) {
    return capacity > 0 && capacity <= SipTextWriter::kMessageRoom ? SipTextWriter::TakeMessageArea()
                                                                   : nullptr;
  }
  void Open(uint32_t capacity) {
    // In the area the window is the text's room for the whole write.
    if (m_area) m_window.emplace(m_area, capacity);
  }

  char* m_area;
  SipTextWriter m_writer;
  std::optional<korvane::WindowScope> m_window;
};

// Whether the list holds comp=sigcomp, as HasElement("comp", "sigcomp") answers; the library's
// own list is asked for the parameter it holds (no reference taken, no virtual call).
bool HasSigcomp(ISipParamList* params) {
  if (!korvane::SameType(typeid(*params), typeid(VRefObject<CSipParamList>))) {
    return params->HasElement("comp", "sigcomp");
  }
  ISipParam* comp = static_cast<CSipParamList*>(params)->CSipParamList::FindElement("comp");
  return comp && comp->GetValue() == "sigcomp";
}

// The packet made for a text, or the log line of bytes that could not be had.
CSipPacket* NewPacket(CSipPacket* made) {
  if (!made) K_LOG(ERR, "Error : [SipMessage] put_Data failed!\n");
  return made;
}

}  // namespace

#define ASSERT_REQUEST() K_ASSERT_EXP(m_nMessageType == REQUEST, "m_nMessageType == REQUEST")
#define ASSERT_RESPONSE() K_ASSERT_EXP(m_nMessageType == RESPONSE, "m_nMessageType == RESPONSE")

// ---- the texts ----

__attribute__((hot)) bool CSipMessage::WriteHeaders(SipTextWriter& w) {
  if (m_pFromTo.IsNull() || m_pCallID.IsNull() || _sipMethod.IsNull()) {
    K_LOG(ERR, "KorvaneApi: From/To, Call-ID and method are needed to write a message!\n");
    return false;
  }
  // A parsed Max-Forwards sits in the extension-header list as text: it is written here, in
  // its place, and not again with the other extension headers, so a request written again
  // keeps its one value and a response never carries one.
  // The library's own extension-header list is read in place.
  // (Known by its exact type: a type comparison costs far less than a dynamic cast here.)
  const CSipCustomHeaderList* own = nullptr;
  const ISipCustomHeaderList* list = m_pCustomHeaderList.Get();
  if (list && korvane::SameType(typeid(*list), typeid(VRefObject<CSipCustomHeaderList>))) {
    own = static_cast<const CSipCustomHeaderList*>(list);
  }
  if (m_nMessageType == REQUEST) {
    VString copy;
    const VString* parsed = nullptr;
    if (own) {
      parsed = own->FirstValue(ISipHeader::MAX_FORWARDS);
    } else if (!m_pCustomHeaderList.IsNull() &&
               m_pCustomHeaderList->get_Header(ISipHeader::MAX_FORWARDS, copy)) {
      parsed = &copy;
    }
    if (!m_pMaxForwards.IsNull()) {
      ISipMaxForwards* held = m_pMaxForwards.Get();
      w.Encode([held](char* at) { return held->Encode(at); });
    } else if (parsed && !BreaksTheLine(*parsed)) {
      static constexpr char kName[] = "Max-Forwards";
      w.Line(kName, sizeof kName - 1, parsed->GetConstData(),
             static_cast<uint32_t>(parsed->GetLength()));
    } else {
      w.Text("Max-Forwards: ");
      w.Number(kDefaultMaxForwards);
      w.Text("\r\n");
    }
  }
  if (!m_pViaList.IsNull()) {
    ISipViaList* held = m_pViaList.Get();
    w.Encode([held](char* at) { return held->Encode(at); });
  }
  {
    ISipFromTo* held = m_pFromTo.Get();
    w.Encode([held](char* at) { return held->Encode(at); });
  }
  {
    ISipCallID* held = m_pCallID.Get();
    w.Encode([held](char* at) { return held->Encode(at); });
  }
  {
    // The whole line measured once.
    char digits[16];
    uint32_t count = static_cast<uint32_t>(korvane::PutNumber(digits, 0, m_nCSeq));
    using Span = SipTextWriter::Span;
    w.Spans(Span{"CSeq: ", 6}, Span{digits, count}, Span{" ", 1}, MethodName(_sipMethod.Get()),
            Span{"\r\n", 2});
  }
  if (!m_pContactList.IsNull()) {
    // Staged like the other lists: a Contact that cannot be written whole refuses the message.
    ISipContactList* held = m_pContactList.Get();
    if (!w.Encode([held](char* at) { return held->Encode(at); })) return false;
  }
  if (!m_pRecordRouteList.IsNull()) {
    ISipRecordRouteList* held = m_pRecordRouteList.Get();
    w.Value([held](char* at) { return held->Encode(at); });
  }
  if (!m_pAllow.IsNull()) {
    ISipAllow* held = m_pAllow.Get();
    w.Value([held](char* at) { return held->Encode(at); });
  }
  if (!m_pEvent.IsNull()) {
    ISipEvent* held = m_pEvent.Get();
    w.Text("Event: ");
    w.Value([held](char* at) { return held->Encode(at); });
    w.Text("\r\n");
  }
  if (!m_pRequire.IsNull()) {
    ISipRequire* held = m_pRequire.Get();
    w.Value([held](char* at) { return held->Encode(at); });
  }
  if (!m_pSupported.IsNull()) {
    ISipSupported* held = m_pSupported.Get();
    w.Value([held](char* at) { return held->Encode(at); });
  }
  for (int list = LIST_ACCEPT; list <= LIST_PROXY_AUTHENTICATE; ++list) {
    if (m_pLists[list]) WriteList(list, w);
  }
  if (!m_pCallInfo.IsNull()) {
    ISipCallInfo* held = m_pCallInfo.Get();
    w.Text(CSipHeader::c_str(ISipHeader::CALL_INFO));
    w.Text(": ");
    w.Value([held](char* at) { return held->Encode(at); });
    w.Text("\r\n");
  }
  if (!m_pCustomHeaderList.IsNull()) {
    unsigned int count = m_pCustomHeaderList->get_HeaderCount();
    const char* maxForwards = CSipHeader::m_Table[ISipHeader::MAX_FORWARDS];
    // Another list than the library's own is read through copies (a name reuses the buffer
    // of the one before, a value shares the list's own).
    VString name;
    VString value;
    for (unsigned int i = 0; i < count; ++i) {
      const char* nameText = nullptr;
      const VString* valueText = nullptr;
      uint32_t nameLength = 0;
      // A name of the header table is the table's own text: nothing to compare or check.
      int number = ISipHeader::EXTENSION;
      if (own) {
        // A held name's length is its string's own (a name is put from C text, no NUL inside).
        uint32_t held = 0;
        if (!own->HeaderAt(i, &nameText, &valueText, &number, &held) || !nameText) continue;
        nameLength = held ? held : kHeaderLengths.Of(nameText, number);
      } else {
        if (!ReadOtherHeader(m_pCustomHeaderList.Get(), i, name, value, &nameText, &nameLength)) {
          continue;
        }
        valueText = &value;
      }
      bool tableName = number >= 0 && number < CSipHeader::HEADER_SIZE &&
                       nameText == CSipHeader::m_Table[number];
      if (tableName ? number == ISipHeader::MAX_FORWARDS
                    : nameLength == kHeaderLengths.Of(maxForwards, ISipHeader::MAX_FORWARDS) &&
                          korvane::CompareName(nameText, maxForwards, true) == 0) {
        continue;
      }
      if ((!tableName && BreaksTheLine(nameText, nameLength)) || BreaksTheLine(*valueText)) {
        K_LOG(ERR, "KorvaneApi: Header %u carries CR, LF or NUL; message refused!\n", i);
        return false;
      }
      w.Line(nameText, nameLength, valueText->GetConstData(),
             static_cast<uint32_t>(valueText->GetLength()));
    }
  }
  if (!m_pReferTo.IsNull()) {
    ISipReferTo* held = m_pReferTo.Get();
    w.Text("Refer-To: ");
    w.Value([held](char* at) { return held->Encode(at); });
    w.Text("\r\n");
  }
  return !w.Failed();
}

bool CSipMessage::WriteList(int list, SipTextWriter& w) const {
  if (list < 0 || list >= LIST_SIZE) {
    K_ASSERT_EXP(false, "nList >= 0 && nList < LIST_SIZE");
    return true;
  }
  IRefList* held = m_pLists[list].Get();
  if (!held) return true;
  const char* name = CSipHeader::c_str(kListHeader[list]);
  if (list == LIST_WWW_AUTHENTICATE || list == LIST_PROXY_AUTHENTICATE) {
    // One header line per challenge.
    // Mostly the factory's kind: known by its type record, without a cast search, its
    // challenges borrowed.
    using Span = SipTextWriter::Span;
    Span line{name, kHeaderLengths.Of(name, kListHeader[list])};
    auto write = [&w, &line](ISipAuthenticate* one) {
      w.Spans(line, Span{": ", 2});
      w.Encode([one](char* at) { return one->Encode(at); });
      w.Text("\r\n", 2);
    };
    if (korvane::SameType(typeid(*held), typeid(VRefObject<CSipAuthenticateList>))) {
      const CSipAuthenticateList* own = static_cast<CSipAuthenticateList*>(held);
      for (uint32_t i = 0; i < own->Size(); ++i) {
        if (ISipAuthenticate* one = own->ElementAt(i)) write(one);
      }
      return !w.Failed();
    }
    ISipAuthenticateList* challenges = dynamic_cast<ISipAuthenticateList*>(held);
    if (!challenges) return true;
    unsigned int count = 0;
    challenges->get_Count(&count);
    for (unsigned int i = 0; i < count; ++i) {
      VRefPtr<ISipAuthenticate> challenge;
      if (!challenges->get_Element(i, &challenge) || challenge.IsNull()) continue;
      write(challenge.Get());
    }
    return !w.Failed();
  }
  w.Text(name);
  w.Text(": ");
  w.Value([held](char* at) { return held->Encode(at); });
  w.Text("\r\n");
  return !w.Failed();
}

__attribute__((hot)) bool CSipMessage::WriteContent(SipTextWriter& w) const {
  if (m_pContent.IsNull()) return w.Text("Content-Length: 0\r\n\r\n");
  // A body may hold any byte: the encoder's count, not a NUL, ends it. One that is small next
  // to the scratch area is written there; a larger one (no bound of its own) as text.
  // (The library's own body is measured where it is held, not through a copy.)
  const ISipContent* content = m_pContent.Get();
  int length = korvane::SameType(typeid(*content), typeid(VRefObject<CSipContent>))
                   ? static_cast<const CSipContent*>(content)->BodyLength()
                   : m_pContent->get_Body().GetLength();
  if (static_cast<uint32_t>(length) < SipTextWriter::kStageSize / 2) {
    ISipContent* held = m_pContent.Get();
    return w.Encode([held](char* at) { return held->Encode(at); });
  }
  VString text;
  m_pContent->Encode(text);
  return w.Text(text.GetConstData(), static_cast<uint32_t>(text.GetLength()));
}

__attribute__((hot)) bool CSipMessage::WriteRequest(SipTextWriter& w) {
  if (_sipMethod.IsNull()) {
    K_LOG_MASK(ERR, 0x20000u, "_sipMethod is NULL");
    return false;
  }
  if (m_pRequestURI.IsNull()) {
    K_LOG(ERR, "KorvaneApi: No Request-URI!\n");
    return false;
  }
  ISipUri* uri = m_pRequestURI.Get();
  PutMethod(w, _sipMethod.Get());
  w.Text(" ");
  w.Encode([uri](char* at) { return uri->EncodeRequestURI(at); });
  w.Text(" SIP/2.0\r\n");
  if (!WriteHeaders(w)) return false;
  // A REGISTER never carries Route lines, whatever the message holds.
  if (_sipMethod->c_enum() != ISipMethod::REGISTER && !m_pRouteList.IsNull()) {
    ISipRouteList* held = m_pRouteList.Get();
    w.Value([held](char* at) { return held->Encode(at); });
  }
  if (!m_pAuthorization.IsNull()) {
    ISipAuthorization* held = m_pAuthorization.Get();
    w.Text("Authorization: ");
    w.Value([held](char* at) { return held->Encode(at); });
    w.Text("\r\n");
  }
  if (!m_pProxyAuthorization.IsNull()) {
    ISipAuthorization* held = m_pProxyAuthorization.Get();
    w.Text("Proxy-Authorization: ");
    w.Value([held](char* at) { return held->Encode(at); });
    w.Text("\r\n");
  }
  return WriteContent(w);
}

__attribute__((hot)) bool CSipMessage::WriteResponse(SipTextWriter& w) {
  if (m_pStatusCode.IsNull()) {
    K_LOG(ERR, "KorvaneApi: No status code!\n");
    return false;
  }
  ISipStatusCode* status = m_pStatusCode.Get();
  w.Text("SIP/2.0 ");
  w.Encode([status](char* at) { return status->Encode(at); });
  w.Text("\r\n");
  if (!WriteHeaders(w)) return false;
  if (!m_pUnsupported.IsNull()) {
    ISipUnsupported* held = m_pUnsupported.Get();
    w.Value([held](char* at) { return held->Encode(at); });
  }
  WriteList(LIST_WARNING, w);
  return WriteContent(w);
}

// The char* forms write into a buffer of one pool buffer's size, as the packet operations
// do; a text that does not fit (or lacks a value it needs) gives 0 and an empty text.

namespace {

// A text writer's result as the char* encoders give it: the length, or 0 and an empty text.
int Finish(const SipTextWriter& w, bool written, char* buffer, unsigned int size) {
  if (!written || w.Failed()) {
    if (buffer && size > 0) buffer[0] = '\0';
    if (w.Failed()) K_LOG(ERR, "KorvaneApi: the text does not fit in %u bytes\n", size);
    return 0;
  }
  return static_cast<int>(w.Length());
}

// A text for the caller's buffer, written in the message area when it is free and then copied
// whole: the caller's buffer receives only a text that fits.
template <class Write>
int EncodeText(char* buffer, unsigned int size, const Write& write) {
  if (!buffer || size == 0) return 0;
  MessageText text(buffer, size);
  SipTextWriter& w = text.Writer();
  int length = Finish(w, write(w), buffer, size);
  if (text.InArea()) {
    if (length > 0) {
      memcpy(buffer, text.Text(), static_cast<size_t>(length) + 1);
    } else {
      buffer[0] = '\0';
    }
  }
  return length;
}

}  // namespace

int CSipMessage::EncodeRequest(char* buffer) {
  return EncodeRequest(buffer, PacketMemoryPool::kBufferSize);
}

int CSipMessage::EncodeRequest(char* buffer, unsigned int size) {
  ASSERT_REQUEST();
  return EncodeText(buffer, size, [this](SipTextWriter& w) { return WriteRequest(w); });
}

int CSipMessage::EncodeHeaders(char* buffer) {
  return EncodeHeaders(buffer, PacketMemoryPool::kBufferSize);
}

int CSipMessage::EncodeHeaders(char* buffer, unsigned int size) {
  return EncodeText(buffer, size, [this](SipTextWriter& w) { return WriteHeaders(w); });
}

int CSipMessage::EncodeContent(char* buffer) const {
  return EncodeContent(buffer, PacketMemoryPool::kBufferSize);
}

int CSipMessage::EncodeContent(char* buffer, unsigned int size) const {
  return EncodeText(buffer, size, [this](SipTextWriter& w) { return WriteContent(w); });
}

int CSipMessage::EncodeList(int list, char* buffer) const {
  return EncodeList(list, buffer, PacketMemoryPool::kBufferSize);
}

int CSipMessage::EncodeList(int list, char* buffer, unsigned int size) const {
  return EncodeText(buffer, size, [this, list](SipTextWriter& w) { return WriteList(list, w); });
}

// ---- the packets ----

bool CSipMessage::CreateSipPacket(int transport, ISipPacket** packet) {
  if (!packet) return false;
  if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipPacket(packet) || !*packet) return false;
  SettleSipID();
  if (!m_pSipID.IsNull()) {
    (*packet)->put_Transport(transport);
    (*packet)->put_SipID(m_pSipID.Get());
  }
  return true;
}

// The written packet's transport and identity, as CreateSipPacket gives them (none without an
// identity); the concrete packet is known, so no virtual calls.
void CSipMessage::FillPacket(CSipPacket* packet, int transport) {
  SettleSipID();
  if (!m_pSipID.IsNull()) {
    packet->CSipPacket::put_Transport(transport);
    packet->CSipPacket::put_SipID(m_pSipID.Get());
  }
}

__attribute__((hot)) bool CSipMessage::CreateRequestPacket(ISipUri* target, ISipPacket** packet) {
  ASSERT_REQUEST();
  if (!EnsureOutArgValid(packet)) return false;
  PoolBuffer buffer;
  if (buffer.Refused()) {
    K_LOG(ERR, "KorvaneApi: Out of memory!\n");
    return false;
  }
  if (!target) target = m_pRequestURI.Get();
  if (!target) {
    K_LOG(ERR, "KorvaneApi: No destination address!\n");
    return false;
  }
  // The library's own URI hands over what its destination is copied from (the copy is then
  // made in the packet's block) and its transport with it, reading its scheme once; asked
  // nothing else, it logs nothing. Another URI, or one without a destination (a URI of no sip
  // scheme logs that), is asked for its transport; another URI's destination is held as it
  // comes, once the text is written.
  CSipUri* own = korvane::SameType(typeid(*target), typeid(VRefObject<CSipUri>))
                     ? static_cast<CSipUri*>(target)
                     : nullptr;
  int transport = kTransportUdp;
  VRefPtr<IVSockAddr> destination;
  unsigned short port = 0;
  IVSockAddr* source = own ? own->DestinationSource(destination, &port, &transport) : nullptr;
  if (!source) target->get_Transport(&transport);

  MessageText text(buffer, PacketMemoryPool::kBufferSize);
  SipTextWriter& w = text.Writer();
  bool written = WriteRequest(w);
  buffer.Written(text.InArea() ? 0 : w.Touched());
  if (!written) {
    if (w.Failed()) K_LOG(ERR, "KorvaneApi: Out of memory!\n");
    return false;
  }
  if (own ? !source : !target->get_Destination(&destination) || destination.IsNull()) {
    K_LOG(ERR, "KorvaneApi: No destination address!\n");
    return false;
  }
  CSipPacket* made =
      NewPacket(own ? CSipPacket::MakeWritten(text.Text(), w.Length(), source, port)
                    : CSipPacket::MakeWritten(text.Text(), w.Length(), destination.Get()));
  if (!made) return false;
  *packet = made;
  FillPacket(made, transport);
  // Any "comp" parameter of the next hop asks for compression.
  VRefPtr<ISipUriParamList> held;
  ISipUriParamList* params = own ? own->ParamList()
                                 : (target->get_SipUriParamList(&held) ? held.Get() : nullptr);
  if (params) {
    VRefPtr<ISipUriParam> comp;
    if (params->FindElement("comp", &comp)) made->CSipPacket::put_Compression(true);
  }
  return true;
}

__attribute__((hot)) bool CSipMessage::CreateResponsePacket(ISipPacket** packet) {
  ASSERT_RESPONSE();
  if (!EnsureOutArgValid(packet)) return false;
  PoolBuffer buffer;
  if (buffer.Refused()) {
    K_LOG(ERR, "KorvaneApi: Out of memory!\n");
    return false;
  }
  // The top Via: borrowed from the library's own list (which holds it for the whole
  // operation), else asked for.
  VRefPtr<ISipVia> held;
  ISipVia* via = nullptr;
  if (!m_pViaList.IsNull()) {
    const ISipViaList* list = m_pViaList.Get();
    if (korvane::SameType(typeid(*list), typeid(VRefObject<CSipViaList>))) {
      via = static_cast<const CSipViaList*>(list)->TopVia();
    } else if (m_pViaList->get_LastVia(&held)) {
      via = held.Get();
    }
  }
  int transport = kTransportUdp;
  bool bResult = via && via->get_SentTransport(&transport);
  if (!bResult) {
    K_ASSERT(bResult);
    return false;
  }
  MessageText text(buffer, PacketMemoryPool::kBufferSize);
  SipTextWriter& w = text.Writer();
  bool written = WriteResponse(w);
  buffer.Written(text.InArea() ? 0 : w.Touched());
  if (!written) {
    if (w.Failed()) K_LOG(ERR, "KorvaneApi: Out of memory!\n");
    return false;
  }
  // As for a request: the library's own Via hands over what its return address is copied
  // from, another Via's address is held as it comes.
  CSipVia* own = korvane::SameType(typeid(*via), typeid(VRefObject<CSipVia>))
                     ? static_cast<CSipVia*>(via)
                     : nullptr;
  VRefPtr<IVSockAddr> address;
  unsigned short port = 0;
  IVSockAddr* source = own ? own->ReturnSource(&port) : nullptr;
  if (own ? !source : !via->get_ReturnAddress(&address) || address.IsNull()) return false;
  CSipPacket* made =
      NewPacket(own ? CSipPacket::MakeWritten(text.Text(), w.Length(), source, port)
                    : CSipPacket::MakeWritten(text.Text(), w.Length(), address.Get()));
  if (!made) return false;
  *packet = made;
  FillPacket(made, transport);
  // (A list still as read holds at most an rport: it is not made for this.)
  VRefPtr<ISipParamList> heldParams;
  ISipParamList* params =
      own ? (own->ParamsPending() ? nullptr : own->ParamList())
          : (via->get_ParamList(&heldParams) ? heldParams.Get() : nullptr);
  if (params && HasSigcomp(params)) made->CSipPacket::put_Compression(true);
  return true;
}
