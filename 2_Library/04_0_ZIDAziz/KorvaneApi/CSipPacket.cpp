#include "CSipPacket.h"

#include <stdint.h>
#include <string.h>

#include <new>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/RefObjImpl.h"
#include "BaseApi/VNew.h"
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

bool CSipPacket::put_Transport(int transport) {
  m_transport = transport;
  return true;
}

bool CSipPacket::put_Connection(IVSockAddr* connection) {
  m_connection = connection;
  return true;
}

bool CSipPacket::put_SipID(ISipID* id) {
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

// The object as the block holds it; the bytes follow it.
class PacketBytesObject : public VRefObject<CSipPacketBytes> {
 public:
  explicit PacketBytesObject(unsigned int room) : VRefObject<CSipPacketBytes>(room) {}
};

}  // namespace

IVSimplePacket* CSipPacketBytes::Make(const char* text, unsigned int length,
                                      IVSockAddr* address) {
  if (!text && length > 0) return nullptr;
  uint64_t size = sizeof(PacketBytesObject) + static_cast<uint64_t>(length) + 1;
  if (size > UINT32_MAX) return nullptr;
  void* block = V_AllocDbg(static_cast<uint32_t>(size), __FILE__, __LINE__);
  if (!block) return nullptr;
  // Released through VRefObject's delete, which gives the whole block back.
  CSipPacketBytes* made = new (block) PacketBytesObject(length);
  unsigned char* bytes = made->Inline();
  if (length > 0) memcpy(bytes, text, length);
  bytes[length] = 0;
  made->m_data = bytes;
  made->m_length = length;
  made->m_address = address;
  return made;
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
