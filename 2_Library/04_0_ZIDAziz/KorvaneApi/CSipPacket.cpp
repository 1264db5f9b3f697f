#include "CSipPacket.h"

#include <stdint.h>
#include <string.h>

#include <new>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/RefObjImpl.h"
#include "BaseApi/VNew.h"
#include "BaseApi/VNewLarge.h"
#include "BaseApi/VSockAddrInPlace.h"
#include "KorvaneLog.h"

namespace {

// The out-parameter rule: a null slot is refused, an object left in it released; then the
// held object with a new reference, false when the field is empty.
template <class T>
bool HandOut(const VRefPtr<T>& field, T** out) {
  if (!EnsureOutArgValid(out)) return false;
  if (field.IsNull()) return false;
  *out = field.Get();
  (*out)->AddRef();
  return true;
}

}  // namespace

// A packet without an identity matches nothing.
bool CSipPacket::IsIsomorphic(ISipPacket* other) {
  if (!other || m_identity.IsNull()) return false;
  VRefPtr<ISipID> otherId;
  if (!other->get_SipID(&otherId)) return false;
  return m_identity->IsIsomorphic(otherId.Get());
}

bool CSipPacket::IsIsomorphic(ISipID* id) {
  if (!id || m_identity.IsNull()) return false;
  return m_identity->IsIsomorphic(id);
}

bool CSipPacket::IsTriggeredBy(ISipID* id) {
  if (!id || m_identity.IsNull()) return false;
  return m_identity->IsTriggeredBy(id);
}

__attribute__((hot)) bool CSipPacket::put_Transport(int transport) {
  m_transport = transport;
  return true;
}

bool CSipPacket::put_Connection(IVSockAddr* connection) {
  m_connection = connection;
  return true;
}

__attribute__((hot)) bool CSipPacket::put_SipID(ISipID* id) {
  m_identity = id;
  return true;
}

bool CSipPacket::put_TovraPacket(IVSimplePacket* bytes) {
  m_bytes = bytes;
  return true;
}

bool CSipPacket::put_Compression(bool compressed) {
  m_compression = compressed;
  return true;
}

bool CSipPacket::put_SipMessage(ISipMessage* message) {
  m_message = message;
  return true;
}

bool CSipPacket::get_TovraPacket(IVSimplePacket** bytes) { return HandOut(m_bytes, bytes); }

bool CSipPacket::get_Connection(IVSockAddr** connection) {
  return HandOut(m_connection, connection);
}

void CSipPacket::get_Transport(int* transport) {
  if (transport) *transport = m_transport;
}

bool CSipPacket::get_SipID(ISipID** id) { return HandOut(m_identity, id); }

bool CSipPacket::get_Compression(bool* compressed) {
  if (compressed) *compressed = m_compression;
  return true;
}

bool CSipPacket::get_SipMessage(ISipMessage** message) { return HandOut(m_message, message); }

// ---- the bytes ----

namespace {

// Several counted objects in one heap block, each right behind the slot naming the block; an
// object that goes leaves the block, and the last one to leave gives the block back.
struct SharedBlock {
  uint32_t live;
};

struct Slot {
  SharedBlock* block;
};

__attribute__((hot)) void LeaveBlock(void* object) {
  SharedBlock* block = (static_cast<Slot*>(object) - 1)->block;
  if (--block->live == 0) V_FreeLargeDbg(block, __FILE__, __LINE__);
}

// One counted object of a shared block; its delete leaves the block instead of freeing.
template <class T>
class InBlock : public VRefObject<T> {
 public:
  InBlock() = default;
  template <class A>
  explicit InBlock(const A& arg) : VRefObject<T>(arg) {}
  static void* operator new(size_t, void* where) noexcept { return where; }
  static void operator delete(void* object) noexcept { LeaveBlock(object); }
};

// The bytes' object; its bytes and their zero byte follow it.
using PacketBytesObject = InBlock<CSipPacketBytes>;
using PacketObject = InBlock<CSipPacket>;

constexpr size_t kSlot = sizeof(Slot);
static_assert(alignof(PacketObject) <= alignof(Slot) && alignof(PacketBytesObject) <= alignof(Slot),
              "the objects sit right behind their slots");
static_assert(sizeof(SharedBlock) <= kSlot && sizeof(PacketObject) % alignof(Slot) == 0 &&
                  kSockAddrInPlaceSize % alignof(Slot) == 0,
              "each slot stays aligned");

// The place of the next object: its slot filled in, the block's count up by one.
void* Place(SharedBlock* block, unsigned char*& at, size_t size) {
  Slot* slot = reinterpret_cast<Slot*>(at);
  slot->block = block;
  ++block->live;
  at += kSlot + size;
  return slot + 1;
}

// A block of head plus size bytes for objects and bytes; null when no memory is left.
SharedBlock* NewBlock(uint64_t size, unsigned char** at) {
  size += kSlot;
  if (size > UINT32_MAX) return nullptr;
  void* memory = V_AllocLargeDbg(static_cast<uint32_t>(size), __FILE__, __LINE__);
  if (!memory) return nullptr;
  SharedBlock* block = static_cast<SharedBlock*>(memory);
  block->live = 0;
  *at = static_cast<unsigned char*>(memory) + kSlot;
  return block;
}

}  // namespace

