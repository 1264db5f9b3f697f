#include "ResolverProcess.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVListenerMgr.h"
#include "BaseApi/IVStream.h"
#include "BaseApi/IVTimerManager.h"
#include "NetUtilApi/INetUtilFactory.h"
#include "NetUtilApi/INetUtility.h"
#include "NetUtilCommon.h"
#include "NetUtilFactory.h"
#include "QH_Types.h"
#include "SimpleDnsCache.h"

namespace {

const unsigned short kDnsPort = 53;
const int kDefaultTimeout = 5000;
const int kDefaultInterval = 2000;
const int kCacheAnswerDelay = 100;
const int kReceiveBuffer = 4096;

using netutil::Now;
using netutil::Timers;

IDnsResolver* Resolver() { return INetUtilFactory::GetNetUtilFactory()->GetDnsResolver(); }

bool SameName(VString a, VString b) { return a.CompareNoCase(b.GetConstData()) == 0; }

bool Holds(Vector<VRefPtr<IDnsResourceRecord> >& list, IDnsResourceRecord* record) {
  for (uint32_t i = 0; i < list.Size(); ++i) {
    if (SimpleDnsCache::SameRecord(list[i].Get(), record)) return true;
  }
  return false;
}

VString TargetOf(IDnsResourceRecord* record) {
  auto* c = dynamic_cast<IDnsResourceRecordCNAME*>(record);
  return c ? c->GetCname() : VString();
}

}  // namespace

ResolverProcess::~ResolverProcess() {
  if (_transaction.IsNull()) return;
  if (!_transaction->timer.IsNull()) Timers()->KillTimer(_transaction->timer.Get());
  if (!_transaction->socket.IsNull()) _transaction->socket->Close();
}

int ResolverProcess::FindDnsServer(VString address, unsigned short port) {
  return netutil::FindServer(_servers, address, port);
}

void ResolverProcess::AddDnsServer(VString address, unsigned short port) {
  NET_LOG(DBG, "%s( %s, %d )", __func__, address.GetConstData(), port);
  // The port as given: a 0 stored as 53 is not found again under 0.
  if (FindDnsServer(address, port) >= 0) return;
  VRefPtr<IVSockAddr> a = netutil::MakeAddress(address, port == 0 ? kDnsPort : port);
  if (a.IsNull()) {
    NET_LOG(ERR, "Invalid DNS server address: %s", address.GetConstData());
    return;
  }
  _servers.PushBack(a);
}

void ResolverProcess::RemoveDnsServer(VString address, unsigned short port) {
  NET_LOG(DBG, "%s( %s, %d )", __func__, address.GetConstData(), port);
  if (port == 0) port = kDnsPort;
  int i = FindDnsServer(address, port);
  if (i >= 0) _servers.RemoveAt(static_cast<uint32_t>(i));
}

void ResolverProcess::RemoveDnsServers() {
  NET_LOG(DBG, "%s", __func__);
  _servers.Clear();
}

int ResolverProcess::CreateDnsRequest(DnsPacket** out, VString name, DnsType type) {
  int result = netutil::NewDnsQuery(out, name, type);
  if (result != 0) NET_LOG(ERR, "%s, Fail to create DNS packet!", __func__);
  return result;
}

int ResolverProcess::CreateDnsResponse(DnsPacket** out, VString name, DnsType type) {
  if (_transaction.IsNull() || _transaction->request.IsNull()) {
    NET_LOG(VERBOSE, "%s, First, create dns request.", __func__);
    return DNS_ERR_INTERNAL;
  }
  int result = netutil::NewDnsQuery(out, name, type);
  if (result != 0) {
    NET_LOG(ERR, "%s, Fail to create DNS packet!", __func__);
    return result;
  }
  (*out)->messageId = _transaction->request->messageId;
  (*out)->flags[0] = 0x81;  // QR and RD
  return DNS_ERR_NONE;
}

