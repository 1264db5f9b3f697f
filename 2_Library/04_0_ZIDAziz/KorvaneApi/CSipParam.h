// One header parameter and the parameter name table ("boundary" .. "ttl", ignoring case).
// Made by IKorvaneFactory::CreateSipParam (the parser's get_SipParam among its callers); used
// on the thread that pumps the SIP stack (the statics from any thread).
#ifndef KORVANEAPI_CSIPPARAM_H
#define KORVANEAPI_CSIPPARAM_H

#include <stddef.h>

#include "BaseApi/VString.h"
#include "KorvaneApi/ISipParam.h"

namespace korvane {
class Cursor;
}

class CSipParam : public ISipParam {
 public:
  static constexpr int PARAM_SIZE = 20;
  // Parameter names by number, lower case.
  static const char* const m_Table[PARAM_SIZE];

  // True when name is a parameter of the table (ignoring case); number receives it or -1.
  static bool Search(const char* name, int* number);
  // The same for the length characters at name (no NUL needed behind them).
  static bool Search(const char* name, size_t length, int* number);
  // The same for a name read as an RFC 3261 token (the parser's): cheaper case folding.
  static int SearchToken(const char* name, size_t length);

  CSipParam() = default;
  ~CSipParam() override = default;

  int c_enum() const override;
  bool IsEqual(char const* name, char const* value) const override;
  bool IsEqualName(ISipParam* other) const override;
  bool IsEqualName(VString name) const override;
  // With a null buffer nothing is written and the length is returned.
  int Encode(char* buffer) const override;
  // The same at a cursor. Inline, in SipValueText.h.
  void WriteTo(korvane::Cursor& out) const;
  int Encode(VString& text) const override;
  bool GetTag(ISipTag** tag) const override;
  void SetName(int param) override;
  void SetName(VString name) override;
  VString GetName() const override;
  void SetValue(VString value) override;
  VString GetValue() const override;

  // Number and value as on a new object, for the parser to fill once more: it sets the name
  // next, into the name's own buffer when no one shares it (a shared one is let go here; a
  // table name is a fixed text, which has no count and stays).
  void Reset() {
    m_number = PARAM_UNKNOWN;
    m_value.Empty();
    if (m_name.GetStringData()->nRefs > 1) {
      m_name.Empty();
      m_nameNumber = PARAM_UNKNOWN;
    }
  }
  // What SetName(VString) sets for a token name the table's look-up (SearchToken) did not
  // find, without looking it up again: [begin, end) is copied.
  void SetOtherName(const char* begin, const char* end);
  // The table number whose fixed text the name holds (set by number), or -1.
  int NameNumber() const { return m_nameNumber; }
  // The name and value GetName and GetValue copy, for comparisons without the copies.
  const VString& NameText() const { return m_name; }
  const VString& ValueText() const { return m_value; }
  // What IsEqualName(VString(name)) answers, without making the string.
  bool HasName(const char* name) const { return m_name.Compare(name) == 0; }

 private:
  int m_number = PARAM_UNKNOWN;
  // What NameNumber answers: SetName(int) leaves a name that holds its text already.
  int m_nameNumber = PARAM_UNKNOWN;
  VString m_name;
  // Empty: written without "=". A quoted value keeps its quotes (but for boundary).
  VString m_value;
};

#endif
