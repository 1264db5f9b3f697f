#include "BaseApi/VString.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVLogger.h"
#include "BaseApi/VAssert.h"
#include "BaseApi/VLog.h"
#include "BaseApi/VNew.h"
#include "QH_Memory.h"
#include "QH_System.h"
#include "QH_Text.h"

// The string's lines: module "BaseApi", category 1, every filter bit.
#define VSTR_LOG(call, ...) V_LOG(call, "BaseApi", 1, 0xFFFFFFFFu, __VA_ARGS__)

namespace {

const char kCodePage[] = "windows-949";


// Largest text a buffer may hold: its capacity plus the 16 bytes of counts and terminator
// must stay within a signed 32-bit size.
constexpr int64_t kMaxBlock = INT32_MAX;

// Others hold the buffer too (a count above 1, or a fixed text): it is copied before a change.
inline bool Shared(const VStringData* d) { return d->nRefs > 1 || d->nRefs == kVStringFixedRefs; }

// Capacity class of a text of n bytes (n > 0); -1 when the rounded block would not fit.
inline int32_t CapacityFor(int32_t n) {
  int64_t cap;
  if (n <= 127) {
    // 16, 32, 64 or 128: the power of two above n, at least 16.
    uint32_t above = 1u << (32 - __builtin_clz(static_cast<uint32_t>(n)));
    cap = above < 16u ? 16 : above;
  } else if (n <= 511) {
    cap = (static_cast<int64_t>(n) / 64 + 1) * 64;
  } else {
    cap = ((static_cast<int64_t>(n) + 7) & ~static_cast<int64_t>(7)) + 8;
  }
  if (cap + 16 > kMaxBlock) return -1;
  return static_cast<int32_t>(cap);
}

bool IsWhite(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// strcasecmp of the POSIX locale: ASCII letters only, whatever the process locale is.
int AsciiCaseCompare(const char* a, const char* b) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
  for (;; ++p, ++q) {
    int x = static_cast<unsigned char>(AsciiLower(static_cast<char>(*p)));
    int y = static_cast<unsigned char>(AsciiLower(static_cast<char>(*q)));
    if (x != y || x == 0) return x - y;
  }
}

// Sum of two lengths, or -1 when it leaves the signed 32-bit range.
int32_t AddLength(int64_t a, int64_t b) {
  int64_t sum = a + b;
  return (sum < 0 || sum > INT32_MAX) ? -1 : static_cast<int32_t>(sum);
}

// Decimal number of a format field, saturated so that huge widths cannot wrap.
int ParseNumber(const char*& p) {
  int64_t v = 0;
  while (*p >= '0' && *p <= '9') {
    if (v < INT32_MAX) v = v * 10 + (*p - '0');
    ++p;
  }
  return v > INT32_MAX ? INT32_MAX : static_cast<int>(v);
}

// The platform converts UTF-16; wchar_t is 32 bits on this host, so wide text is re-encoded
// on the way in and out (code points beyond 16 bits as surrogate pairs).
constexpr int kMaxWideCount = INT32_MAX / 8 - 1;

// UTF-16 copy of count wide characters with a terminator, from the debug heap; null on failure.
uint16_t* ToUtf16(const wchar_t* ws, int count, int32_t* units) {
  if (count < 0 || count > kMaxWideCount) return nullptr;
  size_t bytes = (static_cast<size_t>(count) * 2 + 1) * sizeof(uint16_t);
  uint16_t* out = static_cast<uint16_t*>(V_AllocDbg(static_cast<unsigned>(bytes), __FILE__, __LINE__));
  if (!out) return nullptr;
  int32_t n = 0;
  for (int i = 0; i < count; ++i) {
    uint32_t c = static_cast<uint32_t>(ws[i]);
    if (c > 0xFFFF && c <= 0x10FFFF) {
      c -= 0x10000;
      out[n++] = static_cast<uint16_t>(0xD800 + (c >> 10));
      out[n++] = static_cast<uint16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out[n++] = static_cast<uint16_t>(c > 0xFFFF ? 0xFFFD : c);
    }
  }
  out[n] = 0;
  *units = n;
  return out;
}

void FreeUtf16(uint16_t* p) {
  QH_SetFileLine(__FILE__, __LINE__);
  V_Free(p);
}

// Decodes units UTF-16 units into out (room for units wide characters); a lone surrogate is
// kept as it is.
void FromUtf16(const uint16_t* in, int32_t units, wchar_t* out) {
  int32_t n = 0;
  for (int32_t i = 0; i < units; ++i) {
    uint32_t c = in[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units && in[i + 1] >= 0xDC00 && in[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    }
    out[n++] = static_cast<wchar_t>(c);
  }
}

void FormatInto(VString& s, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void FormatInto(VString& s, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  s.FormatV(fmt, args);
  va_end(args);
}

// The whole room of a buffer zeroed, its terminator included: what a caller that writes into
// the room (GetBuffer, the converters) may rely on beyond the text it wrote.
void ZeroText(VStringData* d) {
  if (d->nAllocLength > 0) memset(d->data(), 0, static_cast<size_t>(d->nAllocLength) + 1);
}

// A new buffer for a text of n bytes (0 < n < INT_MAX), counted once, its text left for the
// caller to fill (most copy into it at once); only the terminators are set. Callers that hand
// the room out zero it (ZeroText). Null, after the failure line, when there is no block.
inline char* NewText(int n) {
  int32_t cap = CapacityFor(n);
  void* block = cap < 0 ? nullptr : V_AllocDbg(static_cast<unsigned>(cap) + 16, __FILE__, __LINE__);
  if (!block) {
    VSTR_LOG(ERR, "V_NEW fail..");
    return nullptr;
  }
  VStringData* d = static_cast<VStringData*>(block);
  d->nRefs = 1;
  d->nDataLength = n;
  d->nAllocLength = cap;
  char* text = d->data();
  text[n] = 0;
  text[cap] = 0;
  return text;
}

// memcpy for the short texts most strings hold, without the call: two overlapping loads and
// stores that stay within the n bytes of each side.
inline void CopyText(char* to, const char* from, size_t n) {
  if (n > 16 && n <= 32) {
    char a[16], b[16];
    memcpy(a, from, 16);
    memcpy(b, from + n - 16, 16);
    memcpy(to, a, 16);
    memcpy(to + n - 16, b, 16);
  } else if (n >= 8 && n <= 16) {
    uint64_t a, b;
    memcpy(&a, from, 8);
    memcpy(&b, from + n - 8, 8);
    memcpy(to, &a, 8);
    memcpy(to + n - 8, &b, 8);
  } else if (n >= 4 && n < 8) {
    uint32_t a, b;
    memcpy(&a, from, 4);
    memcpy(&b, from + n - 4, 4);
    memcpy(to, &a, 4);
    memcpy(to + n - 4, &b, 4);
  } else if (n > 0 && n < 4) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  } else {
    memcpy(to, from, n);
  }
}

}  // namespace

// Never counted, never freed, never written.
VStringEmptyBuffer g_vstringEmpty = {{kVStringEmptyRefs, 0, 0}, {0, 0, 0, 0}};

// ---- internal buffer handling ----

bool VString::AllocBuffer(int n) {
  if (n < 0) {
    V_ASSERT_EXP(n >= 0, "nLen >= 0");
    return false;
  }
  if (n == INT_MAX) {
    V_AssertLine("nLen <= 2147483647 - 1", __FILE__, __LINE__);
    return false;
  }
  if (n == 0) {
    Init();
    return true;
  }
  char* text = NewText(n);
  if (!text) return false;
  m_pchData = text;
  return true;
}

void VString::Release() {
  Release(GetStringData());
  Init();
}

void VString::Release(void* data) {
  VStringData* d = static_cast<VStringData*>(data);
  if (d->nRefs < 0) return;  // the static buffers
  V_ASSERT_EXP(d->nRefs != 0, "pData->nRefs != 0");
  if (--d->nRefs <= 0) FreeData(d);
}

void VString::FreeData(void* data) {
  VStringData* d = static_cast<VStringData*>(data);
  if (d->nAllocLength == 0) return;
  V_FreeDbg(d, __FILE__, __LINE__);
}

int VString::SafeStrlen(const char* s) { return s ? static_cast<int>(strlen(s)) : 0; }

bool VString::CopyBeforeWrite() {
  VStringData* old = GetStringData();
  if (!Shared(old)) return true;
  Release();
  if (!AllocBuffer(old->nDataLength)) return false;
  if (old->nDataLength > 0) memcpy(m_pchData, old->data(), static_cast<size_t>(old->nDataLength) + 1);
  V_ASSERT_EXP(GetStringData()->nRefs <= 1, "pData->nRefs <= 1");
  return true;
}

bool VString::AllocBeforeWrite(int n) {
  VStringData* d = GetStringData();
  if (Shared(d) || d->nAllocLength < n) {
    Release();
    return AllocBuffer(n);
  }
  return true;
}

bool VString::AssignCopy(int n, const char* src) {
  if (!src) {
    VSTR_LOG(ERR, "VString::AssignCopy(), lpszSrcData == NULL");
    return false;
  }
  if (n < 0 || !AllocBeforeWrite(n)) {
    // Strings carry passwords and keys: the failure line names the size, never the bytes.
    VSTR_LOG(ERR, "VString::AssignCopy(). Memory alloc failed. nSrcLen=%d, lpszSrcData=<%d bytes>",
             n, n < 0 ? 0 : n);
    return false;
  }
  VStringData* d = GetStringData();
  if (d->nRefs == -1) return true;  // n is 0 and the static buffer already reads as empty
  memmove(m_pchData, src, static_cast<size_t>(n));
  m_pchData[n] = 0;
  d->nDataLength = n;
  if (n > 0 && m_pchData[0] == 0) {
    VSTR_LOG(ERR, "m_pchData[0] == 0 !!!");
    VSTR_LOG(DBG, "m_pchData: %s(len: %d), lpszSrcData: %s(len:%d)", m_pchData,
             static_cast<int>(strlen(m_pchData)), src, n);
  }
  return true;
}

bool VString::AllocCopy(VString& dest, int n, int index, int extra) const {
  int32_t total = AddLength(n, extra);
  if (total < 0) {
    VSTR_LOG(ERR, "V_NEW fail..");
    return false;
  }
  if (total == 0) {
    dest.Init();
    return true;
  }
  if (!dest.AllocBuffer(total)) return false;
  if (n > 0) memcpy(dest.m_pchData, m_pchData + index, static_cast<size_t>(n));
  return true;
}

bool VString::ConcatCopy(int lenA, const char* textA, int lenB, const char* textB) {
  if (!textA || !textB) return false;
  if (lenA == 0 && lenB == 0) return true;
  int32_t total = AddLength(lenA, lenB);
  if (total < 0 || lenA < 0 || lenB < 0) {
    VSTR_LOG(ERR, "V_NEW fail..");
    return false;
  }
  VString fresh;
  if (!fresh.AllocBuffer(total)) return false;
  if (lenA > 0) memcpy(fresh.m_pchData, textA, static_cast<size_t>(lenA));
  if (lenB > 0) memcpy(fresh.m_pchData + lenA, textB, static_cast<size_t>(lenB));
  // The old buffer is the caller's to release; the texts may live in it.
  m_pchData = fresh.m_pchData;
  fresh.Init();
  return true;
}

bool VString::ConcatInPlace(int n, const char* s) {
  if (n <= 0 || !s) return true;
  VStringData* d = GetStringData();
  int32_t total = AddLength(d->nDataLength, n);
  if (total < 0) {
    VSTR_LOG(ERR, "V_NEW fail..");
    return false;
  }
  if (!Shared(d) && d->nAllocLength >= total) {
    memmove(m_pchData + d->nDataLength, s, static_cast<size_t>(n));
    d->nDataLength = total;
    m_pchData[total] = 0;
    return true;
  }
  if (!ConcatCopy(d->nDataLength, m_pchData, n, s)) return false;
  Release(d);  // after the copy, so appending a string to itself is safe
  return true;
}

bool VString::Owns(const char* p) const {
  const char* begin = m_pchData;
  const char* end = m_pchData + GetStringData()->nAllocLength + 4;
  return p && !(p < begin) && p < end;
}

// Logged under the copying operation's name, which the macro cannot know from here. A debug
// line: the copy is made as usual, and normal paths (a challenged call) copy cleared strings.
void VString::NoteEmptyTextCopy(const char* operation) const {
  IVLogger* logger = IBaseApi::GetBaseFactory()->GetLogger();
  logger->SetDbgInfo("BaseApi", operation, __FILE__, __LINE__);
  logger->DBG(1, 0xFFFFFFFFu, "%p, (lenData <= 0) || (m_pchData[0] == 0)", static_cast<const void*>(this));
}

// ---- construction ----

VString::VString(char ch, int count) {
  Init();
  if (count <= 0 || !AllocBuffer(count)) return;
  memset(m_pchData, static_cast<unsigned char>(ch), static_cast<size_t>(count));
}

VString::VString(const char* s) {
  Init();
  int n = SafeStrlen(s);
  if (n == 0) return;
  if (!AllocBuffer(n)) {
    VSTR_LOG(ERR, "AllocBuffer() is fail !!!");
    return;
  }
  memcpy(m_pchData, s, static_cast<size_t>(n));
}

// Hot: every packet written copies its next hop's name with it.
__attribute__((hot)) VString::VString(const char* s, int n) {
  Init();
  if (!s || n == 0) return;
  if (!AllocBuffer(n)) return;
  CopyText(m_pchData, s, static_cast<size_t>(n));
}

VString::VString(const char* begin, const char* end) {
  Init();
  if (!begin || !end || end <= begin) return;
  ptrdiff_t n = end - begin;
  if (n >= INT_MAX) {
    VSTR_LOG(ERR, "V_NEW fail..");
    return;
  }
  // 0 < n < INT_MAX: the buffer at once, without AllocBuffer's checks of the size.
  char* text = NewText(static_cast<int>(n));
  if (!text) return;
  m_pchData = text;
  CopyText(text, begin, static_cast<size_t>(n));
}

VString::VString(unsigned char* s) {
  Init();
  *this = reinterpret_cast<const char*>(s);
}

VString::VString(int value, const char* fmt) {
  Init();
  if (fmt) FormatInto(*this, fmt, value);
}

VString::VString(const wchar_t* ws) {
  Init();
  if (ws) AssignWide(ws, static_cast<int>(wcslen(ws)));
}

VString::VString(const wchar_t* ws, int count) {
  Init();
  if (ws && count > 0) AssignWide(ws, count);
}

VString::VString(wchar_t ch, int count) {
  Init();
  if (count <= 0) return;
  if (static_cast<int64_t>(count) + 1 > kMaxBlock / static_cast<int64_t>(sizeof(wchar_t))) {
    VSTR_LOG(ERR, "V_NEW fail..");
    return;
  }
  size_t bytes = (static_cast<size_t>(count) + 1) * sizeof(wchar_t);
  wchar_t* tmp = static_cast<wchar_t*>(V_AllocDbg(static_cast<unsigned>(bytes), __FILE__, __LINE__));
  if (!tmp) {
    VSTR_LOG(ERR, "V_NEW fail..");
    return;
  }
  for (int i = 0; i < count; ++i) tmp[i] = ch;
  tmp[count] = 0;  // the converter reads the terminator too
  AssignWide(tmp, count);
  QH_SetFileLine(__FILE__, __LINE__);
  V_Free(tmp);
}

// The string is empty on entry.
void VString::AssignWide(const wchar_t* ws, int count) {
  int32_t units = 0;
  uint16_t* text = ToUtf16(ws, count, &units);
  if (!text) {
    VSTR_LOG(ERR, "V_NEW fail..");
    return;
  }
  int n = QH_ExtGetLocalSize(text, units, kCodePage);
  if (n > 0 && AllocBuffer(n)) {
    ZeroText(GetStringData());
    if (QH_ExtUnicodeToLocal(text, units, m_pchData, n, kCodePage) != 0) {
      GetStringData()->nDataLength = static_cast<int32_t>(strlen(m_pchData));
    }
  }
  FreeUtf16(text);
}

// ---- assignment ----

VString& VString::operator=(const VString& src) {
  if (m_pchData == src.m_pchData) return *this;
  VStringData* mine = GetStringData();
  VStringData* theirs = src.GetStringData();
  if (theirs->nRefs == kVStringFixedRefs) {
    Release();
    m_pchData = src.m_pchData;
    return *this;
  }
  if (mine->nRefs < 0 || theirs->nRefs < 0) {
    AssignCopy(theirs->nDataLength, src.m_pchData);
    return *this;
  }
  Release();
  m_pchData = src.m_pchData;
  ++theirs->nRefs;
  if (theirs->nDataLength <= 0 || m_pchData[0] == 0) NoteEmptyTextCopy("operator=");
  return *this;
}

VString& VString::operator=(const char* s) {
  if (!s) {
    VSTR_LOG(DBG, "lpsz == NULL");
    return *this;
  }
  AssignCopy(SafeStrlen(s), s);
  return *this;
}

VString& VString::operator=(unsigned char* s) { return *this = reinterpret_cast<const char*>(s); }

VString& VString::operator=(char ch) {
  AssignCopy(1, &ch);
  return *this;
}

VString& VString::operator=(wchar_t ch) {
  int32_t units = 0;
  uint16_t* text = ToUtf16(&ch, 1, &units);
  if (!text) return *this;
  char local[4] = {0, 0, 0, 0};
  int n = QH_ExtGetLocalSize(text, units, kCodePage);
  bool ok = n > 0 && n <= 3 && QH_ExtUnicodeToLocal(text, units, local, n, kCodePage) == 0;
  FreeUtf16(text);
  if (ok) AssignCopy(n, local);
  return *this;
}

VString& VString::Clear() {
  if (GetStringData()->nRefs == kVStringEmptyRefs) return *this;  // nothing to change
  return *this = "";
}

VString& VString::Empty() {
  if (GetLength() != 0) Release();
  return *this;
}

// ---- concatenation ----

VString& VString::operator+=(const VString& s) {
  ConcatInPlace(s.GetLength(), s.m_pchData);
  return *this;
}

VString& VString::operator+=(char ch) {
  ConcatInPlace(1, &ch);
  return *this;
}

VString& VString::operator+=(const char* s) {
  if (s) ConcatInPlace(SafeStrlen(s), s);
  return *this;
}

VString& VString::Append(const char* s, unsigned n) {
  if (!s) return *this;
  if (n == 0xFFFFFFFFu) n = static_cast<unsigned>(SafeStrlen(s));
  if (n > static_cast<unsigned>(INT_MAX)) return *this;
  Insert(GetLength(), s, static_cast<int>(n));
  return *this;
}

VString operator+(const VString& a, const VString& b) {
  VString r;
  r.ConcatCopy(a.GetLength(), a.m_pchData, b.GetLength(), b.m_pchData);
  return r;
}

VString operator+(const VString& a, char ch) {
  VString r;
  r.ConcatCopy(a.GetLength(), a.m_pchData, 1, &ch);
  return r;
}

VString operator+(char ch, const VString& a) {
  VString r;
  r.ConcatCopy(1, &ch, a.GetLength(), a.m_pchData);
  return r;
}

VString operator+(const VString& a, const char* s) {
  if (!s) return a;
  VString r;
  r.ConcatCopy(a.GetLength(), a.m_pchData, VString::SafeStrlen(s), s);
  return r;
}

VString operator+(const char* s, const VString& a) {
  if (!s) return a;
  VString r;
  r.ConcatCopy(VString::SafeStrlen(s), s, a.GetLength(), a.m_pchData);
  return r;
}

// ---- comparison ----

int VString::Compare(const char* s) const {
  if (!s) return m_pchData[0] == 0 ? 0 : -1;
  return strcmp(m_pchData, s);
}

int VString::CompareNoCase(const char* s) const {
  if (!s) return m_pchData[0] == 0 ? 0 : -1;
  return AsciiCaseCompare(m_pchData, s);
}

bool VString::Equals(const char* s) const { return Compare(s) == 0; }

bool VString::CompareIgnoreCase(const char* s) { return CompareNoCase(s) == 0; }

bool operator==(const VString& a, const VString& b) { return a.Compare(b) == 0; }
bool operator==(const VString& a, const char* b) { return a.Compare(b) == 0; }
bool operator==(const char* a, const VString& b) { return b.Compare(a) == 0; }
bool operator!=(const VString& a, const VString& b) { return a.Compare(b) != 0; }
bool operator!=(const VString& a, const char* b) { return a.Compare(b) != 0; }
bool operator!=(const char* a, const VString& b) { return b.Compare(a) != 0; }
bool operator<(const VString& a, const VString& b) { return a.Compare(b) < 0; }
bool operator<(const VString& a, const char* b) { return a.Compare(b) < 0; }
bool operator<(const char* a, const VString& b) { return b.Compare(a) > 0; }
bool operator>(const VString& a, const VString& b) { return a.Compare(b) > 0; }
bool operator>(const VString& a, const char* b) { return a.Compare(b) > 0; }
bool operator>(const char* a, const VString& b) { return b.Compare(a) < 0; }
bool operator<=(const VString& a, const VString& b) { return a.Compare(b) <= 0; }
bool operator<=(const VString& a, const char* b) { return a.Compare(b) <= 0; }
bool operator<=(const char* a, const VString& b) { return b.Compare(a) >= 0; }
bool operator>=(const VString& a, const VString& b) { return a.Compare(b) >= 0; }
bool operator>=(const VString& a, const char* b) { return a.Compare(b) >= 0; }
bool operator>=(const char* a, const VString& b) { return b.Compare(a) <= 0; }

// ---- search ----

int VString::Find(char ch) const { return Find(ch, 0); }

int VString::Find(char ch, int start) const {
  if (start < 0) {
    V_AssertLine("nStart >= 0", __FILE__, __LINE__);
    return -1;
  }
  if (start >= GetLength()) return -1;
  const char* p = strchr(m_pchData + start, ch);
  return p ? static_cast<int>(p - m_pchData) : -1;
}

int VString::ReverseFind(char ch) const {
  const char* p = strrchr(m_pchData, ch);
  return p ? static_cast<int>(p - m_pchData) : -1;
}

int VString::ReverseFind(char ch, int skip) const {
  int len = GetLength();
  if (skip < 1 || skip > len) return -1;
  for (int i = len - skip - 1; i >= 0; --i) {
    if (m_pchData[i] == ch) return i;
  }
  return -1;
}

int VString::FindOneOf(const char* set) const {
  if (!set) return -1;
  const char* p = strpbrk(m_pchData, set);
  return p ? static_cast<int>(p - m_pchData) : -1;
}

int VString::Find(const char* s) const { return Find(s, 0); }

int VString::Find(const char* s, int start) const {
  if (!s || start > GetLength()) return -1;
  if (start < 0) {
    V_AssertLine("nStart >= 0", __FILE__, __LINE__);
    return -1;
  }
  const char* p = strstr(m_pchData + start, s);
  return p ? static_cast<int>(p - m_pchData) : -1;
}

VString VString::FindPattern(const char* open, const char* close, unsigned from, int* closeAt) const {
  if (!open || !close || from > static_cast<unsigned>(INT_MAX)) return VString();
  int at = Find(open, static_cast<int>(from));
  if (at < 0) return VString();
  int textStart = at + SafeStrlen(open);
  int end = Find(close, textStart);
  if (end < 0) return VString();
  if (closeAt) *closeAt = end;
  return Mid(textStart, end - textStart);
}

int VString::BSearch(const char** table, int count, const char* key, bool ignoreCase) {
  if (count <= 0 || !table || !key) return -1;
  int low = 0;
  int high = count - 1;
  while (low <= high) {
    int mid = low + (high - low + 1) / 2;
    int c = ignoreCase ? AsciiCaseCompare(key, table[mid]) : strcmp(key, table[mid]);
    if (c == 0) return mid;
    if (c < 0) {
      high = mid - 1;
    } else {
      low = mid + 1;
    }
  }
  return -1;
}

// ---- extraction ----

VString VString::Mid(int first) const {
  if (first < 0) first = 0;
  return Mid(first, GetLength() - first);
}

VString VString::Mid(int first, int count) const {
  int len = GetLength();
  if (first < 0) first = 0;
  if (count < 0) count = 0;
  if (first > len) return VString();
  if (count > len - first) count = len - first;
  if (first == 0 && count == len) return *this;
  VString dest;
  AllocCopy(dest, count, first, 0);
  return dest;
}

VString VString::Left(int n) const {
  if (n < 0) n = 0;
  if (n >= GetLength()) return *this;
  VString dest;
  AllocCopy(dest, n, 0, 0);
  return dest;
}

VString VString::Right(int n) const {
  int len = GetLength();
  if (n < 0) n = 0;
  if (n >= len) return *this;
  VString dest;
  AllocCopy(dest, n, len - n, 0);
  return dest;
}

VString VString::Substr(unsigned start, unsigned count) {
  if (count == 0xFFFFFFFFu) return Mid(static_cast<int>(start));
  return Mid(static_cast<int>(start), static_cast<int>(count));
}

// ---- modification ----

void VString::MakeUpper() {
  if (!CopyBeforeWrite() || IsEmpty()) return;
  QH_Strupr(m_pchData);
}

void VString::MakeLower() {
  if (!CopyBeforeWrite() || IsEmpty()) return;
  QH_Strlwr(m_pchData);
}

namespace {

// Cuts the trailing run of bytes matching trim from the text (up to its first zero byte).
template <class Pred>
void CutTrailing(VStringData* d, Pred trim) {
  char* text = d->data();
  char* last = nullptr;
  for (char* p = text; *p; ++p) {
    if (!trim(*p)) {
      last = nullptr;
    } else if (!last) {
      last = p;
    }
  }
  if (last) {
    *last = 0;
    d->nDataLength = static_cast<int32_t>(last - text);
  }
}

// Moves the text after its leading run of bytes matching trim down, with its terminator.
template <class Pred>
void CutLeading(VStringData* d, Pred trim) {
  char* text = d->data();
  char* first = text;
  while (*first && trim(*first)) ++first;
  if (first == text) return;
  int32_t left = d->nDataLength - static_cast<int32_t>(first - text);
  memmove(text, first, static_cast<size_t>(left) + 1);
  d->nDataLength = left;
}

}  // namespace

void VString::TrimRight() {
  if (CopyBeforeWrite()) CutTrailing(GetStringData(), IsWhite);
}

void VString::TrimLeft() {
  if (CopyBeforeWrite()) CutLeading(GetStringData(), IsWhite);
}

void VString::TrimRight(char ch) {
  if (CopyBeforeWrite()) CutTrailing(GetStringData(), [ch](char c) { return c == ch; });
}

void VString::TrimLeft(char ch) {
  if (CopyBeforeWrite()) CutLeading(GetStringData(), [ch](char c) { return c == ch; });
}

void VString::TrimRight(const char* set) {
  if (!set || !*set || !CopyBeforeWrite()) return;
  CutTrailing(GetStringData(), [set](char c) { return strchr(set, c) != nullptr; });
}

void VString::TrimLeft(const char* set) {
  if (!set || !*set || !CopyBeforeWrite()) return;
  CutLeading(GetStringData(), [set](char c) { return strchr(set, c) != nullptr; });
}

int VString::Insert(int index, const char* s, int n) {
  if (!s) return -1;
  if (n <= 0) return GetLength();
  if (Owns(s)) {
    VString source(s, n);  // the text is about to move under s
    if (source.GetLength() != n) return -1;
    return Insert(index, source.m_pchData, n);
  }
  if (!CopyBeforeWrite()) return -1;
  VStringData* d = GetStringData();
  int len = d->nDataLength;
  if (index < 0) index = 0;
  if (index > len) index = len;
  int32_t total = AddLength(len, n);
  if (total < 0) {
    VSTR_LOG(ERR, "V_NEW fail..");
    return -1;
  }
  if (d->nAllocLength < total) {
    if (!AllocBuffer(total)) return -1;
    ZeroText(GetStringData());
    memcpy(m_pchData, d->data(), static_cast<size_t>(len) + 1);
    Release(d);
    d = GetStringData();
  }
  memmove(m_pchData + index + n, m_pchData + index, static_cast<size_t>(len - index) + 1);
  memcpy(m_pchData + index, s, static_cast<size_t>(n));
  d->nDataLength = total;
  return total;
}

int VString::Insert(const char* s, int n) { return Insert(0, s, n); }

int VString::Insert(const char* s) {
  if (!s) return -1;
  return Insert(0, s, SafeStrlen(s));
}

int VString::Replace(char from, char to) {
  if (from == to) return 0;
  if (!CopyBeforeWrite()) return 0;
  int count = 0;
  int len = GetLength();
  for (int i = 0; i < len; ++i) {
    if (m_pchData[i] == from) {
      m_pchData[i] = to;
      ++count;
    }
  }
  return count;
}

int VString::Replace(const char* from, const char* to) {
  if (!from || !to || !*from) return 0;
  if (Owns(from) || Owns(to)) {
    VString f(from), t(to);  // the text is about to move under them
    return Replace(f.GetConstData(), t.GetConstData());
  }
  int lenFrom = SafeStrlen(from);
  int lenTo = SafeStrlen(to);

  // Count in every zero-terminated run of text up to the length.
  int64_t count = 0;
  {
    const char* p = m_pchData;
    const char* end = m_pchData + GetLength();
    while (p < end) {
      const char* hit;
      while ((hit = strstr(p, from)) != nullptr) {
        ++count;
        p = hit + lenFrom;
      }
      p += strlen(p) + 1;
    }
  }
  if (count == 0) return 0;

  int len = GetLength();
  int32_t newLen = AddLength(len, (static_cast<int64_t>(lenTo) - lenFrom) * count);
  if (newLen < 0) {
    VSTR_LOG(ERR, "V_NEW fail..");
    return 0;
  }
  // The buffer must hold the text both before and after, since a shrinking replacement
  // still works on the old length until its last match.
  int32_t room = newLen > len ? newLen : len;
  VStringData* d = GetStringData();
  if (Shared(d) || d->nAllocLength < room) {
    VStringData* old = d;
    if (!AllocBuffer(room)) return 0;
    ZeroText(GetStringData());
    memcpy(m_pchData, old->data(), static_cast<size_t>(len) + 1);
    Release(old);
    d = GetStringData();
    d->nDataLength = len;
  }

  int cur = len;
  char* p = m_pchData;
  while (p < m_pchData + cur) {
    char* hit;
    while ((hit = strstr(p, from)) != nullptr) {
      int tail = cur - static_cast<int>(hit - m_pchData) - lenFrom;
      memmove(hit + lenTo, hit + lenFrom, static_cast<size_t>(tail));
      memcpy(hit, to, static_cast<size_t>(lenTo));
      p = hit + lenTo;
      p[tail] = 0;
      cur += lenTo - lenFrom;
    }
    p += strlen(p) + 1;
  }
  d->nDataLength = cur;
  m_pchData[cur] = 0;
  return static_cast<int>(count);
}

int VString::Remove(char ch) {
  if (!CopyBeforeWrite()) return 0;
  VStringData* d = GetStringData();
  int len = d->nDataLength;
  int out = 0;
  for (int i = 0; i < len; ++i) {
    if (m_pchData[i] != ch) m_pchData[out++] = m_pchData[i];
  }
  int removed = len - out;
  if (removed > 0) {
    m_pchData[out] = 0;
    d->nDataLength = out;
  }
  return removed;
}

int VString::Delete(int index, int count) {
  if (index < 0) index = 0;
  int len = GetLength();
  if (count <= 0 || index >= len) return len;
  if (!CopyBeforeWrite()) return 0;
  if (count > len - index) count = len - index;  // never past the end
  memmove(m_pchData + index, m_pchData + index + count, static_cast<size_t>(len - index - count) + 1);
  GetStringData()->nDataLength = len - count;
  return len;
}

void VString::SetAt(int index, char ch) {
  if (index < 0) {
    V_AssertLine("nIndex >= 0", __FILE__, __LINE__);
    return;
  }
  if (index >= GetLength()) {
    V_AssertLine("nIndex < pData->nDataLength", __FILE__, __LINE__);
    return;
  }
  if (!CopyBeforeWrite()) return;
  m_pchData[index] = ch;
}

// ---- access ----

bool VString::IsDigit() const {
  for (const char* p = m_pchData; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  return true;
}

int VString::ToInt() const { return atoi(m_pchData); }

char* VString::GetBuffer(int minLength) {
  if (minLength < 0) {
    V_AssertLine("nMinBufLength >= 0", __FILE__, __LINE__);
    minLength = 0;
  }
  VStringData* d = GetStringData();
  if (Shared(d) || d->nAllocLength < minLength) {
    int len = d->nDataLength;
    if (!AllocBuffer(minLength > len ? minLength : len)) return nullptr;
    if (GetStringData() != &g_vstringEmpty.header) {
      ZeroText(GetStringData());
      memcpy(m_pchData, d->data(), static_cast<size_t>(len) + 1);
      GetStringData()->nDataLength = len;
    }
    Release(d);
  } else if (d->nRefs > 0) {
    // The room behind the text reads as zeros, as in a new buffer, whatever a longer text
    // left there: a caller may write fewer bytes than it asked for and measure them.
    memset(m_pchData + d->nDataLength, 0, static_cast<size_t>(d->nAllocLength - d->nDataLength) + 1);
  }
  return m_pchData;
}

void VString::ReleaseBuffer(int newLength) {
  if (!CopyBeforeWrite()) return;
  VStringData* d = GetStringData();
  if (newLength == -1) newLength = static_cast<int>(strlen(m_pchData));
  if (newLength > d->nAllocLength) {
    V_AssertLine("nNewLength <= pData->nAllocLength", __FILE__, __LINE__);
    newLength = d->nAllocLength;
  }
  if (newLength < 0) newLength = 0;
  if (d->nRefs == -1) return;  // the static empty buffer already holds length 0
  d->nDataLength = newLength;
  m_pchData[newLength] = 0;
}

char* VString::GetBufferSetLength(int n) {
  if (n < 0) {
    V_AssertLine("nNewLength >= 0", __FILE__, __LINE__);
    n = 0;
  }
  if (!GetBuffer(n)) return nullptr;
  VStringData* d = GetStringData();
  if (d->nRefs != -1) {
    d->nDataLength = n;
    m_pchData[n] = 0;
  }
  return m_pchData;
}

void VString::FreeExtra() {
  VStringData* old = GetStringData();
  if (old->nDataLength == old->nAllocLength) return;
  int len = old->nDataLength;
  if (!AllocBuffer(len)) return;
  if (len > 0) memcpy(m_pchData, old->data(), static_cast<size_t>(len) + 1);
  Release(old);
}

// ---- formatting ----

VString VString::Format(const char* fmt, ...) {
  VString s;
  va_list args;
  va_start(args, fmt);
  s.FormatV(fmt, args);
  va_end(args);
  return s;
}

void VString::FormatV(const char* fmt, va_list args) {
  if (!fmt) return;
  va_list scan;
  va_copy(scan, args);

  int64_t total = 0;
  const char* p = fmt;
  while (*p) {
    if (*p != '%') {
      ++total;
      ++p;
      continue;
    }
    ++p;
    if (*p == '%') {
      ++total;
      ++p;
      continue;
    }

    int width = 0;
    bool starWidth = false;
    for (; *p; ++p) {
      if (*p == '#') {
        total += 2;
      } else if (*p == '*') {
        width = va_arg(scan, int);
        starWidth = true;
      } else if (*p != '-' && *p != '+' && *p != '0' && *p != ' ') {
        break;
      }
    }
    if (!starWidth) width = ParseNumber(p);
    V_ASSERT_EXP(width >= 0, "nWidth >= 0");

    int precision = 0;
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        precision = va_arg(scan, int);
        ++p;
      } else {
        precision = ParseNumber(p);
      }
      V_ASSERT_EXP(precision >= 0, "nPrecision >= 0");
    }

    bool wide64 = false;
    bool isLong = false;
    if (strncmp(p, "I64", 3) == 0) {
      wide64 = true;
      p += 3;
    } else if (strncmp(p, "ll", 2) == 0) {
      wide64 = true;
      p += 2;
    } else if (*p == 'F' || *p == 'L' || *p == 'N') {
      ++p;
    } else if (*p == 'h') {
      ++p;  // a short travels as an int
    } else if (*p == 'l') {
      isLong = true;
      ++p;
    }

    int64_t item = 0;
    bool textItem = false;
    const char conv = *p;
    switch (conv) {
      case 'c':
      case 'C':
        item = 2;
        (void)va_arg(scan, int);
        textItem = true;
        break;
      case 's':
      case 'S':
        if (isLong || wide64) {
          V_AssertLine("FALSE", __FILE__, __LINE__);
          break;
        }
        {
          const char* arg = va_arg(scan, const char*);
          item = arg ? static_cast<int64_t>(strlen(arg)) : 6;
          if (item < 1) item = 1;
        }
        textItem = true;
        break;
      case 'd':
      case 'i':
      case 'o':
      case 'u':
      case 'x':
      case 'X':
        item = static_cast<int64_t>(width) + precision;
        if (item < 32) item = 32;
        if (wide64) {
          (void)va_arg(scan, long long);
        } else if (isLong) {
          (void)va_arg(scan, long);  // 32 bits on the target, 64 on this host
        } else {
          (void)va_arg(scan, int);
        }
        break;
      case 'e':
      case 'g':
      case 'G':
        item = static_cast<int64_t>(width) + precision;
        if (item < 128) item = 128;
        (void)va_arg(scan, double);
        break;
      case 'f': {
        double value = va_arg(scan, double);
        int64_t size = static_cast<int64_t>(precision < 0 ? 0 : precision) + 318;
        if (size < width) size = width;
        item = 0;
        if (size <= INT32_MAX - 6 && precision <= INT32_MAX - 6) {
          char* tmp = static_cast<char*>(QH_MemAllocD(static_cast<unsigned>(size), __FILE__, __LINE__));
          if (tmp) {
            // Bounded: the text never runs past the temporary buffer, and the length the
            // call reports stands for the whole text even if the buffer cut it.
            int n = snprintf(tmp, static_cast<size_t>(size), "%*.*f", width, precision + 6, value);
            item = n > 0 ? n : 0;
            QH_MemFreeD(tmp, __FILE__, __LINE__);
          }
        }
        break;
      }
      case 'p':
        item = static_cast<int64_t>(width) + precision;
        if (item < 32) item = 32;
        (void)va_arg(scan, void*);
        break;
      case 'n':
        item = 0;
        (void)va_arg(scan, void*);
        break;
      default:
        V_AssertLine("FALSE", __FILE__, __LINE__);
        break;
    }
    if (textItem) {
      if (precision != 0 && precision <= item) item = precision;
      if (item < width) item = width;
    }
    total += item;
    if (*p) ++p;  // a format ending in '%' stops here, never past its terminator
  }
  va_end(scan);

