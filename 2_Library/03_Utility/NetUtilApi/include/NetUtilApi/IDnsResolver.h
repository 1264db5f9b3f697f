// The multi-query DNS resolver: every Resolve runs as its own process (cache, UDP exchange,
// fail-over, CNAME chase) beside the others, the outcome to the caller's listener. The one
// resolver comes from INetUtilFactory::GetDnsResolver(); Stack thread only (its cache locks).
#ifndef NETUTILAPI_IDNSRESOLVER_H
#define NETUTILAPI_IDNSRESOLVER_H

#include "BaseApi/IRef.h"
#include "BaseApi/VListener.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"
#include "NetUtilApi/DnsTypes.h"
#include "NetUtilApi/IDnsResourceRecord.h"

// Implemented by a caller of the resolver; looked up by identifier when a process reports.
class IDnsResolverListner : public VListener {
 public:
  // Every answer collected for name and along its CNAME chain, each once. The result is not
  // read.
  virtual int OnReceiveResult(VString name, DnsType type,
                              Vector<VRefPtr<IDnsResourceRecord> >& records) = 0;
  virtual int OnError(VString name, DnsType type, DnsErrorType error) = 0;
};

enum ResolverProcessState : int {
  PROCESS_STATE_NONE = 0,
  PROCESS_STATE_ADDED = 1,
  PROCESS_STATE_QUERYING = 2,
  PROCESS_STATE_ANSWERED = 3,
  PROCESS_STATE_DETACHED = 4,
};

// Where the current answer comes from.
enum DnsQueryType : int {
  QUERY_TYPE_NONE = 0,
  QUERY_TYPE_CACHE = 1,
  QUERY_TYPE_SERVER = 2,
};

// One query of the resolver, made and listed by it.
class IResolverProcess : public virtual IRef {
 public:
  virtual void AddDnsServer(VString address, unsigned short port) = 0;  // port 0: 53
  virtual void RemoveDnsServer(VString address, unsigned short port) = 0;
  virtual void RemoveDnsServers() = 0;
  // 0 when running (the outcome follows through the listener), else a DnsErrorType.
  virtual int Resolve(VString name, DnsType type, IDnsResolverListner* listener, int localIpIndex,
                      int timeout, int interval) = 0;
  virtual void SetProcessState(ResolverProcessState state) = 0;
  virtual ResolverProcessState GetProcessState() = 0;
  virtual void SetCurrentQueryType(DnsQueryType type) = 0;
  virtual DnsQueryType GetCurrentQueryType() = 0;
};

class IDnsResolver {
 public:
  virtual void AddDnsServer(VString address, unsigned short port) = 0;  // port 0: 53
  virtual void RemoveDnsServer(VString address, unsigned short port) = 0;
  virtual void RemoveDnsServers() = 0;
  // localIpIndex -1: the main local address; timeout < 1: 5000 ms; interval 0: 2000 ms.
  // 0, or the code of the failed start (the listener then hears nothing).
  virtual int Resolve(VString name, DnsType type, IDnsResolverListner* listener, int localIpIndex,
                      int timeout, int interval) = 0;
  virtual bool RemoveResolverProcess(IResolverProcess* process) = 0;
  virtual bool ClearResolverProcesses() = 0;
  // Appends the live cached records of name with the type or CNAME.
  virtual void ResolveCache(VString name, DnsType type,
                            Vector<VRefPtr<IDnsResourceRecord> >& records) = 0;
  virtual int AddEntryToCache(Vector<VRefPtr<IDnsResourceRecord> >& records) = 0;  // 0 or 12
  virtual bool RemoveEntryFromCache(VString name, DnsType type) = 0;
  virtual void ClearEntriesFromCache() = 0;
  virtual ~IDnsResolver() = default;
};

#endif
