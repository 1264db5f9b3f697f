// Copy-on-write byte string of the IMS side: copies share one reference-counted buffer from
// the debug heap until one of them is written. Counts are plain integers, so a string and its
// copies belong to one thread at a time (hand text over, never share it across threads).
#ifndef QX_BASEAPI_VSTRING_H
#define QX_BASEAPI_VSTRING_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#include "BaseApi/VNew.h"

// Header of a string buffer; the characters follow it in the same heap block.
struct VStringData {
  int32_t nRefs;         // sharing strings; -1 for the static empty buffer, -2 for a fixed text
  int32_t nDataLength;   // text length without the terminating zero
  int32_t nAllocLength;  // capacity without the terminating zero

  char* data() { return reinterpret_cast<char*>(this + 1); }
};

// Counts of the buffers that are never counted, written or freed.
constexpr int32_t kVStringEmptyRefs = -1;
constexpr int32_t kVStringFixedRefs = -2;

// A text that lives as long as the process (a table's name), in the layout of a string
// buffer: strings share it without counting, so copies of it may sit on any thread, and copy
// it before any change. Built when compiled, from a literal of fewer than N bytes.
template <int N>
struct VFixedText {
  VStringData header;
  char text[N];

  template <int M>
  constexpr VFixedText(const char (&s)[M]) : header{kVStringFixedRefs, M - 1, M - 1}, text{} {
    static_assert(M <= N, "the text does not fit its room");
    for (int i = 0; i < M; ++i) text[i] = s[i];
  }
};

// The buffer every empty string points at.
struct alignas(8) VStringEmptyBuffer {
  VStringData header;
  char text[4];
};
extern VStringEmptyBuffer g_vstringEmpty;

class VString {
 public:
  VString() : m_pchData(g_vstringEmpty.text) {}
  VString(const VString& src);
  // Shares the fixed text: no buffer, no count.
  template <int N>
  explicit VString(VFixedText<N>& fixed) : m_pchData(fixed.text) {}
  // The same for a fixed text laid out at run time (its counts kVStringFixedRefs) in storage
  // its caller keeps for as long as this string and every copy of it live.
  explicit VString(VStringData* fixed) : m_pchData(fixed->data()) {}
  VString(char ch, int count);
  VString(const char* s);
  VString(const char* s, int n);
  VString(const char* begin, const char* end);
  VString(unsigned char* s);
  VString(int value, const char* fmt);
  VString(const wchar_t* ws);
  VString(const wchar_t* ws, int count);
  VString(wchar_t ch, int count);
  ~VString();

  VString& operator=(const VString& src);
  VString& operator=(const char* s);
  VString& operator=(unsigned char* s);
  VString& operator=(char ch);
  VString& operator=(wchar_t ch);
  // The fixed text in place of this string's text, shared as the constructor shares it.
  template <int N>
  VString& operator=(VFixedText<N>& fixed) {
    Drop();
    m_pchData = fixed.text;
    return *this;
  }
  VString& Clear();
  VString& Empty();

  VString& operator+=(const VString& s);
  VString& operator+=(char ch);
  VString& operator+=(const char* s);
  VString& Append(const char* s, unsigned n);

  friend VString operator+(const VString& a, const VString& b);
  friend VString operator+(const VString& a, char ch);
  friend VString operator+(char ch, const VString& a);
  friend VString operator+(const VString& a, const char* s);
  friend VString operator+(const char* s, const VString& a);

  int Compare(const char* s) const;
  int CompareNoCase(const char* s) const;
  bool Equals(const char* s) const;
  bool CompareIgnoreCase(const char* s);

  int Find(char ch) const;
  int Find(char ch, int start) const;
  int ReverseFind(char ch) const;
  int ReverseFind(char ch, int skip) const;
  int FindOneOf(const char* set) const;
  int Find(const char* s) const;
  int Find(const char* s, int start) const;
  VString FindPattern(const char* open, const char* close, unsigned from, int* closeAt) const;
  static int BSearch(const char** table, int count, const char* key, bool ignoreCase);

  VString Mid(int first) const;
  VString Mid(int first, int count) const;
  VString Left(int n) const;
  VString Right(int n) const;
  VString Substr(unsigned start, unsigned count);

