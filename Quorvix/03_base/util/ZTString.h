// Text type of the peer runtime: a one-pointer value over a shared, counted, copy-on-write
// character store. One value is used by one thread at a time; values sharing a store may live
// on different threads (the count is atomic and a shared store is never written).
#pragma once

#include "ZTBuffer.h"
#include "ZTPlatform.h"
#include "ZTTypes.h"

// Header in front of the text, in the same heap block.
struct ZTStringData {
  zt_s32 m_ref;
  zt_u32 m_alloc_len;
  zt_u32 m_data_len;

  char* data() { return reinterpret_cast<char*>(this + 1); }
  zt_s32 getRef() const { return __atomic_load_n(&m_ref, __ATOMIC_ACQUIRE); }
  void incRef() { ZT_atomic_inc(&m_ref); }
  // True when this release took the last reference.
  bool decRef() { return ZT_atomic_dec(&m_ref) == 0; }
};

extern char g_null_string[1];

class ZTString {
 public:
  static const zt_u32 kWhole = 0xFFFFFFFFu;

  ZTString();
  ZTString(const ZTString& other);
  ZTString(const char* text, zt_u32 len = kWhole);  // NOLINT: texts convert implicitly
  explicit ZTString(char c);
  ~ZTString();

  const char* getString() const { return m_pchData; }
  zt_u32 getLength() const;
  void clear();

  bool assign(const ZTString& other);
  bool assign(const char* src, zt_u32 len = kWhole);
  bool assign(char c);
  bool format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

  ZTString& operator=(const ZTString& other);
  ZTString& operator=(const char* src);
  ZTString& operator=(char c);

  bool append(const ZTString& other);
  bool append(const char* src, zt_u32 len = kWhole);
  bool append(char c);

  ZTString& operator+=(const ZTString& other);
  ZTString& operator+=(const char* src);
  ZTString& operator+=(char c);

  ZTString mid(zt_u32 pos, zt_u32 len = kWhole) const;

  zt_s32 compare(const ZTString& other) const;
  zt_s32 compare(const char* s, zt_u32 len = kWhole) const;
  zt_s32 compare(char c) const;
  zt_s32 icompare(const ZTString& other) const;
  zt_s32 icompare(const char* s, zt_u32 len = kWhole) const;
  zt_s32 icompare(char c) const;

  zt_s32 find(const ZTString& pattern) const;
  zt_s32 find(const char* pattern, zt_u32 len = kWhole) const;
  zt_s32 find(char c) const;

  bool byte2hex(const unsigned char* src, zt_u32 len, bool upper);
  bool hex2byte(ZTBuffer* buffer) const;

 private:
  friend class ZTStringList;

  bool isEmptyStore() const { return m_pchData == g_null_string; }
  ZTStringData* getData() const { return reinterpret_cast<ZTStringData*>(m_pchData) - 1; }
  zt_u32 getAllocLength() const;
  bool needNewAlloc(zt_u32 len) const;
  // Makes room for a text of len characters, keeping the first keep characters; returns the
  // text to write to, or null (the string unchanged) when no store can be had.
  // Store to write a text of len characters into, the first keep characters already there.
  // A new store leaves the present one in old (still readable) until endWrite. Null when no
  // store can be had; the string is then unchanged.
  char* beginWrite(zt_u32 len, zt_u32 keep, bool forceNew, char*& old);
  void endWrite(char* dst, zt_u32 len, char* old);
  bool assignRaw(const char* src, zt_u32 len);
  bool appendRaw(const char* src, zt_u32 len);
  zt_s32 compareImpl(const char* s, zt_u32 len, bool ignoreCase) const;
  zt_s32 compareCharImpl(char c, bool ignoreCase) const;

  // A new store for a text of len characters (count 1, length 0), or null.
  static char* allocBuffer(zt_u32 len);
  // Drops one reference of a store; the last one frees it.
  static void sd_release(char* str_data);
  // A string that shares the store of text (one new reference).
  static ZTString share(char* text);

  // Adopts a text pointer together with the reference its holder had.
  void adopt(char* text);
  // Hands the store out with its reference; the string becomes empty.
  char* release();

  char* m_pchData;
};

ZTString operator+(const ZTString& a, const ZTString& b);
ZTString operator+(const ZTString& a, const char* b);
ZTString operator+(const ZTString& a, char b);
ZTString operator+(const char* a, const ZTString& b);
ZTString operator+(char a, const ZTString& b);

bool operator==(const ZTString& a, const ZTString& b);
bool operator==(const ZTString& a, const char* b);
bool operator==(const ZTString& a, char b);
bool operator==(const char* a, const ZTString& b);
bool operator==(char a, const ZTString& b);
bool operator!=(const ZTString& a, const ZTString& b);
bool operator!=(const ZTString& a, const char* b);
bool operator!=(const ZTString& a, char b);
bool operator!=(const char* a, const ZTString& b);
bool operator!=(char a, const ZTString& b);
