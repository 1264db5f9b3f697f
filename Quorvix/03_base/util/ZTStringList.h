// List of ZTString values sharing their stores, with the splitter the control-message and
// ICE-description readers use. Not locked: one owner thread at a time.
#pragma once

#include "ZTLinkedList.h"
#include "ZTObject.h"
#include "ZTTypes.h"
#include "ZTString.h"

class ZTStringList : public ZTObject {
 public:
  ZTStringList();
  ~ZTStringList();
  ZTStringList(const ZTStringList&) = delete;
  ZTStringList& operator=(const ZTStringList&) = delete;

  zt_u32 getCount() const { return m_list.getCount(); }
  bool isEmpty() const { return m_list.isEmpty(); }
  void clear();

  zt_pos getHeadPos() const { return m_list.getHeadPos(); }
  zt_pos getTailPos() const { return m_list.getTailPos(); }
  ZTString getHead() const;
  ZTString getTail() const;
  ZTString getAt(zt_pos pos) const;
  ZTString getNext(zt_pos& pos) const;
  ZTString getPrev(zt_pos& pos) const;

  ZTString removeHead();
  ZTString removeTail();
  zt_pos addHead(const ZTString& s);
  zt_pos addTail(const ZTString& s);
  zt_pos insertBefore(zt_pos pos, const ZTString& s);
  zt_pos insertAfter(zt_pos pos, const ZTString& s);
  bool changeAt(zt_pos pos, const ZTString& s, ZTString& old);
  bool removeAt(zt_pos pos, ZTString& out);

  // Splits text at every whole occurrence of delimiter; empty tokens are kept only with
  // keepEmpty. An empty text fails and leaves the list as it was.
  bool tokenize(ZTString text, ZTString delimiter, bool keepEmpty);

 private:
  enum Where { kHead, kTail, kBefore, kAfter };
  zt_pos add(Where where, zt_pos pos, const ZTString& s);

  ZTLinkedList m_list;
};
