// A copy of a socket address made in storage of its caller (a heap block that several objects
// share) rather than in a block of its own. It counts its references as any address does; when
// the last one goes it is destroyed and the caller's hook gets its storage back.
#ifndef BASEAPI_VSOCKADDRINPLACE_H
#define BASEAPI_VSOCKADDRINPLACE_H

#include <stddef.h>

class IVSockAddr;

// Bytes of storage a copy of either version needs; the storage is pointer-aligned. The object
// takes the first part, a host name that fits the rest is copied there.
constexpr size_t kSockAddrInPlaceObjectSize = 96;
constexpr size_t kSockAddrInPlaceNameRoom = 64;
constexpr size_t kSockAddrInPlaceSize = kSockAddrInPlaceObjectSize + kSockAddrInPlaceNameRoom;

// Called with the storage once the object made there is destroyed.
using SockAddrGone = void (*)(void* storage);

// A copy of source (record, version and host name, as Copy gives them) made at storage, with
// one reference for the caller; null when the source is null or cannot be copied (gone is
// then not called). The host name is a copy of its own, never shared with the source.
IVSockAddr* VSockAddr_CopyInPlace(const IVSockAddr* source, void* storage, SockAddrGone gone);

#endif