int ResolverProcess::CreateResolverTransaction() {
  VRefObject<ResolverTransaction>* t = V_NEW(VRefObject<ResolverTransaction>);
  if (!t) return DNS_ERR_MEMORY;
  _transaction = VRefPtr<ResolverTransaction>(t, true);
  return DNS_ERR_NONE;
}

int ResolverProcess::Resolve(VString name, DnsType type, IDnsResolverListner* listener,
                             int localIpIndex, int timeout, int interval) {
  NET_LOG(DBG, "%s(%s, %d, %p, %d, %d, %d)", __func__, name.GetConstData(), static_cast<int>(type),
          static_cast<void*>(listener), localIpIndex, timeout, interval);
  if (!listener) {
    NET_LOG(ERR, "%s, Listener is NULL!", __func__);
    return DNS_ERR_NO_LISTENER;
  }
  // Leaving the list may drop the last other reference.
  VRefPtr<IResolverProcess> self(this);
  _listenerId = listener->GetID();
  _timeout = timeout > 0 ? timeout : kDefaultTimeout;
  // A negative interval would resend at every walk until the deadline.
  _interval = interval > 0 ? interval : kDefaultInterval;
  _localIpIndex = localIpIndex;
  _qtype = type;
  _qname = name;
  _sname = name;
  SetProcessState(PROCESS_STATE_QUERYING);
  SetCurrentQueryType(QUERY_TYPE_CACHE);
  VRefPtr<DnsPacket> request;
  int result = CreateDnsRequest(&request, _sname, _qtype);
  if (result != 0) {
    NET_LOG(ERR, "%s, Fail to create DnsPacket for request.", __func__);
    DetachProcessFromList(PROCESS_STATE_DETACHED, QUERY_TYPE_CACHE);
    return result;
  }
  if (CreateResolverTransaction() != 0) {
    NET_LOG(ERR, "%s, Fail to create ResolverTransaction.", __func__);
    DetachProcessFromList(PROCESS_STATE_DETACHED, QUERY_TYPE_CACHE);
    return DNS_ERR_MEMORY;
  }
  _transaction->request = request;
  _transaction->id = request->messageId;
  bool answered = false;
  result = AnswerFromCache(true, answered);
  if (result != 0) {
    DetachProcessFromList(PROCESS_STATE_DETACHED, QUERY_TYPE_CACHE);
    return result;
  }
  if (answered) return DNS_ERR_NONE;
  SetProcessState(PROCESS_STATE_QUERYING);
  SetCurrentQueryType(QUERY_TYPE_SERVER);
  result = ServerQuery(true);
  if (result == DNS_ERR_NO_SERVER) {
    Uninit();
  } else if (result != 0) {
    Uninit();
    DetachProcessFromList(PROCESS_STATE_DETACHED, QUERY_TYPE_SERVER);
  }
  return result;
}

int ResolverProcess::AnswerFromCache(bool setDeadline, bool& answered) {
  answered = false;
  Vector<VRefPtr<IDnsResourceRecord> > hits;
  Resolver()->ResolveCache(_sname, _qtype, hits);
  if (hits.Size() == 0) return DNS_ERR_NONE;
  NET_LOG(VERBOSE, "%s, Success to get answer(%d).", __func__, static_cast<int>(hits.Size()));
  VRefPtr<DnsPacket> response;
  int result = CreateDnsResponse(&response, _sname, _qtype);
  if (result != 0) {
    NET_LOG(ERR, "%s, Fail to create DnsPacket for cache response.", __func__);
    return result;
  }
  response->answerCount = static_cast<uint16_t>(hits.Size() > 0xFFFF ? 0xFFFF : hits.Size());
  response->answers = hits;
  _transaction->response = response;
  SetProcessState(PROCESS_STATE_ANSWERED);
  SetCurrentQueryType(QUERY_TYPE_CACHE);
  if (setDeadline) _deadline = Now() + static_cast<unsigned long long>(_timeout);
  if (!netutil::ArmNewTimer(_transaction->timer, kCacheAnswerDelay, this)) {
    NET_LOG(ERR, "%s, Fail to set timer.", __func__);
    return DNS_ERR_INTERNAL;
  }
  answered = true;
  return DNS_ERR_NONE;
}