// The bytes' object last: the inline bytes follow it.
void CSipPacketBytes::Fill(const char* text, unsigned int length, IVSockAddr* address) {
  unsigned char* bytes = Inline();
  if (length > 0) memcpy(bytes, text, length);
  bytes[length] = 0;
  m_data = bytes;
  m_length = length;
  m_address = address;
}

IVSimplePacket* CSipPacketBytes::Make(const char* text, unsigned int length,
                                      IVSockAddr* address) {
  if (!text && length > 0) return nullptr;
  unsigned char* at = nullptr;
  SharedBlock* block =
      NewBlock(kSlot + sizeof(PacketBytesObject) + static_cast<uint64_t>(length) + 1, &at);
  if (!block) return nullptr;
  CSipPacketBytes* made = new (Place(block, at, 0)) PacketBytesObject(length);
  made->Fill(text, length, address);
  return made;
}

__attribute__((hot))
CSipPacket* CSipPacket::MakeWritten(const char* text, unsigned int length, IVSockAddr* address) {
  return MakeIn(text, length, address, nullptr, 0);
}

__attribute__((hot)) CSipPacket* CSipPacket::MakeWritten(const char* text, unsigned int length,
                                    const IVSockAddr* source, unsigned short port) {
  if (!source) return nullptr;
  return MakeIn(text, length, nullptr, source, port);
}

// The packet, then the copied address when there is a source, then the bytes' object and the
// bytes.
__attribute__((hot))
CSipPacket* CSipPacket::MakeIn(const char* text, unsigned int length, IVSockAddr* address,
                               const IVSockAddr* source, unsigned short port) {
  if (!text && length > 0) return nullptr;
  unsigned char* at = nullptr;
  uint64_t size = kSlot + sizeof(PacketObject) + kSlot + sizeof(PacketBytesObject) +
                  static_cast<uint64_t>(length) + 1;
  if (source) size += kSlot + kSockAddrInPlaceSize;
  SharedBlock* block = NewBlock(size, &at);
  if (!block) return nullptr;
  CSipPacket* packet = new (Place(block, at, sizeof(PacketObject))) PacketObject();
  IVSockAddr* copy = nullptr;
  if (source) {
    copy = VSockAddr_CopyInPlace(source, Place(block, at, kSockAddrInPlaceSize), LeaveBlock);
    if (!copy) {
      // The packet is the block's only object: it takes the block with it.
      --block->live;
      packet->Release();
      return nullptr;
    }
    copy->SetPort(port);
  }
  CSipPacketBytes* bytes = new (Place(block, at, 0)) PacketBytesObject(length);
  bytes->Fill(text, length, address);
  // The bytes take over the copy's first reference, the packet the bytes' one.
  if (copy) bytes->m_address.Attach(copy);
  packet->m_bytes.Attach(bytes);
  return packet;
}

unsigned char* CSipPacketBytes::Inline() {
  return reinterpret_cast<unsigned char*>(static_cast<PacketBytesObject*>(this) + 1);
}

bool CSipPacketBytes::put_Data(unsigned char* data, unsigned int length) {
  if ((data || length == 0) && length <= m_room) {
    // The bytes may be these very bytes or lie inside them: moved before the larger ones go.
    unsigned char* room = Inline();
    if (length > 0) memmove(room, data, length);
    room[length] = 0;
    m_larger = nullptr;
    m_data = room;
    m_length = length;
    return true;
  }
  // Bytes the block cannot hold go to the library's simple packet, which copies them before
  // it lets its old ones go and refuses what it refuses.
  VRefPtr<IVSimplePacket> larger = m_larger;
  if (larger.IsNull() &&
      (!IBaseApi::GetBaseFactory()->CreateSimplePacket(&larger) || larger.IsNull())) {
    K_LOG(ERR, "Error : [TovraPacket] memory allocation failed!\n");
    m_larger = nullptr;
    m_data = nullptr;
    m_length = 0;
    return false;
  }
  m_larger = larger;
  bool copied = larger->put_Data(data, length);
  m_data = copied ? larger->get_Data() : nullptr;
  m_length = copied ? length : 0;
  return copied;
}

// The library's simple packet writes the dump: one format for every packet.
void CSipPacketBytes::Dump() const {
  VRefPtr<IVSimplePacket> copy;
  if (!IBaseApi::GetBaseFactory()->CreateSimplePacket(&copy) || copy.IsNull()) return;
  if (m_data && !copy->put_Data(const_cast<unsigned char*>(m_data), m_length)) return;
  copy->Dump();
}
