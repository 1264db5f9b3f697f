// The header name value and the header name table: numbers, canonical spellings and the
// look-up of long and compact names in any letter case. Made by IKorvaneFactory::
// CreateSipHeader; the statics are read-only and callable from any thread.
#ifndef KORVANEAPI_CSIPHEADER_H
#define KORVANEAPI_CSIPHEADER_H

#include "BaseApi/VString.h"
#include "KorvaneApi/ISipHeader.h"

class CSipHeader : public ISipHeader {
 public:
  static constexpr int HEADER_SIZE = 65;
  // Canonical spellings by header number.
  static const char* const m_Table[HEADER_SIZE];

  // The canonical name of a header number; null (after an assertion) outside 0..64.
  static char const* c_str(int nHeader);
  // True when text names a header of the table, long or compact form, in any letter case;
  // number then holds it. A long name not found stores -1; a single character not found
  // leaves number untouched.
  static bool Search(char const* szHeader, int* number);

  CSipHeader() = default;
  ~CSipHeader() override = default;

  char const* c_str() override;
  int c_enum() override;
  void put_Name(char const* name) override;
  void put_Name(int header) override;
  // put_Name(int) for a number known to be in the table, without the call: the parser's one
  // header object is named this way line after line.
  void RenameTo(int header) {
    m_number = header;
    m_tableName = m_Table[header];
    if (!m_name.IsEmpty()) m_name.Clear();  // mostly empty already: no call
  }
  // Rename for a name [begin, end) known to be no name of the table and longer than one
  // byte (no compact form): the text is taken as it stands, without a search.
  void RenameExtension(const char* begin, const char* end);
  // An extension header's name (empty for a name of the table), to share.
  const VString& ExtensionName() const { return m_name; }
  // As a new header given name: the parser's one header object serves line after line.
  void Rename(char const* name) {
    m_number = EXTENSION;
    m_tableName = nullptr;
    m_name.Clear();
    put_Name(name);
  }

 private:
  int m_number = EXTENSION;
  // The table's spelling of a known name (no copy is made), else null and the text in m_name.
  char const* m_tableName = nullptr;
  VString m_name;
};

#endif