int ResolverProcess::ServerQuery(bool fromResolve) {
  if (_localIpIndex != -1) NET_LOG(VERBOSE, "%s, localIpIndex:%d.", __func__, _localIpIndex);
  V_LocalIP* local = netutil::LocalIp(_localIpIndex);
  if (!local) {
    NET_LOG(ERR, "%s, Local IP is null", __func__);
    return DNS_ERR_INTERNAL;
  }
  VString localText = local->ipString;
  int localVersion = local->version;
  _localText = localText;
  if (_servers.Size() == 0) {
    NET_LOG(INFO, "%s, DNS server was not set. Get DNS server info from system property..", __func__);
    Vector<VString> system;
    INetUtilFactory::GetNetUtilFactory()->GetNetUtility()->GetDnsServer(localText, system);
    for (uint32_t i = 0; i < system.Size(); ++i) {
      NET_LOG(DBG, "%s, %dth DNS server from system: %s", __func__, static_cast<int>(i + 1),
              system[i].GetConstData());
      AddDnsServer(system[i], 0);
    }
    if (!fromResolve) _serverIndex = 0;
  }
  if (_servers.Size() == 0) {
    NET_LOG(ERR, "%s, DNS server is not registered!", __func__);
    return DNS_ERR_NO_SERVER;
  }
  if (!IBaseApi::GetBaseFactory()->CreateSocket(&_transaction->socket) || _transaction->socket.IsNull()) {
    _transaction->socket = nullptr;
    NET_LOG(ERR, "%s, Fail to Create IVSocket!", __func__);
    return DNS_ERR_MEMORY;
  }
  IVSocket* socket = _transaction->socket.Get();
  int result = socket->Socket(localVersion == 6 ? AF_INET6 : AF_INET, SOCK_DGRAM, 0, V_SOCKET_MASK_ALL);
  if (result != 0) {
    NET_LOG(ERR, "%s, Fail to Create Socket! ret = %d", __func__, result);
    return DNS_ERR_SOCKET;
  }
  VRefPtr<IVSockAddr> bindAddress = netutil::MakeAddress(localText, 0);
  sockaddr* sa = nullptr;
  int saLength = 0;
  result = -1;
  if (!bindAddress.IsNull() && bindAddress->GetSockAddr(&sa, &saLength) && sa) {
    result = socket->Bind(sa, saLength);
  }
  if (result != 0) {
    NET_LOG(ERR, "%s, Fail to Socket Binding! Local IP : %s, Local Port : %d, ret = %d", __func__,
            localText.GetConstData(), 0, result);
    return DNS_ERR_BIND;
  }
  IVSocketListener* self = this;
  socket->SetListener(self);
  if (fromResolve) {
    _serverIndex = 0;
    _deadline = Now() + static_cast<unsigned long long>(_timeout);
  }
  result = SendDnsRequest(_transaction->request.Get());
  if (result != 0) {
    NET_LOG(ERR, "%s, Fail to send packet for DNS request. Error(%d)", __func__, result);
  }
  return result;
}

