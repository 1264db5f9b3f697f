// VScopePtr<T>: sole owner of one object that is not reference counted, made with V_NEW;
// deletes it through the debug heap when the scope ends. Same thread as its owner.
#ifndef BASEAPI_VSCOPE_H
#define BASEAPI_VSCOPE_H

#include "BaseApi/VAssert.h"
#include "BaseApi/VNew.h"

template <class T>
class VScopePtr {
 public:
  explicit VScopePtr(T* p = nullptr) : _p(p) {}
  VScopePtr(const VScopePtr&) = delete;
  VScopePtr& operator=(const VScopePtr&) = delete;
  ~VScopePtr() {
    QH_SetFileLine(__FILE__, __LINE__);
    if (_p) VDeleteDbg(_p, __FILE__, __LINE__);
  }

  T* operator->() const {
    V_ASSERT_EXP(_p != nullptr, "_p != NULL");
    return _p;
  }
  bool operator!() const { return _p == nullptr; }
  explicit operator bool() const { return _p != nullptr; }

 private:
  T* _p;
};

#endif
