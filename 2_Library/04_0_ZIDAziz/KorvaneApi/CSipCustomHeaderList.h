// Headers of a message without a typed value, as name and value text in arrival order.
// Made by IKorvaneFactory::CreateSipCustomHeaderList; used on the thread that pumps the SIP
// stack.
#ifndef KORVANEAPI_CSIPCUSTOMHEADERLIST_H
#define KORVANEAPI_CSIPCUSTOMHEADERLIST_H

#include <stdint.h>

#include <new>
#include <typeinfo>

#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"
#include "KorvaneApi/ISipCustomHeaderList.h"
#include "KorvaneApi/ISipHeader.h"

class CSipHeader;

class CSipCustomHeaderList : public ISipCustomHeaderList {
 public:
  // Defaulted in the .cpp: defaulted here, VRefObject's value-initialization would zero the
  // entries' room first.
  CSipCustomHeaderList();
  ~CSipCustomHeaderList() override;
  CSipCustomHeaderList(const CSipCustomHeaderList&) = delete;
  CSipCustomHeaderList& operator=(const CSipCustomHeaderList&) = delete;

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
  // The same with the header's number (ISipHeader::EXTENSION for a name of no table) and the
  // held name's length (0 for the table's spelling, whose count the table has). Inline: the
  // writer asks it for every extension header.
  bool HeaderAt(unsigned int index, const char** name, const VString** value, int* number,
                uint32_t* heldNameLength) const {
    if (index >= Count()) return false;
    const Entry& e = At(index);
    *name = e.Name();
    *value = &e.value;
    *number = e.number;
    *heldNameLength = e.tableName ? 0 : static_cast<uint32_t>(e.name.GetLength());
    return true;
  }
  // The value of the first header of that number as the list holds it, or null.
  const VString* FirstValue(int header) const;
  // The library's own list behind list, or null (an exact type comparison, inline: asked on
  // every header line the message reader keeps as text).
  static CSipCustomHeaderList* Own(ISipCustomHeaderList* list) {
    return list && typeid(*list) == typeid(VRefObject<CSipCustomHeaderList>)
               ? static_cast<CSipCustomHeaderList*>(list)
               : nullptr;
  }
  // For the message reader, which reads a value straight into its entry: a new last entry for
  // the header of that number and name (its c_str()), its value empty; null when none can be
  // added. EndValue settles it before anything else is done with the list.
  VString* BeginValue(int number, const char* name);
  // The same for an extension header of the library's own kind: its name is shared.
  VString* BeginValue(const CSipHeader& header);
  // After BeginValue: an empty value takes the entry out again, as put_Header never gets one
  // from the reader; a header carried once replaces the one before it.
  void EndValue();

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

  // A new last entry of number and name, value empty; null when none can be added.
  Entry* Append(int number, const char* name);
  // A new last entry of number, name and value empty (no name text is written: a name shared
  // afterwards needs none); null when none can be added.
  Entry* AppendEmpty(int number);
  // Append past the kept entries (out of line: rarely taken).
  __attribute__((noinline)) Entry* AppendMore(int number);
  // The entry that the last entry (of a header carried once) replaces, if any, taken out.
  void DropReplaced();

  // Entries in arrival order. The first kKept live in the object itself (a message carries a
  // few such headers: they need no block of their own); a list that grows past them moves all
  // of them to m_more.
  static constexpr uint32_t kKept = 8;
  uint32_t Count() const { return m_spilled ? m_more.Size() : m_kept; }
  Entry* Kept() { return std::launder(reinterpret_cast<Entry*>(m_room)); }
  const Entry* Kept() const { return std::launder(reinterpret_cast<const Entry*>(m_room)); }
  Entry& At(uint32_t index) { return m_spilled ? m_more[index] : Kept()[index]; }
  const Entry& At(uint32_t index) const { return m_spilled ? m_more[index] : Kept()[index]; }
  void RemoveAt(uint32_t index);

  alignas(Entry) unsigned char m_room[kKept * sizeof(Entry)];
  uint32_t m_kept = 0;
  bool m_spilled = false;
  Vector<Entry> m_more;
};

#endif
