#include "TcpChannel.h"

#include <string.h>

#include <iterator>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "BaseApi/IVLogger.h"
#include "BaseApi/IVSimplePacket.h"
#include "BaseApi/IVSockAddr.h"
#include "BaseApi/IVTimerManager.h"
#include "BaseApi/VNew.h"
#include "TransportReports.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipMessage.h"
#include "QH_Time.h"
#include "QH_Types.h"
#include "SipApi/ISipTimeoutSetter.h"
#include "InviteClientTransaction.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "KorvaneApi/ISipCallID.h"
#include "KorvaneApi/ISipMethod.h"
#include "KorvaneApi/ISipVia.h"
#include "NonInviteClientTransaction.h"
#include "SipDialog.h"
#include "SipFactory.h"
#include "SipStack.h"
#include "SipStackManager.h"
#include "SipLog.h"
#include "SipTransportListeners.h"

namespace {

uint64_t Now() { return static_cast<uint64_t>(QH_TmGetMilisec()); }

VString HistoryKey(const VString& local, const VString& global, const VString& branch) {
  return local + ":" + global + ":" + branch;
}

}  // namespace

TcpChannel::TcpChannel()
    : _writeBuffer(nullptr),
      _writeLength(0),
      _channelListenerId(0),
      _crlfListenerId(0),
      _firstMessageMs(0),
      _lastMessageAt(Now()),
      _accepted(false),
      _receivedMessage(false),
      _occupiedUnits(0),
      _writeReady(false),
      _closed(false),
      _closeWhenFlushed(false),
      _resource("TcpChannel") {}

TcpChannel::~TcpChannel() {
  SIP_LOG(DBG, "~TcpChannel");
  if (!_socket.IsNull()) {
    _socket->SetListener(nullptr);
    _socket->Close();
  }
  if (!_historyTimer.IsNull()) {
    IBaseApi::GetBaseFactory()->GetTimerManager()->KillTimer(_historyTimer.Get());
  }
  if (!_firstMessageTimer.IsNull()) {
    IBaseApi::GetBaseFactory()->GetTimerManager()->KillTimer(_firstMessageTimer.Get());
  }
  if (_writeBuffer) V_Free(_writeBuffer);
}

bool TcpChannel::PreCreate() {
  if (!IBaseApi::GetBaseFactory()->CreateTimer(&_historyTimer) || _historyTimer.IsNull() ||
      !IBaseApi::GetBaseFactory()->CreateTimer(&_firstMessageTimer) ||
      _firstMessageTimer.IsNull()) {
    SIP_LOG(ERR, "CreateTimer Fail");
    return false;
  }
  if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipPacketList(&_unsent) || _unsent.IsNull()) {
    SIP_LOG(ERR, "CreateSipPacketList Fail");
    return false;
  }
  if (!_framer.Ready()) {
    SIP_LOG(ERR, "Allocate (read buffer) fail");
    return false;
  }
  _writeBuffer = static_cast<char*>(V_AllocDbg(kWriteBufferSize, __FILE__, __LINE__));
  if (!_writeBuffer) {
    SIP_LOG(ERR, "Allocate (write buffer) fail");
    return false;
  }
  return true;
}

void TcpChannel::SetSocket(IVSocket* socket, IVSockAddr* peer) {
  SIP_CHECK_VALUE(socket != nullptr, "socket != NULL", socket, );
  _socket = socket;
  _peerAtSet = nullptr;
  if (peer) {
    VRefPtr<IVSockAddr> copy;
    if (IBaseApi::GetBaseFactory()->CreateSockAddr(&copy, peer->GetInetVersion()) &&
        !copy.IsNull() && peer->Copy(copy.Get())) {
      _peerAtSet = copy;
      return;
    }
  }
  GetPeerSockAddr(&_peerAtSet);
}

void TcpChannel::AddTcpChannelCloseListener(ITcpChannelCloseListener* listener) {
  SIP_CHECK_VALUE(listener != nullptr, "closeListener != NULL", listener, );
  _closeListeners.PushBack(listener->GetID());
}

void TcpChannel::RemoveTcpChannelCloseListener(ITcpChannelCloseListener* listener) {
  SIP_CHECK_VALUE(listener != nullptr, "closeListener != NULL", listener, );
  uint64_t id = listener->GetID();
  for (uint32_t i = 0; i < _closeListeners.Size(); ++i) {
    if (_closeListeners[i] == id) {
      _closeListeners.RemoveAt(i);
      return;
    }
  }
}

