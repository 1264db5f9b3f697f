#include "BaseApi/VSockAddrInPlace.h"

#include <new>
#include <typeinfo>

#include "BaseApi/VRefPtr.h"
#include "BaseApi/VSockAddr4.h"
#include "BaseApi/VSockAddr6.h"

namespace {

// The hook sits in front of the object, in the caller's storage: it is still there when the
// object's delete runs, after the object itself is gone.
struct Head {
  SockAddrGone gone;
};

template <class A>
class InPlace : public VRefObject<A> {
 public:
  InPlace() = default;
  explicit InPlace(const A* from) : VRefObject<A>(from) {}
  InPlace(const A* from, VStringData* room) : VRefObject<A>(from, room) {}
  static void* operator new(size_t, void* where) noexcept { return where; }
  static void operator delete(void* object) noexcept {
    Head* head = static_cast<Head*>(object) - 1;
    head->gone(head);
  }
};

static_assert(sizeof(Head) + sizeof(InPlace<VSockAddr4>) <= kSockAddrInPlaceObjectSize &&
                  sizeof(Head) + sizeof(InPlace<VSockAddr6>) <= kSockAddrInPlaceObjectSize &&
                  kSockAddrInPlaceObjectSize % alignof(VStringData) == 0,
              "either version fits the storage");
static_assert(alignof(InPlace<VSockAddr4>) <= alignof(Head) &&
                  alignof(InPlace<VSockAddr6>) <= alignof(Head),
              "the object sits right behind the hook");

template <class A>
IVSockAddr* Made(const IVSockAddr* source, Head* head, VStringData* room) {
  // An object of ours (the usual source) is copied as it is made.
  const std::type_info& type = typeid(*source);
  if (type == typeid(VRefObject<A>) || type == typeid(InPlace<A>)) {
    const VRefObject<A>* ours = static_cast<const VRefObject<A>*>(source);
    int length = 0;
    ours->HeldHostName(&length);
    bool fits = sizeof(VStringData) + static_cast<size_t>(length) < kSockAddrInPlaceNameRoom;
    return new (head + 1) InPlace<A>(ours, fits ? room : nullptr);
  }
  InPlace<A>* made = new (head + 1) InPlace<A>();
  if (source->Copy(made)) return made;
  // Not handed out: destroyed without the hook, the storage stays the caller's.
  made->~InPlace<A>();
  return nullptr;
}

}  // namespace

// Hot: runs for every packet written (kept with the SIP writer's code).
__attribute__((hot))
IVSockAddr* VSockAddr_CopyInPlace(const IVSockAddr* source, void* storage, SockAddrGone gone) {
  if (!source || !storage || !gone) return nullptr;
  Head* head = static_cast<Head*>(storage);
  head->gone = gone;
  // A host name that fits is copied behind the object (no heap block to make and free).
  VStringData* room = reinterpret_cast<VStringData*>(static_cast<unsigned char*>(storage) +
                                                     kSockAddrInPlaceObjectSize);
  if (source->GetInetVersion() == 6) return Made<VSockAddr6>(source, head, room);
  return Made<VSockAddr4>(source, head, room);
}
