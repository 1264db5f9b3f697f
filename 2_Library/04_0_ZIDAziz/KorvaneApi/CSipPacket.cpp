#include "CSipPacket.h"

#include "BaseApi/RefObjImpl.h"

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