int ResolverProcess::SendDnsRequest(DnsPacket* request) {
  if (!request) {
    NET_LOG(ERR, "<Bad Param> (%s), param:%d(0x%x), ret:%d(0x%x)", "request!=NULL", 0, 0,
            DNS_ERR_INTERNAL, DNS_ERR_INTERNAL);
    return DNS_ERR_INTERNAL;
  }
  NET_LOG(DBG, "%s, DnsPacket(%p).", __func__, static_cast<void*>(request));
  VRefPtr<IVStream> out;
  if (!IBaseApi::GetBaseFactory()->CreateStream(&out) || out.IsNull()) {
    NET_LOG(ERR, "%s, Fail to encode DNS Request!", __func__);
    return DNS_ERR_MEMORY;
  }
  int encoded = request->Encode(out.Get());
  if (encoded != 0) {
    NET_LOG(ERR, "%s, Fail to encode DNS Request!", __func__);
    return encoded;
  }
  if (_servers.Size() == 0) {
    NET_LOG(ERR, "%s, No DNS server is registered!", __func__);
    return DNS_ERR_NO_SERVER;
  }
  if (_transaction.IsNull() || _transaction->socket.IsNull()) return DNS_ERR_SOCKET;
  for (; _serverIndex >= 0 && _serverIndex < static_cast<int>(_servers.Size()); ++_serverIndex) {
    sockaddr* sa = nullptr;
    int saLength = 0;
    int result = -1;
    int sent = 0;
    if (_servers[static_cast<uint32_t>(_serverIndex)]->GetSockAddr(&sa, &saLength) && sa) {
      result = _transaction->socket->SendTo(out->GetBasePtr(), static_cast<int>(out->GetDataSize()),
                                            &sent, sa, saLength);
    }
    if (result != 0 && result != V_E_WOULDBLOCK) {
      NET_LOG(ERR, "%s, Fail to send DNS Packet! err = %d", __func__, result);
      continue;
    }
    // A send that would block is retried by the retransmission, which also keeps the deadline.
    if (result == V_E_WOULDBLOCK) {
      NET_LOG(DBG, "%s, SendTo returns WOULDBLOCK", __func__);
    } else {
      NET_LOG(DBG, "%s, SendTo success.", __func__);
    }
    if (!netutil::ArmNewTimer(_transaction->timer, _interval, this)) {
      NET_LOG(ERR, "%s, Fail to set Timer!", __func__);
      return DNS_ERR_INTERNAL;
    }
    NET_LOG(DBG, "%s, Retransmission interval: %d, Timeout: %d", __func__, _interval, _timeout);
    return DNS_ERR_NONE;
  }
  NET_LOG(ERR, "%s, Fail to send to all servers!", __func__);
  return DNS_ERR_SEND;
}

int ResolverProcess::OnTimer(IVTimer* timer) {
  VRefPtr<IResolverProcess> self(this);
  if (_transaction.IsNull() || !timer || timer != _transaction->timer.Get()) {
    NET_LOG(ERR, "%s, Callback timer is not matched. State(%d), query type(%d).", __func__,
            static_cast<int>(_processState), static_cast<int>(_currentQueryType));
    return 0;
  }
  if (_currentQueryType == QUERY_TYPE_CACHE && _processState == PROCESS_STATE_ANSWERED) {
    FireOnProcess();
    return 0;
  }
  if (_currentQueryType == QUERY_TYPE_SERVER && _processState == PROCESS_STATE_QUERYING) {
    NET_LOG(INFO, "%s, Timer expires", __func__);
    int32_t remaining = static_cast<int32_t>(static_cast<uint32_t>(_deadline) - static_cast<uint32_t>(Now()));
    int result = 0;
    if (remaining <= 0) {
      _stream.Stop();
      if (_serverIndex + 1 < static_cast<int>(_servers.Size())) {
        ++_serverIndex;
        result = SendDnsRequest(_transaction->request.Get());
      } else {
        NET_LOG(ERR, "%s, DNS request is time-out.", __func__);
        FireOnError(DNS_ERR_TIMEOUT);
        return 0;
      }
    } else if (remaining > _interval && !_stream.Running()) {  // over TCP nothing is sent again
      result = SendDnsRequest(_transaction->request.Get());
    } else {
      NET_LOG(DBG, "%s, Timeout interval: %d, Timeout: %d", __func__, static_cast<int>(remaining), _timeout);
      if (!netutil::ArmNewTimer(_transaction->timer, remaining, this)) {
        NET_LOG(ERR, "%s, Fail to set timer!", __func__);
        FireOnError(DNS_ERR_INTERNAL);
      }
      return 0;
    }
    if (result != 0) {
      NET_LOG(ERR, "%s, Fail to send packet for DNS request. Error(%d)", __func__, result);
      FireOnError(static_cast<DnsErrorType>(result));
    }
    return 0;
  }
  NET_LOG(ERR, "%s, Invalid ResolverProcess state. State(%d), queryType(%d).", __func__,
          static_cast<int>(_processState), static_cast<int>(_currentQueryType));
  Uninit();
  DetachProcessFromList(PROCESS_STATE_DETACHED, _currentQueryType);
  return 0;
}