bool TcpChannel::GetPeerSockAddr(IVSockAddr** out) {
  if (!out) return false;
  *out = nullptr;
  // Known since the socket was set: no system call on every read, and no error lines when a
  // peer that reset is asked again.
  if (!_peerAtSet.IsNull()) {
    VRefPtr<IVSockAddr> copy;
    if (!IBaseApi::GetBaseFactory()->CreateSockAddr(&copy, _peerAtSet->GetInetVersion()) ||
        copy.IsNull() || !_peerAtSet->Copy(copy.Get())) {
      SIP_LOG(ERR, "CreateSockAddr fail");
      return false;
    }
    *out = copy.Detach();
    return true;
  }
  if (_socket.IsNull()) {
    SIP_LOG(ERR, "Socket is NULL");
    return false;
  }
  int version = _socket->GetInetVersion() == 4 ? 4 : 6;
  VRefPtr<IVSockAddr> address;
  if (!IBaseApi::GetBaseFactory()->CreateSockAddr(&address, version) || address.IsNull()) {
    SIP_LOG(ERR, "CreateSockAddr fail");
    return false;
  }
  sockaddr_storage peer;
  memset(&peer, 0, sizeof peer);
  int length = version == 4 ? static_cast<int>(sizeof(sockaddr_in))
                            : static_cast<int>(sizeof(sockaddr_in6));
  if (_socket->GetPeerName(reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
      !address->SetSockAddr(reinterpret_cast<sockaddr*>(&peer), length)) {
    SIP_LOG(ERR, "GetPeerName fail");
    return false;
  }
  *out = address.Detach();
  return true;
}

int TcpChannel::OnSocketEvent(IVSocket* socket, int event, int error) {
  if (!socket) {
    V_LOG_BAD_PARAM(SIP_MODULE, 1, SIP_SUBMASK, "socket");
    return 0;
  }
  if (socket != _socket.Get()) return 0;
  if (event == V_SOCKET_EVENT_ERROR && error != V_E_WOULDBLOCK && error != V_E_PENDING) {
    // A TLS connection a peer opened that failed before it carried a byte (a refused
    // handshake, a client that refuses our certificate) is counted with the others by the TLS
    // socket: no error line each.
    if (_accepted && !_receivedMessage && _framer.Pending() == 0 && _socket->IsSecure()) {
      SIP_LOG(DBG, "socket error (%d) before the first message", error);
    } else {
      SIP_LOG(ERR, "socket error (%d)", error);
    }
    SocketClosed(error);
  } else if (event == V_SOCKET_EVENT_READ) {
    OnRead();
  } else if (event == V_SOCKET_EVENT_WRITE) {
    OnWrite();
  } else {
    SIP_LOG(DBG, "socket event(%d) ignored", event);
  }
  return 0;
}

void TcpChannel::OnRead() {
  VRefPtr<TcpChannel> hold(this);
  if (_closed || _socket.IsNull()) return;
  VRefPtr<IVSockAddr> source;
  if (!GetPeerSockAddr(&source)) {
    SIP_LOG(ERR, "GetPeerSockAddr Fail");
    SocketClosed(0);
    return;
  }
  int received = 0;
  int result = _framer.FreeRoom() == 0
                   ? -1
                   : _socket->Receive(_framer.FreeSpace(), static_cast<int>(_framer.FreeRoom()),
                                      &received);
  if (result != 0) {
    // Would-block is no news.
    if (result != V_E_WOULDBLOCK) {
      SIP_LOG(DBG, "Receive result : %d", result);
      SocketClosed(result);
    }
    return;
  }
  if (received <= 0) {
    SocketClosed(0);
    return;
  }
  // Not traced here: the transceiver traces each framed message the reader takes, so a
  // stranger's garbage reaches the log as one refusal line, not as its bytes.
  _framer.Commit(static_cast<uint32_t>(received));
  for (;;) {
    SIP_LOG(VERBOSE, "Remaining %d bytes", static_cast<int>(_framer.Pending()));
    VString header;
    VString body;
    int next = _framer.Next(header, body);
    if (next == TcpStreamFramer::NEXT_ERROR) {
      // The peer's bad stream, not our error: one ordinary line as it is shut out.
      SIP_LOG(INFO, "Framing error: %s; closing the connection", _framer.error());
      SocketClosed(-1);
      return;
    }
    if (next != TcpStreamFramer::NEXT_MESSAGE) return;
    NoteMessage();
    FireOnMessage(header, body, source.Get());
  }
}

void TcpChannel::ExpectMessageWithin(uint32_t ms) {
  _accepted = true;
  _firstMessageMs = ms;
  if (!IBaseApi::GetBaseFactory()->GetTimerManager()->SetTimer(_firstMessageTimer.Get(),
                                                               static_cast<int>(ms), this, false)) {
    SIP_LOG(ERR, "SetTimer Fail");
  }
}

void TcpChannel::NoteMessage() {
  _lastMessageAt = Now();
  if (_receivedMessage) return;
  _receivedMessage = true;
  IBaseApi::GetBaseFactory()->GetTimerManager()->KillTimer(_firstMessageTimer.Get());
}

void TcpChannel::FireOnMessage(VString header, VString body, IVSockAddr* source) {
  ITcpChannelListener* listener = FindListener<ITcpChannelListener>(_channelListenerId);
  if (!listener) {
    SIP_LOG(WARN, "ITcpChannelListener is NULL");
    return;
  }
  listener->OnMessage(this, header, body, source);
}

int TcpChannel::Write(ISipPacket* packet) {
  VRefPtr<IVSimplePacket> bytes;
  if (!packet->get_TovraPacket(&bytes) || bytes.IsNull()) {
    SIP_LOG(ERR, "get_TovraPacket Fail");
    return WRITE_BAD;
  }
  uint32_t length = bytes->get_DataLength();
  if (length == 0 || !bytes->get_Data()) {
    SIP_LOG(ERR, "SimplePacket data length is 0");
    return WRITE_BAD;
  }
  if (length > kWriteBufferSize) {
    SIP_LOG(ERR, "packet is too big");
    return WRITE_TOO_BIG;
  }
  if (kWriteBufferSize - _writeLength < length) return WRITE_NO_ROOM;
  memcpy(_writeBuffer + _writeLength, bytes->get_Data(), length);
  _writeLength += length;
  IVSockAddr* to = bytes->get_SockAddr();
  if (V_LogPasses(1, kWireMask, LogLevel::SIGNAL)) {
    VString title = VString::Format("@OUT(%s) SIP %s Length:%d To:%s:%d",
                                    _socket.IsNull() || !_socket->IsSecure() ? "TCP" : "TLS", "",
                                    static_cast<int>(length),
                                    to ? to->GetAddressString().GetConstData() : "",
                                    to ? to->GetPort() : 0);
    TraceWire(title.GetConstData(), reinterpret_cast<const char*>(bytes->get_Data()),
              static_cast<int>(length));
  }
  _lastSent = packet;
  return WRITE_OK;
}

int TcpChannel::SocketSend() {
  if (!_writeReady) {
    SIP_LOG(DBG, "TcpChannel::SocketSend(), _writeReady == false");
    return SEND_WAIT;
  }
  while (_writeLength > 0) {
    if (_socket.IsNull() || _closed) return SEND_FAILED;
    int sent = 0;
    int result = _socket->Send(_writeBuffer, static_cast<int>(_writeLength), &sent);
    if (result == 0) {
      if (sent <= 0) return SEND_WAIT;
      uint32_t taken = static_cast<uint32_t>(sent) > _writeLength ? _writeLength
                                                                  : static_cast<uint32_t>(sent);
      memmove(_writeBuffer, _writeBuffer + taken, _writeLength - taken);
      _writeLength -= taken;
      continue;
    }
    SIP_LOG(DBG, "TcpChannel::SocketSend(), ret != V_E_SUCCESS");
    if (result == V_E_PENDING || result == V_E_WOULDBLOCK) {
      _writeReady = false;
      return SEND_WAIT;
    }
    SIP_LOG(ERR, "Socket Send fail %d", result);
    SocketClosed(0);
    return SEND_FAILED;
  }
  if (_closeWhenFlushed && _unsent->IsEmpty()) SocketClosed(0);
  return SEND_DONE;
}

bool TcpChannel::Send(ISipPacket* packet) {
  SIP_CHECK_VALUE_RET(packet != nullptr, "packet != NULL", packet, false);
  if (_closed) return false;
  if (!_unsent->IsEmpty()) {
    _unsent->put_SipPacket(packet);
  } else {
    int written = Write(packet);
    if (written == WRITE_TOO_BIG || written == WRITE_BAD) {
      SIP_LOG(ERR, "Write fail");
      return false;
    }
    if (written == WRITE_NO_ROOM) {
      _unsent->put_SipPacket(packet);
    } else {
      int sent = SocketSend();
      if (sent != SEND_DONE && sent != SEND_WAIT) return false;
    }
  }
  SetTcpChannelMaintenance(packet);
  NoteResponseSent(packet);
  if (!_sentRequest) {
    VRefPtr<ISipMessage> message;
    VRefPtr<IKorvaneRequest> request;
    _sentRequest = packet->get_SipMessage(&message) && !message.IsNull() &&
                   message->get_Request(&request) && !request.IsNull();
  }
  return true;
}

bool TcpChannel::Send(ISipPacketList* packets) {
  SIP_CHECK_VALUE_RET(packets != nullptr, "packetList != NULL", packets, false);
  unsigned int count = 0;
  if (!packets->get_Count(&count)) {
    SIP_LOG(ERR, "get_Count Fail");
    return false;
  }
  if (count == 0) {
    SIP_LOG(ERR, "Packet count is 0");
    return false;
  }
  for (unsigned int i = 0; i < count; ++i) {
    VRefPtr<ISipPacket> first;
    if (!packets->get_SipPacket(&first) || first.IsNull()) {
      SIP_LOG(ERR, "get_SipPacket Fail");
      return false;
    }
    packets->RemoveSipPacket(first.Get());
    if (!Send(first.Get())) {
      SIP_LOG(ERR, "Send() Fail");
      return false;
    }
  }
  return true;
}

void TcpChannel::OnWrite() {
  _writeReady = true;
  int sent = SocketSend();
  if (sent == SEND_FAILED || sent == SEND_WAIT) return;
  while (!_closed && !_unsent->IsEmpty()) {
    VRefPtr<ISipPacket> first;
    if (!_unsent->get_SipPacket(&first) || first.IsNull()) return;
    int written = Write(first.Get());
    _unsent->RemoveSipPacket(first.Get());
    if (written != WRITE_OK) {
      SIP_LOG(ERR, "Write fail");
      continue;
    }
    sent = SocketSend();
    if (sent == SEND_FAILED || sent == SEND_WAIT) return;
  }
}

bool TcpChannel::SendRawPacket(unsigned char* data, int length, ICrlfReceiveListener* listener) {
  if (_socket.IsNull() || _closed || !data || length <= 0) return false;
  int sent = 0;
  if (_socket->Send(data, length, &sent) != 0) return false;
  if (listener) _crlfListenerId = listener->GetID();
  return true;
}

void TcpChannel::SocketClosed(int reason) {
  // A second trigger (a read failure, then the last unit let go) must not tell anyone again.
  if (_closed) return;
  _closed = true;
  SIP_LOG(DBG, "SocketClosed");
  VRefPtr<TcpChannel> hold(this);
  if (!_socket.IsNull()) _socket->Close();
  Vector<uint64_t> listeners = _closeListeners;
  for (uint32_t i = 0; i < listeners.Size(); ++i) {
    ITcpChannelCloseListener* l = FindListener<ITcpChannelCloseListener>(listeners[i]);
    if (!l) {
      SIP_LOG(WARN, "ITcpChannelCloseListener is NULL");
      continue;
    }
    l->OnChannelClosed(this, reason);
  }
}

void TcpChannel::CloseWhenFlushed() {
  if (_writeLength == 0 && _unsent->IsEmpty()) {
    SocketClosed(0);
    return;
  }
  _closeWhenFlushed = true;
}

void TcpChannel::DecreaseOccupiedUnitCount() {
  if (_occupiedUnits > 0) --_occupiedUnits;
  if (_occupiedUnits == 0) SocketClosed(0);
}

void TcpChannel::SetTcpChannelMaintenance(ISipPacket* packet) {
  VRefPtr<ISipMessage> message;
  if (!packet->get_SipMessage(&message) || message.IsNull()) return;
  int type = -1;
  message->get_MessageType(&type);
  if (type != ISipMessage::REQUEST) {
    SIP_LOG(DBG, "Sent packet is not REQUEST. Can't get Client Transaction.");
    return;
  }
  VString unit;
  IBaseApi::GetBaseFactory()->GetConfig()->GetValue("SIP", "TcpConnectionMaintenance", unit);
  SIP_LOG(DBG, "TCP Connection Maintenance Unit : %s", unit.GetConstData());
  if (!unit.Equals("dialog") && !unit.Equals("transaction")) return;
  VRefPtr<IKorvaneRequest> request;
  SipStack* stack = SipStackManager::Get()->GetSipStack();
  VRefPtr<SipDialog> dialog;
  if (!message->get_Request(&request) || request.IsNull() || !stack ||
      !stack->GetLocalSipDialog(request.Get(), &dialog) || dialog.IsNull()) {
    SIP_LOG(ERR, "Can't find SipDialog!!!");
    return;
  }
  if (unit.Equals("dialog")) {
    if (dialog->GetState() == SipDialog::DIALOG_INIT) dialog->SetTcpChannel(this);
    return;
  }
  // The client transaction of the request: INVITE by its top Via, others by method and Via.
  VRefPtr<ISipVia> via;
  ISipMethod* method = request->get_SipMethod();
  if (!method || !request->get_LastVia(&via) || via.IsNull()) {
    SIP_LOG(ERR, "Can't find Client Transaction");
    return;
  }
  if (method->c_enum() == ISipMethod::INVITE) {
    VRefPtr<InviteClientTransaction> ict;
    if (dialog->GetTransaction(via.Get(), &ict) && !ict.IsNull()) {
      ict->SetTcpChannel(this);
      return;
    }
  } else {
    VRefPtr<NonInviteClientTransaction> nict;
    if (dialog->GetTransaction(method->c_enum(), via.Get(), &nict) && !nict.IsNull()) {
      nict->SetTcpChannel(this);
      return;
    }
  }
  SIP_LOG(ERR, "Can't find Client Transaction");
}

void TcpChannel::AddHistory(VString callIdLocal, VString callIdGlobal, VString branch) {
  TcpTransactionHistoryInfo info;
  info.key = HistoryKey(callIdLocal, callIdGlobal, branch);
  info.expiry = Now() + SipFactory::Get()->GetSipTimeoutSetter()->GetTime(ISipTimeoutSetter::TIMER_B);
  _history.PushBack(info);
  ++_historyKeys[std::string(info.key.GetConstData(), static_cast<size_t>(info.key.GetLength()))];
  HistoryDelTimerSetter();
}

bool TcpChannel::HasHistory(VString callIdLocal, VString callIdGlobal, VString branch) {
  VString key = HistoryKey(callIdLocal, callIdGlobal, branch);
  if (_historyKeys.find(std::string(key.GetConstData(), static_cast<size_t>(key.GetLength()))) ==
      _historyKeys.end()) {
    return false;
  }
  SIP_LOG(DBG, "HasHistory %x - %s", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)),
          key.GetConstData());
  return true;
}

