// The token value and the token table (letter case significant). Made by IKorvaneFactory::
// CreateSipToken or ISipToken::CreateInstance; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_CSIPTOKEN_H
#define KORVANEAPI_CSIPTOKEN_H

#include <stddef.h>

#include "BaseApi/VString.h"
#include "KorvaneApi/ISipToken.h"

namespace korvane {
class Cursor;
}

class CSipToken : public ISipToken {
 public:
  static constexpr int TOKEN_SIZE = 22;
  // Token texts by token number.
  static const char* const m_Table[TOKEN_SIZE];

  // True when text is a token of the table (exact); number receives it or -1.
  static bool Search(char const* text, int* number);
  // The same for the length characters at text (no NUL needed behind them).
  static bool Search(char const* text, size_t length, int* number);

  CSipToken() = default;
  ~CSipToken() override = default;

  char const* c_str() override;
  int c_enum() override;
  bool IsEqual(ISipToken::Token token) override;
  int Encode(char* buffer) override;
  // What Encode writes, at a cursor: a name of the table by the table's length. Inline, in
  // SipValueText.h.
  void WriteTo(korvane::Cursor& out) const;
  bool Parse(ISipParser* parser) override;
  void put_Name(VString name) override;
  void put_Name(ISipToken::Token token) override;

 private:
  int m_number = TOKEN_UNKNOWN;
  // The table's spelling of a known token (no copy is made), else null and the text in m_name.
  char const* m_tableName = nullptr;
  VString m_name;
};

#endif