  int request = total > INT32_MAX ? INT32_MAX : static_cast<int>(total);
  char* buf = GetBuffer(request);
  if (!buf) return;
  VStringData* d = GetStringData();
  if (d->nAllocLength > 0) vsnprintf(buf, static_cast<size_t>(d->nAllocLength), fmt, args);
  ReleaseBuffer(-1);
}

// ---- wide characters ----

wchar_t* VString::AllocWideString(const char* s, int n) {
  int32_t units = QH_ExtGetUnicodeSize(s, n, kCodePage);
  if (units <= 0 || units > kMaxWideCount) return nullptr;
  size_t wideBytes = (static_cast<size_t>(units) + 1) * sizeof(wchar_t);
  size_t textBytes = (static_cast<size_t>(units) + 1) * sizeof(uint16_t);
  wchar_t* wide = static_cast<wchar_t*>(V_AllocDbg(static_cast<unsigned>(wideBytes), __FILE__, __LINE__));
  uint16_t* text = static_cast<uint16_t*>(V_AllocDbg(static_cast<unsigned>(textBytes), __FILE__, __LINE__));
  bool ok = wide && text;
  if (ok) {
    memset(wide, 0, wideBytes);
    memset(text, 0, textBytes);
    ok = QH_ExtLocalToUnicode(s, n, text, units, kCodePage) == 0;
  }
  if (ok) FromUtf16(text, units, wide);
  if (text) FreeUtf16(text);
  if (!ok) {
    FreeWideString(wide);
    return nullptr;
  }
  return wide;
}

void VString::FreeWideString(wchar_t* p) {
  if (!p) return;
  QH_SetFileLine(__FILE__, __LINE__);
  V_Free(p);
}