void TcpChannel::NoteResponseSent(ISipPacket* packet) {
  VRefPtr<ISipMessage> message;
  VRefPtr<IKorvaneResponse> response;
  VRefPtr<ISipCallID> callId;
  VRefPtr<ISipVia> via;
  if (!packet->get_SipMessage(&message) || message.IsNull() || !message->get_Response(&response) ||
      response.IsNull() || !response->get_CallID(&callId) || callId.IsNull() ||
      !response->get_LastVia(&via) || via.IsNull()) {
    return;
  }
  const VString key = HistoryKey(callId->GetLocal(), callId->GetGlobal(), via->get_Branch());
  const std::string k(key.GetConstData(), static_cast<size_t>(key.GetLength()));
  const int status = response->get_StatusCode();
  ISipMethod* method = response->get_SipMethod();
  const bool invite = method && method->c_enum() == ISipMethod::INVITE;
  ISipTimeoutSetter* timers = SipFactory::Get()->GetSipTimeoutSetter();
  uint64_t until = 0;
  if (status < 200) {
    // An INVITE may ring until Timer C; another request is answered within Timer F.
    until = Now() + timers->GetTime(invite ? ISipTimeoutSetter::TIMER_C : ISipTimeoutSetter::TIMER_F);
  } else if (invite && status < 300) {
    // The 2xx is sent again until its ACK comes (RFC 3261 13.3.1.4), within Timer H.
    until = Now() + timers->GetTime(ISipTimeoutSetter::TIMER_H);
    NoteDialog(response.Get(), callId.Get());
  }
  if (until == 0) {
    _answering.erase(k);
    return;
  }
  // A peer's flood of requests cannot grow the table without end.
  const size_t kMostAnswering = 64;
  if (_answering.size() >= kMostAnswering && _answering.find(k) == _answering.end()) return;
  _answering[k] = until;
}

