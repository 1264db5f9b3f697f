// Owning smart pointer over ZTRefObj objects: each non-null ZTRefPtr holds one reference.
// Not locked: one thread at a time, or under the owner's lock.
#ifndef ZT_REF_PTR_H
#define ZT_REF_PTR_H

#include "ZTCheck.h"

template <class T>
class ZTRefPtr {
 public:
  // attach true adopts the reference the caller holds (a new object's first reference).
  ZTRefPtr(T* p = nullptr, bool attach = false) : m_p(p) {
    if (m_p && !attach) m_p->increase();
  }
  ZTRefPtr(const ZTRefPtr& other) : m_p(other.m_p) {
    if (m_p) m_p->increase();
  }
  ~ZTRefPtr() { decrease_ref(); }

  ZTRefPtr& operator=(const ZTRefPtr& other) { return *this = other.m_p; }
  ZTRefPtr& operator=(T* p) {
    if (p != m_p) {
      if (p) p->increase();
      T* old = m_p;
      m_p = p;
      if (old) old->decrease();
    }
    return *this;
  }

  // Stores p without taking a reference (releases the one held, if different).
  void attach(T* p) {
    if (p != m_p) {
      T* old = m_p;
      m_p = p;
      if (old) old->decrease();
    }
  }
  // Hands the held reference to the caller.
  T* detach() {
    T* p = m_p;
    m_p = nullptr;
    return p;
  }
  // Releases the held pointer and gives the slot, so a creator can store a new object into it.
  T** operator&() {
    decrease_ref();
    return &m_p;
  }

  T* get() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  bool isNull() const { return m_p == nullptr; }
  bool operator==(const T* p) const { return m_p == p; }
  bool operator!=(const T* p) const { return m_p != p; }
  // Callers test before use; an empty holder reports the check and gives null.
  T* operator->() const {
    ZT_ASSERT(m_p != NULL);
    return m_p;
  }

  void increase_ref() {
    if (m_p) m_p->increase();
  }
  void decrease_ref() {
    T* p = m_p;
    m_p = nullptr;
    if (p) p->decrease();
  }

 private:
  T* m_p;
};

#endif
