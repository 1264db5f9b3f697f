// The DNS resolver: the servers every new query starts with, the running queries (one
// ResolverProcess each) and the record cache they share. The factory's one object; Stack
// thread only, but for the cache, which locks.
#ifndef NETUTILAPI_DNSRESOLVER_H
#define NETUTILAPI_DNSRESOLVER_H

#include "BaseApi/IVSockAddr.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/Vector.h"
#include "NetUtilApi/IDnsResolver.h"
#include "SimpleDnsCache.h"

class DnsResolver : public IDnsResolver {
 public:
  DnsResolver() = default;
  ~DnsResolver() override;
  DnsResolver(const DnsResolver&) = delete;
  DnsResolver& operator=(const DnsResolver&) = delete;

  void AddDnsServer(VString address, unsigned short port) override;
  void RemoveDnsServer(VString address, unsigned short port) override;
  void RemoveDnsServers() override;
  int Resolve(VString name, DnsType type, IDnsResolverListner* listener, int localIpIndex,
              int timeout, int interval) override;
  bool RemoveResolverProcess(IResolverProcess* process) override;
  bool ClearResolverProcesses() override;
  void ResolveCache(VString name, DnsType type, Vector<VRefPtr<IDnsResourceRecord> >& records) override;
  int AddEntryToCache(Vector<VRefPtr<IDnsResourceRecord> >& records) override;
  bool RemoveEntryFromCache(VString name, DnsType type) override;
  void ClearEntriesFromCache() override;

  int CreateResolverProcess(IResolverProcess** out);
  bool AddResolverProcess(IResolverProcess* process);
  int FindDnsServer(VString address, unsigned short port);

  uint32_t GetProcessCount() const { return _processes.Size(); }
  uint32_t GetServerCount() const { return _servers.Size(); }

 private:
  SimpleDnsCache _cache;
  Vector<VRefPtr<IResolverProcess> > _processes;
  Vector<VRefPtr<IVSockAddr> > _servers;
};

#endif
