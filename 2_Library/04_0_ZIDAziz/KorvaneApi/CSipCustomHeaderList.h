// Headers of a message without a typed value, as name and value text in arrival order.
// Made by IKorvaneFactory::CreateSipCustomHeaderList; used on the thread that pumps the SIP
// stack.
#ifndef KORVANEAPI_CSIPCUSTOMHEADERLIST_H
#define KORVANEAPI_CSIPCUSTOMHEADERLIST_H

#include <stdint.h>

#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"
#include "KorvaneApi/ISipCustomHeaderList.h"
#include "KorvaneApi/ISipHeader.h"

class CSipCustomHeaderList : public ISipCustomHeaderList {
 public:
  CSipCustomHeaderList() = default;
  ~CSipCustomHeaderList() override = default;

  bool CreateCopy(ISipCustomHeaderList** copy) override;
  int Encode(char* buffer) override;
  bool SetHeader(int header, const char* value) override;
  bool SetHeader(int header, int value) override;
  bool SetHeader(const char* name, const char* value) override;
  bool SetHeader(const char* name, int value) override;
  bool put_Header(ISipHeader* header, ISipParser* parser) override;
  bool put_Header(ISipHeader* header, VString value) override;
  bool get_Header(int header, uint32_t* value) override;
  bool get_Header(int header, VString& value) override;
  unsigned int get_HeaderSize(int header) override;
  bool get_Header(int header, unsigned int index, VString& value) override;
  bool get_HeaderEx(const char* name, VString& value) override;
  bool get_HeaderEx(unsigned int index, VString& name, VString& value) override;
  unsigned int get_HeaderCount() override;
  // Entry index's name and value as the list holds them (no copy), for the message writer.
  bool HeaderAt(unsigned int index, const char** name, const VString** value) const;
  // The same with the header's number (ISipHeader::EXTENSION for a name of no table). Inline:
  // the writer asks it for every extension header.
  bool HeaderAt(unsigned int index, const char** name, const VString** value, int* number) const {
    if (index >= m_entries.Size()) return false;
    const Entry& e = m_entries[index];
    *name = e.Name();
    *value = &e.value;
    *number = e.number;
    return true;
  }
  // The value of the first header of that number as the list holds it, or null.
  const VString* FirstValue(int header) const;

 private:
  // A header's name as it was put, without holding its object: a parsed message keeps no
  // header object per line, and the parser's one object serves the next line.
  struct Entry {
    int number;
    const char* tableName;  // the table's spelling, or null and the text in name
    VString name;
    VString value;
    const char* Name() const { return tableName ? tableName : name.GetConstData(); }
  };

  Vector<Entry> m_entries;
};

#endif