void TcpChannel::NoteDialog(IKorvaneResponse* response, ISipCallID* callId) {
  // Our 2xx names the dialog as a request of the peer's in it would: the To tag ours.
  VRefPtr<ISipTag> local, remote;
  if (!response->get_ServerTag(&local) || local.IsNull() || local->GetTag().IsEmpty() ||
      !response->get_ClientTag(&remote) || remote.IsNull() || remote->GetTag().IsEmpty()) {
    return;
  }
  static uint64_t order = 0;  // stack thread only
  const std::string key = std::string(callId->GetLocal().GetConstData()) + "@" +
                          callId->GetGlobal().GetConstData() + ";" +
                          local->GetTag().GetConstData() + ";" + remote->GetTag().GetConstData();
  for (DialogNote& note : _dialogs) {
    if (note.carried.key == key) {
      note.carried.noted = ++order;
      return;
    }
  }
  // A peer's calls answered on one connection: a few keep it, more add nothing.
  const size_t kMostDialogs = 8;
  if (_dialogs.size() >= kMostDialogs && LiveDialogs().size() >= kMostDialogs) return;
  _dialogs.push_back(DialogNote{CarriedDialog{key, ++order}, callId, local, remote});
}

std::vector<TcpChannel::CarriedDialog> TcpChannel::LiveDialogs() {
  std::vector<CarriedDialog> live;
  SipStack* stack = SipStackManager::Get()->GetSipStack();
  for (auto it = _dialogs.begin(); it != _dialogs.end();) {
    if (stack && stack->HasConfirmedDialog(it->callId.Get(), it->local.Get(), it->remote.Get())) {
      live.push_back(it->carried);
      ++it;
    } else {
      it = _dialogs.erase(it);
    }
  }
  return live;
}

