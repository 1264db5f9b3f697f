// The scheme of an authentication header: "Basic" or "Digest" (looked up ignoring case), or
// another word kept as text. Made by IKorvaneFactory::CreateSipAuthScheme; used on the thread
// that pumps the SIP stack.
#ifndef KORVANEAPI_CSIPAUTHSCHEME_H
#define KORVANEAPI_CSIPAUTHSCHEME_H

#include <stddef.h>

#include "BaseApi/VString.h"
#include "KorvaneApi/ISipAuthScheme.h"

class CSipAuthScheme : public ISipAuthScheme {
 public:
  static constexpr int SCHEME_SIZE = 2;
  static const char* const m_Table[SCHEME_SIZE];

  CSipAuthScheme() = default;
  ~CSipAuthScheme() override = default;

  char const* c_str() override;
  int c_enum() override;
  void put_Name(char const* name) override;
  void put_Name(int scheme) override;

  // The table number of the name [name, name + length) in any letter case, or -1.
  static int Number(const char* name, size_t length);

  // The name as c_str gives it (it never holds a NUL: made from a C string or the table).
  const VString& Name() const { return m_name; }

 private:
  int m_number = SCHEME_UNKNOWN;
  VString m_name;
};

#endif
