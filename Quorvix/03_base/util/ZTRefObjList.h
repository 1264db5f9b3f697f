// List of counted references (T derives from ZTRefObj): each element holds one reference,
// released when it leaves the list. Not locked: used under its owner's lock.
#pragma once

#include "ZTLinkedList.h"
#include "ZTCheck.h"
#include "ZTObject.h"
#include "ZTRefPtr.h"
#include "ZTTypes.h"

template <class T>
class ZTRefObjList : public ZTObject {
 public:
  ZTRefObjList() : m_list(16, false) {}
  ~ZTRefObjList() { clear(); }
  ZTRefObjList(const ZTRefObjList&) = delete;
  ZTRefObjList& operator=(const ZTRefObjList&) = delete;

  // counted: the caller hands over a reference it already holds.
  zt_pos addTail(T* p, bool counted) {
    if (ZT_IS_BAD_PTR(p)) {
      return nullptr;
    }
    zt_pos pos = m_list.addTail(p);
    if (pos && !counted) {
      p->increase();
    }
    return pos;
  }

  zt_pos getHeadPos() const { return m_list.getHeadPos(); }
  T* getNext(zt_pos& pos) const { return static_cast<T*>(m_list.getNext(pos)); }

  // The list's reference moves into out.
  bool removeAt(zt_pos pos, ZTRefPtr<T>& out) {
#if ZT_MEDIA_BUILD
    void* old = pos ? m_list.removeAt(pos) : nullptr;
    if (!old) {
      return false;
    }
#else
    void* old = nullptr;
    if (!m_list.removeAt(pos, old)) {
      return false;
    }
#endif
    T* p = static_cast<T*>(old);
    if (out.get() == p) {
      p->decrease();  // out already holds its own reference
    } else {
      out.attach(p);
    }
    return true;
  }

  void clear() {
    while (!m_list.isEmpty()) {
      T* p = static_cast<T*>(m_list.removeHead());
      if (p) {
        p->decrease();
      }
    }
  }

 private:
  ZTLinkedList m_list;
};