int ResolverProcess::OnSocketEvent(IVSocket* socket, int event, int error) {
  NET_LOG(VERBOSE, "%s, Socket(%p), Event(%d), Error(%d).", __func__, static_cast<void*>(socket), event, error);
  VRefPtr<IResolverProcess> self(this);
  if (event == V_SOCKET_EVENT_READ) OnReceive(socket, error);
  return 0;
}

void ResolverProcess::OnReceive(IVSocket* socket, int error) {
  NET_LOG(DBG, "%s, Enter OnReceive(%p, %d)", __func__, static_cast<void*>(socket), error);
  if (_transaction.IsNull() || _transaction->socket.IsNull() || socket != _transaction->socket.Get()) {
    NET_LOG(ERR, "%s, Not my socket.", __func__);
    NET_LOG(ERR, "%s, Leave OnReceive(%p, %d)", __func__, static_cast<void*>(socket), error);
    return;
  }
  if (error != 0 && error != V_E_WOULDBLOCK) {
    NET_LOG(ERR, "%s, Fail to receive!", __func__);
    FireOnError(DNS_ERR_RECEIVE);
    return;
  }
  // Each datagram is judged on its own: the first that answers our request (RFC 5452 9.1: its
  // server, ID and question) is taken, so a stray one ahead of it loses nothing.
  unsigned char buffer[kReceiveBuffer];
  VRefPtr<DnsPacket> response;
  int decoded = 0;
  int index = -1;
  int result = 0;
  while (true) {
    sockaddr_storage from = {};
    int fromLength = socket->GetInetVersion() == 6 ? static_cast<int>(sizeof(sockaddr_in6))
                                                   : static_cast<int>(sizeof(sockaddr_in));
    int received = 0;
    result = socket->ReceiveFrom(buffer, sizeof buffer, &received, reinterpret_cast<sockaddr*>(&from),
                                 &fromLength);
    if (result != 0) break;
    // Once the request went over TCP, what still comes over UDP is late.
    if (!response.IsNull() || _stream.Running()) continue;
    VString senderText;
    unsigned short senderPort = 0;
    index = netutil::SenderOf(from, senderText, senderPort) ? FindDnsServer(senderText, senderPort) : -1;
    if (index < 0 || !netutil::ReadAnswer(buffer, received, *_transaction->request.Get(), response, decoded)) {
      response = nullptr;
    } else if (netutil::LateServerFailure(index, _serverIndex, decoded, *response.Get())) {
      response = nullptr;
      NET_LOG(INFO, "%s, Late failure of server %d, which was given up on: passed over.", __func__, index);
    }
  }
  NET_LOG(DBG, "%s, ReceiveFrom result: %d", __func__, result);
  if (result != V_E_WOULDBLOCK && response.IsNull()) {
    FireOnError(DNS_ERR_RECEIVE);
    return;
  }
  if (response.IsNull()) {
    // The retransmission timer still runs: the query goes on.
    NET_LOG(ERR, "%s, Received Packet is not my response.", __func__);
    NET_LOG(ERR, "%s, Leave OnReceive(%p, %d)", __func__, static_cast<void*>(socket), error);
    return;
  }
  TakeAnswer(response.Get(), decoded, index);
}

