// Growable array of the IMS side: values, raw interface pointers and VRefPtr holders.
// Elements are moved bitwise when the block grows or shifts; the block comes from the heap's
// element blocks (the platform allocator, or a slice while a region cuts), unseen by the heap's
// totals and list. Not thread-safe: one thread at a time.
#ifndef QX_BASEAPI_VECTOR_H
#define QX_BASEAPI_VECTOR_H

#include <stdint.h>
#include <string.h>

#include <new>
#include <type_traits>

#include "BaseApi/VAssert.h"
#include "BaseApi/VNew.h"
#include "QH_Memory.h"

template <class T>
class Vector {
 public:
  Vector() : _block(nullptr), _size(0), _capacity(0), _inRoom(false) {}
  Vector(const Vector& other) : _block(nullptr), _size(0), _capacity(0), _inRoom(false) {
    *this = other;
  }
  virtual ~Vector() {
    Clear();
    if (_block && !_inRoom) FreeBlock(_block);
  }

  Vector& operator=(const Vector& other) {
    if (this == &other) return *this;  // clearing first would lose the source
    Clear();
    for (uint32_t i = 0; i < other._size; ++i) PushBack(other._block[i]);
    return *this;
  }

  uint32_t Size() const { return _size; }
  bool Empty() const { return _size == 0; }

  T& operator[](uint32_t index) {
    if (index >= _size) {
      V_AssertLine("index < _size", __FILE__, __LINE__);
      return OutOfRange();
    }
    return _block[index];
  }
  const T& operator[](uint32_t index) const {
    if (index >= _size) {
      V_AssertLine("index < _size", __FILE__, __LINE__);
      return OutOfRange();
    }
    return _block[index];
  }

  void SetAt(uint32_t index, const T& value) {
    if (index >= _size) {
      V_AssertLine("index < _size", __FILE__, __LINE__);
      return;
    }
    _block[index] = value;
  }

  T* Begin() const { return _block; }
  T* End() const { return _block ? _block + _size : nullptr; }
  T* Front() const {
    if (Empty()) V_AssertLine("!Empty()", __FILE__, __LINE__);
    return Begin();
  }
  T* Back() const {
    if (Empty()) {
      V_AssertLine("!Empty()", __FILE__, __LINE__);
      return Begin();
    }
    return End() - 1;
  }

  bool InsertAt(uint32_t index, const T& value) {
    // The value may be one of this vector's elements, which growth and the shift move: find
    // it again at its new place (never at the vacated index).
    bool inside = Contains(&value);
    uint32_t srcIndex = inside ? static_cast<uint32_t>(&value - _block) : 0;
    if (_size == UINT32_MAX || !Reserve(_size + 1)) return false;
    if (index > _size) index = _size;
    if (inside && srcIndex >= index) ++srcIndex;
    if (index < _size) {
      memmove(static_cast<void*>(_block + index + 1), static_cast<const void*>(_block + index),
              static_cast<size_t>(_size - index) * sizeof(T));
    }
    new (static_cast<void*>(_block + index)) T(inside ? _block[srcIndex] : value);
    ++_size;
    return true;
  }
  bool PushBack(const T& value) { return InsertAt(_size, value); }
  bool PushFront(const T& value) { return InsertAt(0, value); }

  bool RemoveAt(uint32_t index) {
    if (_size == 0) return false;
    if (index > _size - 1) index = _size - 1;
    _block[index].~T();
    if (index < _size - 1) {
      memmove(static_cast<void*>(_block + index), static_cast<const void*>(_block + index + 1),
              static_cast<size_t>(_size - index - 1) * sizeof(T));
    }
    --_size;
    return true;
  }
  bool PopBack() { return _size == 0 ? false : RemoveAt(_size - 1); }
  bool PopFront() { return RemoveAt(0); }

  T* Erase(T* it) {
    uintptr_t at = reinterpret_cast<uintptr_t>(it);
    uintptr_t begin = reinterpret_cast<uintptr_t>(Begin());
    uintptr_t end = reinterpret_cast<uintptr_t>(End());
    if (at < begin || at > end) V_AssertLine("it >= Begin() && it <= End()", __FILE__, __LINE__);
    if (at < begin) return Begin();
    if (at >= end) return End();
    RemoveAt(static_cast<uint32_t>(it - _block));
    return it;
  }

