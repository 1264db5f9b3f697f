#include "DnsResolver.h"

#include "BaseApi/VNew.h"
#include "NetUtilCommon.h"
#include "ResolverProcess.h"

namespace {
const unsigned short kDnsPort = 53;
}  // namespace

DnsResolver::~DnsResolver() {
  _servers.Clear();
  _processes.Clear();
}

int DnsResolver::FindDnsServer(VString address, unsigned short port) {
  return netutil::FindServer(_servers, address, port);
}

void DnsResolver::AddDnsServer(VString address, unsigned short port) {
  NET_LOG(DBG, "%s, Server( %s, %d )", __func__, address.GetConstData(), port);
  if (port == 0) port = kDnsPort;
  if (FindDnsServer(address, port) >= 0) return;
  VRefPtr<IVSockAddr> a = netutil::MakeAddress(address, port);
  // Not an address: it could never be sent to.
  if (a.IsNull()) {
    NET_LOG(ERR, "Invalid DNS server address: %s", address.GetConstData());
    return;
  }
  _servers.PushBack(a);
}

void DnsResolver::RemoveDnsServer(VString address, unsigned short port) {
  NET_LOG(DBG, "%s, Server( %s, %d )", __func__, address.GetConstData(), port);
  if (port == 0) port = kDnsPort;
  int i = FindDnsServer(address, port);
  if (i >= 0) _servers.RemoveAt(static_cast<uint32_t>(i));
}

void DnsResolver::RemoveDnsServers() {
  NET_LOG(DBG, "%s, Clear DNS server list.", __func__);
  _servers.Clear();
}

int DnsResolver::Resolve(VString name, DnsType type, IDnsResolverListner* listener, int localIpIndex,
                         int timeout, int interval) {
  NET_LOG(DBG, "%s, Resolve query(%s, %d).", __func__, name.GetConstData(), static_cast<int>(type));
  VRefPtr<IResolverProcess> process;
  int result = CreateResolverProcess(&process);
  if (result != 0) {
    NET_LOG(ERR, "%s, Fail to create ResolverProcess(%d).", __func__, result);
    return result;
  }
  // The process works on its own copy of the servers.
  for (uint32_t i = 0; i < _servers.Size(); ++i) {
    process->AddDnsServer(_servers[i]->GetAddressString(), _servers[i]->GetPort());
  }
  if (!AddResolverProcess(process.Get())) {
    NET_LOG(ERR, "%s, Fail to add ResolverProcess(%p) to List.", __func__, static_cast<void*>(process.Get()));
    return DNS_ERR_INTERNAL;
  }
  result = process->Resolve(name, type, listener, localIpIndex, timeout, interval);
  if (result != 0) NET_LOG(ERR, "%s, Fail to call ResolverProcess::Resolve.", __func__);
  return result;
}

int DnsResolver::CreateResolverProcess(IResolverProcess** out) {
  NET_LOG(DBG, "%s, Item(%p)", __func__, static_cast<void*>(out));
  if (!out) {
    NET_LOG(ERR, "%s, resolverProcess is NULL", __func__);
    return DNS_ERR_INTERNAL;
  }
  VRefObject<ResolverProcess>* p = V_NEW(VRefObject<ResolverProcess>);
  if (!p) {
    NET_LOG(ERR, "%s, Fail to allocation.", __func__);
    return DNS_ERR_MEMORY;
  }
  *out = p;
  return DNS_ERR_NONE;
}

bool DnsResolver::AddResolverProcess(IResolverProcess* process) {
  if (!process) {
    NET_LOG(ERR, "<Bad Param> (%s), param:%d(0x%x), ret:%d(0x%x)", "resolverProcess!=NULL", 0, 0, 0, 0);
    return false;
  }
  NET_LOG(DBG, "%s, Item(%p)", __func__, static_cast<void*>(process));
  process->SetProcessState(PROCESS_STATE_ADDED);
  process->SetCurrentQueryType(QUERY_TYPE_NONE);
  if (!_processes.PushBack(VRefPtr<IResolverProcess>(process))) {
    NET_LOG(ERR, "%s, Fail to add resolverProcess.", __func__);
    return false;
  }
  return true;
}

bool DnsResolver::RemoveResolverProcess(IResolverProcess* process) {
  NET_LOG(DBG, "%s, Remove ResolverProcess(%p).", __func__, static_cast<void*>(process));
  bool removed = false;
  for (uint32_t i = 0; i < _processes.Size(); ++i) {
    if (_processes[i].Get() == process) {
      NET_LOG(VERBOSE, "%s, Found ResoverProcess(%p)", __func__, static_cast<void*>(process));
      // Out of the list first: the process may go with this reference.
      VRefPtr<IResolverProcess> held = _processes[i];
      _processes.RemoveAt(i);
      held = nullptr;
      removed = true;
      break;
    }
  }
  if (!removed) NET_LOG(ERR, "%s, Fail to remove.", __func__);
  NET_LOG(VERBOSE, "%s, Remained ResolverProcess is %d.", __func__, static_cast<int>(_processes.Size()));
  return removed;
}

bool DnsResolver::ClearResolverProcesses() {
  NET_LOG(DBG, "%s, Remove all ResolverProcesses.", __func__);
  // Detached from the member before the references go, as a going process may call back.
  Vector<VRefPtr<IResolverProcess> > going = _processes;
  _processes.Clear();
  going.Clear();
  return true;
}

void DnsResolver::ResolveCache(VString name, DnsType type, Vector<VRefPtr<IDnsResourceRecord> >& records) {
  NET_LOG(DBG, "%s, Resolver SimpleDnsCache. Query(%s, %d)", __func__, name.GetConstData(), static_cast<int>(type));
  _cache.Resolve(name, type, records);
}

int DnsResolver::AddEntryToCache(Vector<VRefPtr<IDnsResourceRecord> >& records) {
  NET_LOG(DBG, "%s, Add entry to SimpleDnsCache(records(%d).", __func__, static_cast<int>(records.Size()));
  return _cache.AddEntry(records);
}

bool DnsResolver::RemoveEntryFromCache(VString name, DnsType type) {
  NET_LOG(DBG, "%s, Remove entry from SimpleDnsCache. Query(%s, %d)", __func__, name.GetConstData(), static_cast<int>(type));
  return _cache.RemoveEntry(name, type) != 0;
}

void DnsResolver::ClearEntriesFromCache() {
  NET_LOG(DBG, "%s, Clear entries from SimpleDnsCache.", __func__);
  _cache.ClearEntries();
}