void ResolverProcess::OnStreamMessage(const unsigned char* data, int length) {
  VRefPtr<IResolverProcess> self(this);
  VRefPtr<DnsPacket> response;
  int decoded = 0;
  if (!netutil::ReadAnswer(data, length, *_transaction->request.Get(), response, decoded)) {
    NET_LOG(ERR, "%s, The answer over TCP is not my response.", __func__);
    FireOnError(DNS_ERR_RECEIVE);
    return;
  }
  TakeAnswer(response.Get(), decoded, -1);
}

void ResolverProcess::OnStreamFailed() {
  VRefPtr<IResolverProcess> self(this);
  // Where the whole answer cannot be fetched, the truncated one is not passed off as it.
  NET_LOG(ERR, "%s, The truncated answer cannot be read over TCP.", __func__);
  FireOnError(DNS_ERR_RECEIVE);
}

void ResolverProcess::NextServer(DnsErrorType error) {
  if (_serverIndex + 1 >= static_cast<int>(_servers.Size())) {
    FireOnError(error);
    return;
  }
  ++_serverIndex;
  int result = SendDnsRequest(_transaction->request.Get());
  if (result != 0) {
    NET_LOG(ERR, "%s, Fail to send packet for DNS request. Error(%d)", __func__, result);
    FireOnError(static_cast<DnsErrorType>(result));
  }
}

void ResolverProcess::TakeAnswer(DnsPacket* response, int decoded, int index) {
  if (index >= 0 && netutil::Truncated(*response)) {
    // RFC 7766 5: the question is asked again over TCP, of the server that truncated.
    if (!_stream.Start(_localText, _servers[static_cast<uint32_t>(index)].Get(), _transaction->request.Get())) {
      OnStreamFailed();
    } else {
      NET_LOG(INFO, "%s, Truncated answer: the request goes over TCP.", __func__);
    }
    return;
  }
  if (decoded == DNS_ERR_SERVER && netutil::AskNextServer(*response)) {
    NET_LOG(INFO, "%s, The server cannot answer: the next one is asked.", __func__);
    NextServer(DNS_ERR_SERVER);
    return;
  }
  if (!_transaction->timer.IsNull()) Timers()->KillTimer(_transaction->timer.Get());
  _transaction->timer = nullptr;
  if (decoded != 0) {
    NET_LOG(ERR, "%s, Fail to decode received packet!", __func__);
    FireOnError(static_cast<DnsErrorType>(decoded));
    return;
  }
  if (uint32_t dropped = netutil::KeepAnswersToTheQuestion(*response)) {
    NET_LOG(INFO, "%s, %u answer record(s) of other names dropped.", __func__, dropped);
  }
  Vector<VRefPtr<IDnsResourceRecord> > keep;
  netutil::CacheableRecords(*response, keep);
  if (keep.Size() > 0) Resolver()->AddEntryToCache(keep);
  _transaction->response = response;
  SetProcessState(PROCESS_STATE_ANSWERED);
  SetCurrentQueryType(QUERY_TYPE_SERVER);
  Uninit();
  FireOnProcess();
}

void ResolverProcess::FireOnProcess() {
  NET_LOG(DBG, "%s, Start process.", __func__);
  Vector<VRefPtr<IDnsResourceRecord> > empty;
  Vector<VRefPtr<IDnsResourceRecord> >& answers =
      _transaction.IsNull() || _transaction->response.IsNull() ? empty : _transaction->response->answers;
  bool follow = _cnameForSname.Size() >= 2 ||
                (CheckCnameAnswer(_sname, answers) && !CheckAnswer(_sname, _qtype, answers));
  if (!follow) {
    FireOnReceiveResult();
    return;
  }
  int result = RecursiveQuery();
  if (result != 0) FireOnError(static_cast<DnsErrorType>(result));
}