  void MakeUpper();
  void MakeLower();
  void TrimLeft();
  void TrimRight();
  void TrimLeft(char ch);
  void TrimRight(char ch);
  void TrimLeft(const char* set);
  void TrimRight(const char* set);
  int Insert(int index, const char* s, int n);
  int Insert(const char* s, int n);
  int Insert(const char* s);
  int Replace(char from, char to);
  int Replace(const char* from, const char* to);
  int Remove(char ch);
  int Delete(int index, int count);
  void SetAt(int index, char ch);

  int GetLength() const { return GetStringData()->nDataLength; }
  bool IsEmpty() const { return GetLength() == 0; }
  bool IsDigit() const;
  char GetAt(int index) const { return m_pchData[index]; }
  char operator[](int index) const { return m_pchData[index]; }
  char operator[](unsigned index) const { return m_pchData[index]; }
  operator char const*() const { return m_pchData; }
  const char* GetConstData() const { return m_pchData; }
  char* GetData() const { return m_pchData; }
  int GetAllocLength() const { return GetStringData()->nAllocLength; }
  VStringData* GetStringData() const { return reinterpret_cast<VStringData*>(m_pchData) - 1; }
  int ToInt() const;

  // Null when the buffer cannot be had; the text is then kept.
  char* GetBuffer(int minLength);
  void ReleaseBuffer(int newLength);
  char* GetBufferSetLength(int n);
  void FreeExtra();

  // Returns the formatted text; it never changes the string it is called through.
  [[nodiscard]] static VString Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
  void FormatV(const char* fmt, va_list args) __attribute__((format(printf, 2, 0)));

  static wchar_t* AllocWideString(const char* s, int n);
  static void FreeWideString(wchar_t* p);

  // Replaces the text by n bytes from src (zero bytes included).
  bool AssignCopy(int n, const char* src);

 protected:
  void Init() { m_pchData = g_vstringEmpty.text; }
  bool AllocBuffer(int n);
  bool CopyBeforeWrite();
  bool AllocBeforeWrite(int n);
  bool AllocCopy(VString& dest, int n, int index, int extra) const;
  bool ConcatCopy(int lenA, const char* textA, int lenB, const char* textB);
  bool ConcatInPlace(int n, const char* s);
  void Release();
  static void Release(void* data);
  static void FreeData(void* data);
  static int SafeStrlen(const char* s);

 private:
  // Lets go of the buffer (the destructor's work); m_pchData is left for the caller to set.
  void Drop() {
    VStringData* d = GetStringData();
    if (d->nRefs > 1) {
      --d->nRefs;
    } else if (d->nRefs == 1) {
      V_FreeDbg(d, __FILE__, __LINE__);
    }
  }
  void NoteEmptyTextCopy(const char* operation) const;
  void AssignWide(const wchar_t* ws, int count);
  bool Owns(const char* p) const;

  char* m_pchData;
};

// Sharing a buffer costs one count increment; the static buffers are never counted.
inline VString::VString(const VString& src) {
  VStringData* d = src.GetStringData();
  if (d->nRefs < 0) {
    // A fixed text is shared; an empty string takes this library's own empty buffer.
    m_pchData = d->nRefs == kVStringFixedRefs ? src.m_pchData : g_vstringEmpty.text;
    return;
  }
  m_pchData = src.m_pchData;
  ++d->nRefs;
  if (d->nDataLength <= 0 || m_pchData[0] == 0) NoteEmptyTextCopy("VString");
}

// The last holder frees the block at once; the static buffers (negative counts) stay.
inline VString::~VString() { Drop(); }

bool operator==(const VString& a, const VString& b);
bool operator==(const VString& a, const char* b);
bool operator==(const char* a, const VString& b);
bool operator!=(const VString& a, const VString& b);
bool operator!=(const VString& a, const char* b);
bool operator!=(const char* a, const VString& b);
bool operator<(const VString& a, const VString& b);
bool operator<(const VString& a, const char* b);
bool operator<(const char* a, const VString& b);
bool operator>(const VString& a, const VString& b);
bool operator>(const VString& a, const char* b);
bool operator>(const char* a, const VString& b);
bool operator<=(const VString& a, const VString& b);
bool operator<=(const VString& a, const char* b);
bool operator<=(const char* a, const VString& b);
bool operator>=(const VString& a, const VString& b);
bool operator>=(const VString& a, const char* b);
bool operator>=(const char* a, const VString& b);

#endif