bool TcpChannel::HasAnswerUnderWay() {
  const uint64_t now = Now();
  for (auto it = _answering.begin(); it != _answering.end();) {
    it = it->second <= now ? _answering.erase(it) : std::next(it);
  }
  return !_answering.empty();
}

void TcpChannel::HistoryDelTimerSetter() {
  if (_historyTimer.IsNull() || _historyTimer->IsSet() || _history.Empty()) return;
  if (!IBaseApi::GetBaseFactory()->GetTimerManager()->SetTimer(_historyTimer.Get(),
                                                               kHistoryPurgeMs, this, false)) {
    SIP_LOG(ERR, "SetTimer Fail");
  }
}

void TcpChannel::HistoryDeleter() {
  uint64_t now = Now();
  // One pass that keeps the live entries in order.
  Vector<TcpTransactionHistoryInfo> kept;
  for (uint32_t i = 0; i < _history.Size(); ++i) {
    const TcpTransactionHistoryInfo& entry = _history[i];
    if (entry.expiry > now) {
      kept.PushBack(entry);
      continue;
    }
    auto it = _historyKeys.find(
        std::string(entry.key.GetConstData(), static_cast<size_t>(entry.key.GetLength())));
    if (it != _historyKeys.end() && --it->second == 0) _historyKeys.erase(it);
  }
  _history = kept;
}

int TcpChannel::OnTimer(IVTimer* timer) {
  if (timer == _firstMessageTimer.Get()) {
    if (_receivedMessage || _closed) return 0;
    SIP_LOG(WARN, "No SIP message within %u ms of the accept; closing the connection",
            _firstMessageMs);
    SocketClosed(0);
    return 0;
  }
  if (timer != _historyTimer.Get()) return 0;
  HistoryDeleter();
  HistoryDelTimerSetter();
  return 0;
}
