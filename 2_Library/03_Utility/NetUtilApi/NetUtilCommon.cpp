#include "NetUtilCommon.h"

#include <stdint.h>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "BaseApi/IVStream.h"
#include "DnsResourceRecord.h"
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

namespace {

bool SameName(const VString& a, const VString& b) { return a.CompareNoCase(b.GetConstData()) == 0; }

// A name as the look-ups compare it (SameName: ASCII letters without case, up to a NUL).
std::string NameKey(const VString& name) {
  std::string key(name.GetConstData() ? name.GetConstData() : "");
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

// The name a record leads on to: an alias's target, a server's host, a rule's replacement.
VString PointsAt(IDnsResourceRecord* r) {
  if (auto* c = dynamic_cast<IDnsResourceRecordCNAME*>(r)) return c->GetCname();
  if (auto* s = dynamic_cast<IDnsResourceRecordSRV*>(r)) return s->GetTarget();
  if (auto* n = dynamic_cast<IDnsResourceRecordNAPTR*>(r)) return n->GetReplacement();
  return VString();
}

// Marks the records of list whose owner is among names, until no record is left to mark.
// In the answer (aliases true) a CNAME's target joins names and what other records point at
// goes to pointed; among the additional records an alias is never taken (it would name a new
// owner on the server's word alone), and what a taken record points at joins names (pass
// pointed = names).
void Mark(Vector<VRefPtr<IDnsResourceRecord> >& list, std::vector<VString>& names, bool aliases,
          std::vector<VString>& pointed, std::vector<bool>& taken) {
  taken.assign(list.Size(), false);
  // The records by owner, then the records of each name once: linear in the records, however
  // long a chain of aliases is and in whatever order a server lists it.
  std::unordered_map<std::string, std::vector<uint32_t> > byOwner;
  for (uint32_t i = 0; i < list.Size(); ++i) {
    if (IDnsResourceRecord* r = list[i].Get()) byOwner[NameKey(r->GetName())].push_back(i);
  }
  std::unordered_set<std::string> queued;
  std::vector<std::string> queue;
  auto enqueue = [&queued, &queue](const VString& name) {
    std::string key = NameKey(name);
    if (queued.insert(key).second) queue.push_back(std::move(key));
  };
  for (const VString& n : names) enqueue(n);
  const bool pointedAreNames = &pointed == &names;
  for (size_t q = 0; q < queue.size(); ++q) {
    auto found = byOwner.find(queue[q]);
    if (found == byOwner.end()) continue;
    for (uint32_t i : found->second) {
      IDnsResourceRecord* r = list[i].Get();
      bool alias = r->GetType() == DNS_TYPE_CNAME;
      if (alias && !aliases) continue;
      taken[i] = true;
      VString next = PointsAt(r);
      if (next.IsEmpty()) continue;
      (alias ? names : pointed).push_back(next);
      if (alias || pointedAreNames) enqueue(next);
    }
  }
}

}  // namespace

bool ReadAnswer(const unsigned char* data, int length, const DnsPacket& query,
                VRefPtr<DnsPacket>& response, int& decoded) {
  if (!data || length < 12) return false;
  if (static_cast<uint16_t>((data[0] << 8) | data[1]) != query.messageId) return false;
  // QR clear: a query, such as our own echoed back, is no answer.
  if ((data[2] & 0x80) == 0) return false;
  VRefPtr<IVStream> in;
  VRefPtr<DnsPacket> packet;
  if (!IBaseApi::GetBaseFactory()->CreateStream(&in) || in.IsNull() ||
      NetUtilFactory::Get()->CreateDnsPacket(&packet) != 0 || packet.IsNull()) {
    return false;
  }
  in->Write(data, length);
  int result = packet->Decode(in.Get());
  if (packet->questionType != query.questionType || packet->questionClass != query.questionClass ||
      !SameName(packet->questionName, query.questionName)) {
    return false;
  }
  response = packet;
  decoded = result;
  return true;
}

uint32_t KeepAnswersToTheQuestion(DnsPacket& response) {
  std::vector<VString> owners(1, response.questionName);
  std::vector<VString> pointed;
  std::vector<bool> taken;
  Mark(response.answers, owners, true, pointed, taken);
  Vector<VRefPtr<IDnsResourceRecord> > kept;
  for (uint32_t i = 0; i < response.answers.Size(); ++i) {
    if (taken[i]) kept.PushBack(response.answers[i]);
  }
  uint32_t dropped = response.answers.Size() - kept.Size();
  if (dropped > 0) response.answers = kept;
  return dropped;
}

void CacheableRecords(DnsPacket& response, Vector<VRefPtr<IDnsResourceRecord> >& out) {
  std::vector<VString> owners(1, response.questionName);
  std::vector<VString> pointed;
  std::vector<bool> taken;
  Mark(response.answers, owners, true, pointed, taken);
  uint32_t lifetime = UINT32_MAX;
  for (uint32_t i = 0; i < response.answers.Size(); ++i) {
    if (!taken[i]) continue;
    out.PushBack(response.answers[i]);
    if (response.answers[i]->GetTtl() < lifetime) lifetime = response.answers[i]->GetTtl();
  }
  if (lifetime == UINT32_MAX) return;  // no answer: nothing points anywhere
  Mark(response.additionals, pointed, false, pointed, taken);
  for (uint32_t i = 0; i < response.additionals.Size(); ++i) {
    if (!taken[i]) continue;
    IDnsResourceRecord* r = response.additionals[i].Get();
    if (r->GetTtl() <= lifetime) {
      out.PushBack(response.additionals[i]);
      continue;
    }
    VRefPtr<IDnsResourceRecord> copy;
    if (NetUtilFactory::Get()->CreateDnsResourceRecord(&copy, r->GetType(), r) != 0 || copy.IsNull()) continue;
    auto* shared = dynamic_cast<DnsResourceRecord*>(copy.Get());
    if (!shared) continue;
    shared->SetTtl(lifetime);
    out.PushBack(copy);
  }
}

}  // namespace netutil
