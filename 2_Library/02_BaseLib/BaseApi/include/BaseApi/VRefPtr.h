// VRefObject<T> makes an implementation class a concrete reference-counted object (count 1 at
// construction, deleted through the debug heap when Release brings it to 0); VRefPtr<T> is
// its owning holder, one pointer wide. Counts are plain integers: one thread per object.
#ifndef BASEAPI_VREFPTR_H
#define BASEAPI_VREFPTR_H

#include <stddef.h>
#include <stdint.h>

#include "BaseApi/VAssert.h"
#include "BaseApi/VNew.h"

template <class T>
class VRefObject : public T {
 public:
  VRefObject() : T(), m_lRef(1) {}
  template <class A>
  explicit VRefObject(const A& arg) : T(arg), m_lRef(1) {}
  template <class A, class B>
  VRefObject(const A& a, const B& b) : T(a, b), m_lRef(1) {}
  virtual ~VRefObject() {}

  virtual int32_t AddRef() const {
    int32_t lRef = ++m_lRef;
    V_ASSERT(lRef > 1);
    return lRef;
  }

  virtual int32_t Release() const {
    int32_t lRef = --m_lRef;
    V_ASSERT(lRef >= 0);
    if (lRef != 0) return lRef;
    delete this;  // virtual deleting destructor, ends in V_FreeDbg below
    return 0;
  }

  virtual int32_t GetRefCnt() const { return m_lRef; }

  // Objects live in debug-heap blocks only: V_NEW(VRefObject<Impl>) or the placement form.
  static void* operator new(size_t size, const char* file, int line) noexcept {
    return V_AllocDbg(static_cast<uint32_t>(size), file, line);
  }
  // The release position is this header's, passed along rather than set per thread first.
  static void operator delete(void* p, const char*, int) noexcept {
    V_FreeDbg(p, __FILE__, __LINE__);
  }
  static void operator delete(void* p) noexcept { V_FreeDbg(p, __FILE__, __LINE__); }
  static void* operator new(size_t) = delete;
  static void* operator new[](size_t) = delete;
  // Placement construction in storage the caller provides (V_NEW uses ::new directly).
  static void* operator new(size_t, void* where) noexcept { return where; }

 private:
  mutable int32_t m_lRef;
};

template <class T>
class VRefPtr {
 public:
  // attach false adds a reference to p; true adopts the reference the caller owns.
  VRefPtr(T* p = nullptr, bool attach = false) : m_p(p) {
    if (!attach) SafeAddRef();
  }
  VRefPtr(const VRefPtr& other) : m_p(other.m_p) { SafeAddRef(); }
  template <class U>
  VRefPtr(const VRefPtr<U>& other) : m_p(other.Get()) {
    SafeAddRef();
  }
  ~VRefPtr() { SafeRelease(); }

  VRefPtr& operator=(T* p) {
    if (p != m_p) {
      SafeRelease();
      m_p = p;
      SafeAddRef();
    }
    return *this;
  }
  VRefPtr& operator=(const VRefPtr& other) { return *this = other.m_p; }

  // The holder's slot as an out-parameter; what it holds is not released, so it must be empty.
  T** operator&() { return &m_p; }

  T* operator->() const {
    V_ASSERT(!IsNull());
    return m_p;
  }

  T* Get() const { return m_p; }
  bool IsNull() const { return m_p == nullptr; }
  explicit operator bool() const { return !IsNull(); }

  bool operator==(const T* p) const { return m_p == p; }
  bool operator!=(const T* p) const { return m_p != p; }
  bool operator==(const VRefPtr& other) const { return m_p == other.m_p; }
  bool operator!=(const VRefPtr& other) const { return m_p != other.m_p; }

  // Holds p without adding a reference, after releasing the old pointer.
  void Attach(T* p) {
    SafeRelease();
    m_p = p;
  }
  // Hands out the held pointer with its reference and empties the holder.
  T* Detach() {
    T* p = m_p;
    m_p = nullptr;
    return p;
  }

  void SafeAddRef() {
    if (m_p) m_p->AddRef();
  }
  void SafeRelease() {
    if (m_p) {
      T* p = m_p;
      m_p = nullptr;
      p->Release();
    }
  }

 private:
  T* m_p;
};

#endif