  bool Remove(const T& value) {
    for (uint32_t i = 0; i < _size; ++i) {
      if (_block[i] == value) return RemoveAt(i);
    }
    return false;
  }
  bool Have(const T& value) const {
    for (uint32_t i = 0; i < _size; ++i) {
      if (_block[i] == value) return true;
    }
    return false;
  }

  // Last first, as removing one by one would; the size drops before each element goes, so
  // an element's destructor never sees itself in the vector.
  void Clear() {
    if constexpr (std::is_trivially_destructible<T>::value) {
      _size = 0;
    } else {
      while (_size > 0) {
        --_size;
        _block[_size].~T();
      }
    }
  }

  bool Reserve(uint32_t count) {
    if (_capacity >= count) return true;
    // Out of a holder's room: straight to the first block size a vector takes.
    uint32_t cap = _capacity == 0 || (_inRoom && _capacity < 8) ? 8 : _capacity;
    while (cap < count && (cap & 0x80000000u) == 0) cap <<= 1;
    if (cap < count) return false;
    uint32_t size = _size;
    if (!Resize(cap)) return false;
    _size = size;
    return true;
  }

  // The places beyond the old size are zero bytes, not constructed elements.
  bool Resize(uint32_t count) {
    if (count < _capacity) {
      V_AssertLine("capacity >= _capacity", __FILE__, __LINE__);
      return false;  // shrinking would drop elements without destroying them
    }
    // The block size must fit the 32-bit size of the target's allocator.
    uint64_t bytes = static_cast<uint64_t>(count) * sizeof(T);
    if (bytes > UINT32_MAX) return false;
    void* block = NewBlock(static_cast<uint32_t>(bytes));
    if (!block) return false;
    memset(block, 0, static_cast<size_t>(bytes));
    if (_block) {
      if (_size > 0) {
        memcpy(block, static_cast<const void*>(_block), static_cast<size_t>(_size) * sizeof(T));
      }
      if (!_inRoom) FreeBlock(_block);
    }
    _inRoom = false;
    _block = static_cast<T*>(block);
    _size = count;
    _capacity = count;
    return true;
  }

 protected:
  // Elements in room for count of them that the holder keeps for the vector's whole life (zero
  // bytes, aligned for T): no block is taken until they outgrow it.
  Vector(T* room, uint32_t count) : _block(room), _size(0), _capacity(count), _inRoom(true) {}

 private:
  // Types aligned beyond the heap's element blocks take the platform allocator's directly.
  static constexpr bool kElementBlock = alignof(T) <= V_HEAP_ELEMENT_ALIGN;
  static void* NewBlock(uint32_t bytes) {
    if constexpr (kElementBlock) {
      return V_AllocElements(bytes, __FILE__, __LINE__);
    } else {
      return QH_MemAllocD(bytes, __FILE__, __LINE__);
    }
  }
  static void FreeBlock(void* block) {
    if constexpr (kElementBlock) {
      V_FreeElements(block, __FILE__, __LINE__);
    } else {
      QH_MemFreeD(block, __FILE__, __LINE__);
    }
  }

  bool Contains(const T* p) const {
    uintptr_t at = reinterpret_cast<uintptr_t>(p);
    uintptr_t begin = reinterpret_cast<uintptr_t>(_block);
    return _block && at >= begin && at < begin + static_cast<uintptr_t>(_size) * sizeof(T);
  }

  // What an index outside the elements yields: a spare value, never memory outside the block.
  static T& OutOfRange() {
    if constexpr (std::is_default_constructible<T>::value) {
      static T spare{};
      return spare;
    } else {
      alignas(T) static unsigned char spare[sizeof(T)] = {};
      return *reinterpret_cast<T*>(spare);
    }
  }

  T* _block;
  uint32_t _size;
  uint32_t _capacity;
  bool _inRoom;  // _block is the holder's room, never released here
};

// A vector whose first N elements live inside it: a list that mostly holds one or two values
// takes no element block. Copies take their own room.
template <class T, uint32_t N>
class RoomVector : public Vector<T> {
 public:
  // The room's address only: it is cleared once the base is made.
  RoomVector() : Vector<T>(reinterpret_cast<T*>(_room), N) {}
  RoomVector(const RoomVector& other) : Vector<T>(reinterpret_cast<T*>(_room), N) {
    Vector<T>::operator=(other);
  }
  RoomVector& operator=(const RoomVector& other) {
    Vector<T>::operator=(other);
    return *this;
  }
  // The elements go while their room is still this object's.
  ~RoomVector() override { this->Clear(); }

 private:
  alignas(T) unsigned char _room[N * sizeof(T)] = {};
};

#endif
