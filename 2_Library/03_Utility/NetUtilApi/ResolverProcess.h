// One query of the DNS resolver: cache first, then its servers over UDP with retransmission
// and fail-over under one deadline, CNAME targets followed breadth-first, and the collected
// answers or an error to the caller's listener; then it leaves the resolver's list. Made and
// listed by DnsResolver; Stack thread only.
#ifndef NETUTILAPI_RESOLVERPROCESS_H
#define NETUTILAPI_RESOLVERPROCESS_H

#include <stdint.h>

#include "BaseApi/IVSockAddr.h"
#include "BaseApi/IVSocket.h"
#include "BaseApi/IVTimer.h"
#include "BaseApi/VRefPtr.h"
#include "DnsStreamExchange.h"
#include "NetUtilApi/DnsPacket.h"
#include "NetUtilApi/IDnsResolver.h"

class ResolverProcess : public IResolverProcess,
                        public IVTimerListener,
                        public IVSocketListener,
                        private DnsStreamExchange::Owner {
 public:
  // The request in flight: its identifier, both messages, the socket and the timer.
  class ResolverTransaction : public IRef {
   public:
    uint16_t id = 0;
    VRefPtr<DnsPacket> request;
    VRefPtr<DnsPacket> response;
    VRefPtr<IVSocket> socket;
    VRefPtr<IVTimer> timer;
  };

  ResolverProcess() = default;
  ~ResolverProcess() override;
  ResolverProcess(const ResolverProcess&) = delete;
  ResolverProcess& operator=(const ResolverProcess&) = delete;

  void AddDnsServer(VString address, unsigned short port) override;
  void RemoveDnsServer(VString address, unsigned short port) override;
  void RemoveDnsServers() override;
  int Resolve(VString name, DnsType type, IDnsResolverListner* listener, int localIpIndex,
              int timeout, int interval) override;
  void SetProcessState(ResolverProcessState state) override { _processState = state; }
  ResolverProcessState GetProcessState() override { return _processState; }
  void SetCurrentQueryType(DnsQueryType type) override { _currentQueryType = type; }
  DnsQueryType GetCurrentQueryType() override { return _currentQueryType; }
  int OnTimer(IVTimer* timer) override;
  int OnSocketEvent(IVSocket* socket, int event, int error) override;

  int FindDnsServer(VString address, unsigned short port);
  int CreateDnsRequest(DnsPacket** out, VString name, DnsType type);
  int CreateDnsResponse(DnsPacket** out, VString name, DnsType type);
  int SendDnsRequest(DnsPacket* request);
  void OnReceive(IVSocket* socket, int error);
  void FireOnProcess();
  bool CheckCnameAnswer(VString name, Vector<VRefPtr<IDnsResourceRecord> >& records);
  bool CheckAnswer(VString name, DnsType type, Vector<VRefPtr<IDnsResourceRecord> >& records);
  int RecursiveQuery();
  void AddAnswers(Vector<VRefPtr<IDnsResourceRecord> >& srcAnswers,
                  Vector<VRefPtr<IDnsResourceRecord> >& dst);
  void FireOnReceiveResult();
  void FireOnError(DnsErrorType error);
  void Uninit();
  void DetachProcessFromList(ResolverProcessState state, DnsQueryType type);

  // For tests: the state the process keeps.
  int GetTimeout() const { return _timeout; }
  int GetInterval() const { return _interval; }
  uint32_t GetServerCount() const { return _servers.Size(); }

 private:
  int CreateResolverTransaction();
  // Looks in the cache for _sname; with hits (answered) their delivery is armed. 0 or the
  // failure's code.
  int AnswerFromCache(bool setDeadline, bool& answered);
  int ServerQuery(bool fromResolve);
  IDnsResolverListner* Listener();
  void OnStreamMessage(const unsigned char* data, int length) override;
  void OnStreamFailed() override;
  // Judges the answer of the server at index (over UDP), or of the TCP exchange (index -1).
  void TakeAnswer(DnsPacket* response, int decoded, int index);
  // The current server failed the request: the next one is asked, or the process fails.
  void NextServer(DnsErrorType error);

  DnsType _qtype = DNS_TYPE_NONE;
  VString _qname;
  VString _sname;
  Vector<VRefPtr<IDnsResourceRecord> > _cnameForSname;
  DnsQueryType _currentQueryType = QUERY_TYPE_NONE;
  ResolverProcessState _processState = PROCESS_STATE_NONE;
  VRefPtr<ResolverTransaction> _transaction;
  Vector<VRefPtr<IDnsResourceRecord> > _answer;
  uint64_t _listenerId = 0;
  unsigned long long _deadline = 0;
  int _timeout = 5000;
  int _interval = 2000;
  int _serverIndex = 0;
  Vector<VRefPtr<IVSockAddr> > _servers;
  int _localIpIndex = -1;
  VString _localText;  // the local address the request goes from
  DnsStreamExchange _stream{this};
};

#endif
