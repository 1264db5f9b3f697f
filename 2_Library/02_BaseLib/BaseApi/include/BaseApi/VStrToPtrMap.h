// Small map from a text key to a value, kept as two parallel vectors in insertion order; every
// look-up is a linear, case-sensitive scan (its users keep a handful of entries).
// Not thread-safe: one thread at a time.
#ifndef QX_BASEAPI_VSTRTOPTRMAP_H
#define QX_BASEAPI_VSTRTOPTRMAP_H

#include <stdint.h>

#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"

template <class T>
class VStrToPtrMap {
 public:
  // The size hint is accepted for its callers' sake; a linear map has no use for it.
  explicit VStrToPtrMap(long sizeHint) { (void)sizeHint; }
  virtual ~VStrToPtrMap() { Clear(); }

  bool Get(const char* key, T& value) const {
    if (_keys.Size() != _values.Size()) return false;
    int at = IndexOf(key);
    if (at < 0) return false;
    value = _values[static_cast<uint32_t>(at)];
    return true;
  }

  bool Set(const char* key, const T& value) {
    if (_keys.Size() != _values.Size()) return false;
    int at = IndexOf(key);
    if (at >= 0) {
      _values.SetAt(static_cast<uint32_t>(at), value);
      return true;
    }
    if (!_keys.PushBack(VString(key))) return false;
    if (!_values.PushBack(value)) {
      _keys.PopBack();  // keep the two vectors the same size
      return false;
    }
    return true;
  }

  bool Remove(const char* key) { return Remove(key, true); }
  bool Remove(const char* key, bool) {
    if (_keys.Size() != _values.Size()) return false;
    int at = IndexOf(key);
    if (at < 0) return false;
    _keys.RemoveAt(static_cast<uint32_t>(at));
    _values.RemoveAt(static_cast<uint32_t>(at));
    return true;
  }

  void Clear() {
    _keys.Clear();
    _values.Clear();
  }

  // Changing the key list directly makes Get and Set fail until the sizes agree again.
  Vector<VString>& Keys() { return _keys; }
  uint32_t Size() const { return _keys.Size(); }

 private:
  int IndexOf(const char* key) const {
    for (uint32_t i = 0; i < _keys.Size(); ++i) {
      if (_keys[i].Compare(key) == 0) return static_cast<int>(i);
    }
    return -1;
  }

  Vector<VString> _keys;
  Vector<T> _values;
};

#endif
