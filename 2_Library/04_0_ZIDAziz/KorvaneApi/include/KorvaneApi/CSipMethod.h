// The method value and the method name table (letter case significant). Made by
// IKorvaneFactory::CreateSipMethod; the statics are read-only and callable from any thread.
#ifndef KORVANEAPI_CSIPMETHOD_H
#define KORVANEAPI_CSIPMETHOD_H

#include "BaseApi/VString.h"
#include "KorvaneApi/ISipMethod.h"

class CSipMethod : public ISipMethod {
 public:
  static constexpr int METHOD_SIZE = 16;
  // Method names by method number.
  static const char* const m_Table[METHOD_SIZE];

  // The name of a method number; null (after an assertion) outside 0..15.
  static char const* c_str(int nMethod);
  // True when text is a method of the table (exact); number receives it or -1.
  static bool Search(char const* text, int* number);

  CSipMethod() = default;
  ~CSipMethod() override = default;

  char const* c_str() override;
  int c_enum() override;
  void MD5Update(IVMD5* md5) override;
  bool IsEqual(ISipMethod* other) override;
  void put_Name(char const* name) override;
  void put_Name(int method) override;
  // put_Name for a name [begin, end) known to be none of the table's: taken as it stands,
  // without a search.
  void SetExtensionName(const char* begin, const char* end);

 private:
  int m_number = METHOD_UNKNOWN;
  // The table's spelling of a known method (no copy is made), else null and the text in m_name.
  char const* m_tableName = nullptr;
  VString m_name;
};

#endif
