// The scheme of a URI and the scheme table ("http" .. "tel", ignoring case). Made by
// IKorvaneFactory::CreateUriScheme, or directly by CSipParseUtil::ParseUriScheme; used on the
// thread that pumps the SIP stack (the statics from any thread).
#ifndef KORVANEAPI_CURISCHEME_H
#define KORVANEAPI_CURISCHEME_H

#include "BaseApi/VString.h"
#include "KorvaneApi/IUriScheme.h"

namespace korvane {
class Cursor;
}

class CUriScheme : public IUriScheme {
 public:
  static constexpr int SCHEME_SIZE = 7;
  // Scheme names by number, in the order of a binary search.
  static const char* const m_Table[SCHEME_SIZE];

  // True when name is a scheme of the table (ignoring case); number receives it or -1.
  static bool Search(const char* name, int* number);

  CUriScheme() = default;
  ~CUriScheme() override = default;

  char const* c_str() override;
  int c_enum() override;
  void MD5Update(IVMD5* md5) override;
  bool IsEqual(IUriScheme* other) override;
  void put_Name(const char* name) override;
  void put_Name(int scheme) override;
  // What c_str() gives, at a cursor: a name of the table by the table's length. Inline, in
  // SipValueText.h.
  void WriteTo(korvane::Cursor& out) const;

 private:
  // A new scheme is sip.
  int m_nScheme = SIP;
  // The table's spelling of a known scheme (no copy is made), else null and m_strScheme.
  char const* m_tableName = m_Table[SIP];
  VString m_strScheme;
};

#endif
