#include "NetUtilCommon.h"

#include "NetUtilFactory.h"
#include "QH_SecureRandom.h"

namespace netutil {

V_LocalIP* LocalIp(int index) {
  IVLocalAddrManager* locals = IBaseApi::GetBaseFactory()->GetLocalAddrManager();
  if (!locals) return nullptr;
  return index == -1 ? locals->GetMainLocalIP() : locals->GetLocalIP(index);
}

VRefPtr<IVSockAddr> MakeAddress(VString text, unsigned short port) {
  VRefPtr<IVSockAddr> a;
  int version = IVSockAddr::CheckInetVersion(text) == 6 ? 6 : 4;
  if (!IBaseApi::GetBaseFactory()->CreateSockAddr(&a, version) || a.IsNull()) return nullptr;
  if (!a->SetAddress(text)) return nullptr;
  a->SetPort(port);
  return a;
}

bool SenderOf(const sockaddr_storage& from, VString& text, unsigned short& port) {
  int version = from.ss_family == AF_INET6 ? 6 : from.ss_family == AF_INET ? 4 : 0;
  if (version == 0) return false;
  return IVSockAddr::inet_ntop(version, reinterpret_cast<const sockaddr*>(&from), text, port);
}

int FindServer(const Vector<VRefPtr<IVSockAddr> >& servers, VString address, unsigned short port) {
  for (uint32_t i = 0; i < servers.Size(); ++i) {
    const VRefPtr<IVSockAddr>& s = servers[i];
    if (s->GetAddressString().Equals(address.GetConstData()) && s->GetPort() == port) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

int NewDnsQuery(DnsPacket** out, VString name, DnsType type) {
  VRefPtr<DnsPacket> packet;
  if (NetUtilFactory::Get()->CreateDnsPacket(&packet) != 0 || packet.IsNull()) return DNS_ERR_MEMORY;
  uint16_t id = 0;
  if (QH_SecureRandom(&id, sizeof id) != 0) return DNS_ERR_INTERNAL;
  packet->messageId = id;
  packet->flags[0] = 0x01;
  packet->flags[1] = 0x00;
  packet->questionCount = 1;
  packet->questionName = name;
  packet->questionType = static_cast<uint16_t>(type);
  packet->questionClass = 1;
  *out = packet.Detach();
  return DNS_ERR_NONE;
}

}  // namespace netutil