bool ResolverProcess::CheckCnameAnswer(VString name, Vector<VRefPtr<IDnsResourceRecord> >& records) {
  NET_LOG(DBG, "%s, Check CNAME.", __func__);
  for (uint32_t i = 0; i < records.Size(); ++i) {
    IDnsResourceRecord* r = records[i].Get();
    if (r && r->GetType() == DNS_TYPE_CNAME && SameName(r->GetName(), name)) {
      NET_LOG(VERBOSE, "%s, Found %s(%d) resource recrod.", __func__, name.GetConstData(), static_cast<int>(_qtype));
      return true;
    }
  }
  NET_LOG(INFO, "%s, Not found CNAME resource record.", __func__);
  return false;
}

bool ResolverProcess::CheckAnswer(VString name, DnsType type, Vector<VRefPtr<IDnsResourceRecord> >& records) {
  NET_LOG(DBG, "%s, Check answer(%s, %d).", __func__, name.GetConstData(), static_cast<int>(type));
  VString current = name;
  // Each step follows one CNAME of the section: more steps than records would be a loop.
  for (uint32_t step = 0; step <= records.Size(); ++step) {
    IDnsResourceRecord* alias = nullptr;
    for (uint32_t i = 0; i < records.Size(); ++i) {
      IDnsResourceRecord* r = records[i].Get();
      if (!r || !SameName(r->GetName(), current)) continue;
      if (r->GetType() == type) {
        NET_LOG(VERBOSE, "%s, Found %s(%d) resource record.", __func__, current.GetConstData(), static_cast<int>(type));
        return true;
      }
      if (!alias && type != DNS_TYPE_CNAME && r->GetType() == DNS_TYPE_CNAME) alias = r;
    }
    if (!alias) break;
    NET_LOG(VERBOSE, "%s, Found %s(%d) resource record.", __func__, current.GetConstData(), DNS_TYPE_CNAME);
    current = TargetOf(alias);
  }
  NET_LOG(INFO, "%s, Not found %s(%d) resource record.", __func__, name.GetConstData(), static_cast<int>(type));
  return false;
}

int ResolverProcess::RecursiveQuery() {
  NET_LOG(DBG, "%s, Start recursive query.", __func__);
  Vector<VRefPtr<IDnsResourceRecord> > empty;
  Vector<VRefPtr<IDnsResourceRecord> >& answers =
      _transaction.IsNull() || _transaction->response.IsNull() ? empty : _transaction->response->answers;
  bool first = _cnameForSname.Size() == 0;
  if (!first) _cnameForSname.RemoveAt(0);
  for (uint32_t i = 0; i < answers.Size(); ++i) {
    IDnsResourceRecord* r = answers[i].Get();
    if (!r || r->GetType() != DNS_TYPE_CNAME) continue;
    if (!first) {
      if (Holds(_answer, r)) {
        NET_LOG(VERBOSE, "%s, Already in _answer.", __func__);
        NET_LOG(VERBOSE, "%s, ####### pass to add resource record.", __func__);
        continue;
      }
      if (Holds(_cnameForSname, r)) {
        NET_LOG(VERBOSE, "%s, Already in _cnameForSname.", __func__);
        NET_LOG(VERBOSE, "%s, ####### pass to add resource record.", __func__);
        continue;
      }
    }
    _cnameForSname.PushBack(answers[i]);
  }
  if (_cnameForSname.Size() == 0) {
    FireOnReceiveResult();
    return DNS_ERR_NONE;
  }
  // The chase shares the query's deadline: a server that keeps naming new aliases cannot
  // hold the process (and what it collects) without end.
  if (static_cast<int32_t>(static_cast<uint32_t>(_deadline) - static_cast<uint32_t>(Now())) <= 0) {
    NET_LOG(ERR, "%s, DNS request is time-out.", __func__);
    return DNS_ERR_TIMEOUT;
  }
  _sname = TargetOf(_cnameForSname[0].Get());
  AddAnswers(answers, _answer);
  Uninit();
  SetProcessState(PROCESS_STATE_QUERYING);
  SetCurrentQueryType(QUERY_TYPE_CACHE);
  VRefPtr<DnsPacket> request;
  int result = CreateDnsRequest(&request, _sname, _qtype);
  if (result != 0) {
    NET_LOG(ERR, "%s, Fail to create DnsPacket for request.", __func__);
    return result;
  }
  _transaction->request = request;
  _transaction->id = request->messageId;
  _transaction->response = nullptr;
  bool answered = false;
  result = AnswerFromCache(false, answered);
  if (result != 0 || answered) return result;
  SetProcessState(PROCESS_STATE_QUERYING);
  SetCurrentQueryType(QUERY_TYPE_SERVER);
  return ServerQuery(false);
}

void ResolverProcess::AddAnswers(Vector<VRefPtr<IDnsResourceRecord> >& srcAnswers,
                                 Vector<VRefPtr<IDnsResourceRecord> >& dst) {
  NET_LOG(DBG, "%s, add resource records(%d) to srcAnswers.", __func__, static_cast<int>(srcAnswers.Size()));
  for (uint32_t i = 0; i < srcAnswers.Size(); ++i) {
    if (Holds(dst, srcAnswers[i].Get())) {
      NET_LOG(VERBOSE, "%s, Already in _answer.", __func__);
      NET_LOG(VERBOSE, "%s, ####### pass to add resource record.", __func__);
      continue;
    }
    dst.PushBack(srcAnswers[i]);
  }
}

IDnsResolverListner* ResolverProcess::Listener() {
  if (_listenerId == 0) return nullptr;
  return dynamic_cast<IDnsResolverListner*>(
      IBaseApi::GetBaseFactory()->GetListenerManager()->Get(_listenerId));
}

void ResolverProcess::FireOnReceiveResult() {
  NET_LOG(DBG, "%s, Callback result.", __func__);
  if (!_transaction.IsNull() && !_transaction->response.IsNull()) {
    AddAnswers(_transaction->response->answers, _answer);
  }
  IDnsResolverListner* listener = Listener();
  Uninit();
  if (listener) {
    NET_LOG(DBG, "%s, Before listner->OnReceiveResult()", __func__);
    listener->OnReceiveResult(_qname, _qtype, _answer);
    NET_LOG(DBG, "%s, Leave listner->OnReceiveResult()", __func__);
  }
  DetachProcessFromList(PROCESS_STATE_DETACHED, _currentQueryType);
}

void ResolverProcess::FireOnError(DnsErrorType error) {
  NET_LOG(DBG, "%s, Callback error. ErrorType(%d)", __func__, static_cast<int>(error));
  IDnsResolverListner* listener = Listener();
  Uninit();
  if (listener) {
    NET_LOG(DBG, "%s, Before listner->OnError()", __func__);
    listener->OnError(_qname, _qtype, error);
    NET_LOG(DBG, "%s, Leave listner->OnError()", __func__);
  }
  DetachProcessFromList(PROCESS_STATE_DETACHED, _currentQueryType);
}

void ResolverProcess::Uninit() {
  NET_LOG(DBG, "%s, Uninit resource", __func__);
  _stream.Stop();
  if (_transaction.IsNull()) return;
  if (!_transaction->timer.IsNull()) Timers()->KillTimer(_transaction->timer.Get());
  _transaction->timer = nullptr;
  if (!_transaction->socket.IsNull()) _transaction->socket->Close();
  _transaction->socket = nullptr;
}

void ResolverProcess::DetachProcessFromList(ResolverProcessState state, DnsQueryType type) {
  NET_LOG(DBG, "%s, Detach ResolverProcess(%p) from list", __func__, static_cast<void*>(this));
  SetProcessState(state);
  SetCurrentQueryType(type);
  // The list may have held the last lasting reference: nothing may follow this.
  if (!Resolver()->RemoveResolverProcess(this)) {
    NET_LOG(ERR, "%s, Fail to remove this ResolverProcess.", __func__);
  }
}
