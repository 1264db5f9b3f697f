#include "UdpTransceiver.h"

#include <netinet/in.h>
#include <stdio.h>
#include <string.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVLogger.h"
#include "BaseApi/IVSimplePacket.h"
#include "BaseApi/IVSockAddr.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "KorvaneApi/ISipID.h"
#include "KorvaneApi/ISipHeader.h"
#include "KorvaneApi/ISipMessage.h"
#include "KorvaneApi/ISipMethod.h"
#include "KorvaneApi/ISipParam.h"
#include "KorvaneApi/ISipParamList.h"
#include "KorvaneApi/ISipViaList.h"
#include "QH_Types.h"
#include "RetransmissionQueue.h"
#include "SipFactory.h"
#include "SipHostsPolicyManager.h"
#include "SipInputHistory.h"
#include "SipLog.h"
#include "SipOutputHistory.h"
#include "SipStack.h"
#include "SipStackManager.h"
#include "SipTransportListeners.h"
#include "TcpTransceiver.h"
#include "TransceiverManager.h"
#include "TransportReports.h"

namespace {

const uint32_t kSipMinimum = 11;
const uint32_t kStunHeader = 20;
const uint32_t kStunCookie = 0x2112A442u;

// A STUN message by its fixed header: the two top bits zero (first byte 0 or 1) and the magic
// cookie at offset 4 (RFC 5389 section 6). SIP text never starts with such bytes.
bool LooksLikeStun(const unsigned char* b, uint32_t n) {
  if (n < kStunHeader || b[0] > 1) return false;
  uint32_t cookie = (static_cast<uint32_t>(b[4]) << 24) | (static_cast<uint32_t>(b[5]) << 16) |
                    (static_cast<uint32_t>(b[6]) << 8) | static_cast<uint32_t>(b[7]);
  return cookie == kStunCookie;
}

VRefPtr<ISipID> IdOf(ISipMessage* message) {
  VRefPtr<ISipID> id;
  if (message) message->get_SipID(&id);
  return id;
}

VRefPtr<ISipVia> TopVia(ISipMessage* message) {
  VRefPtr<ISipVia> via;
  if (message) message->get_LastVia(&via);
  return via;
}

}  // namespace

UdpTransceiver::UdpTransceiver()
    : _listenerId(0),
      _crlfListenerId(0),
      _crlfPort(-1),
      _unparsedLine(UnparsedSummary("UDP"), SIP_MODULE, 1, SIP_SUBMASK),
      _notSipLine("Datagrams that are no SIP message dropped", SIP_MODULE, 1, SIP_SUBMASK),
      _resource("UdpTransceiver") {}

UdpTransceiver::~UdpTransceiver() { Stop(); }

ITransceiverListener* UdpTransceiver::Listener() {
  return FindListener<ITransceiverListener>(_listenerId);
}

int UdpTransceiver::FailStart(int code) {
  Stop();
  return code;
}

int UdpTransceiver::Start(IVSockAddr* local, bool* bindError) {
  // A missing argument must not read as a successful start.
  SIP_CHECK_RET(local != nullptr, "localAddr", START_BAD_ARGUMENT);
  SIP_CHECK_RET(bindError != nullptr, "bindError", START_BAD_ARGUMENT);
  IBaseApi* base = IBaseApi::GetBaseFactory();
  _socket = nullptr;
  if (!base->CreateSocket(&_socket) || _socket.IsNull()) {
    SIP_LOG(ERR, "CreateSocket Fail");
    return FailStart(START_CREATE_FAIL);
  }
  _socket->SetListener(this);
  int family = local->GetInetVersion() == 6 ? AF_INET6 : AF_INET;
  int result = _socket->Socket(family, SOCK_DGRAM, 0, V_SOCKET_MASK_ALL);
  if (result != 0) {
    SIP_LOG(ERR, "Socket fail");
    return FailStart(result == V_E_NETDOWN ? START_SOCKET_NETWORK_DOWN : START_SOCKET_FAIL);
  }
  sockaddr* sa = nullptr;
  int saLength = 0;
  if (!local->GetSockAddr(&sa, &saLength) || !sa) {
    SIP_LOG(ERR, "GetSockAddr fail");
    return FailStart(START_SOCKET_FAIL);
  }
  result = _socket->Bind(sa, saLength);
  if (result != 0) {
    SIP_LOG(ERR, "Bind fail");
    *bindError = true;
    int code = result == V_E_ADDRINUSE  ? START_ADDRESS_IN_USE
               : result == V_E_NOTSOCK  ? START_BIND_NOT_SOCKET
               : result == V_E_NETDOWN  ? START_BIND_NETWORK_DOWN
                                        : START_BIND_FAIL;
    return FailStart(code);
  }
  WatchWrites();
  if (_receiveBuffer.IsNull()) {
    if (!base->CreateStream(&_receiveBuffer) || _receiveBuffer.IsNull()) {
      SIP_LOG(ERR, "CreateStream fail");
      return FailStart(START_CREATE_FAIL);
    }
    if (!_receiveBuffer->Allocate(kReceiveBufferSize)) {
      _receiveBuffer = nullptr;
      SIP_LOG(ERR, "Allocate fail");
      return FailStart(START_CREATE_FAIL);
    }
  }
  if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipParser(&_parser) || _parser.IsNull()) {
    SIP_LOG(ERR, "ISipParser creation Fail");
    return FailStart(START_CREATE_FAIL);
  }
  if (!SipFactory::Get()->CreateRetransmissionQueue(TRANSPORT_LAYER_UDP, &_queue)) {
    SIP_LOG(ERR, "RetransmissionQueue creation Fail");
    return FailStart(START_CREATE_FAIL);
  }
  if (!SipFactory::Get()->CreateInputHistory(&_inputHistory)) {
    SIP_LOG(ERR, "InputHistory creation Fail");
    return FailStart(START_CREATE_FAIL);
  }
  if (!SipFactory::Get()->CreateOutputHistory(&_outputHistory)) {
    SIP_LOG(ERR, "OutputHistory creation Fail");
    return FailStart(START_CREATE_FAIL);
  }
  _queue->SetRetransmitListener(this);
  return START_OK;
}

void UdpTransceiver::Stop() {
  if (!_socket.IsNull()) {
    _socket->SetListener(nullptr);
    _socket->Close();
    _socket = nullptr;
  }
  _parser = nullptr;
  if (!_queue.IsNull()) {
    _queue->SetRetransmitListener(nullptr);
    _queue = nullptr;
  }
  _listenerId = 0;
  _inputHistory = nullptr;
  _outputHistory = nullptr;
  _localVia = nullptr;
  _pending.Clear();
}

void UdpTransceiver::RetransmissionInit() {
  if (!_queue.IsNull()) _queue->RetransmissionInit();
}

void UdpTransceiver::SetTransceiverListener(ITransceiverListener* listener) {
  _listenerId = ListenerId(listener);
}

void UdpTransceiver::SetLocalVia(ISipVia* via) {
  SIP_CHECK_VALUE(via != nullptr, "via != NULL", via, );
  _localVia = via;
}

void UdpTransceiver::StopRetransmission(ISipID* id, const VString& rack) {
  if (!id) {
    V_LOG_BAD_PARAM(SIP_MODULE, 1, SIP_SUBMASK, "sipID");
    return;
  }
  if (!_queue.IsNull()) _queue->StopRetransmission(id, false, rack);
}

int UdpTransceiver::OnSocketEvent(IVSocket* socket, int event, int error) {
  if (socket != _socket.Get() || event == V_SOCKET_EVENT_ERROR) {
    SIP_LOG(ERR, "pSocket = %p, _socket.Get() = %p (error = %d)", static_cast<void*>(socket),
            static_cast<void*>(_socket.Get()), error);
    return 0;
  }
  if (event == V_SOCKET_EVENT_READ) {
    OnRead();
  } else if (event == V_SOCKET_EVENT_WRITE) {
    OnWrite();
  } else {
    SIP_LOG(DBG, "socket event(%d) ignored", event);
  }
  return 0;
}

void UdpTransceiver::OnRead() {
  VRefPtr<UdpTransceiver> hold(this);  // a listener may stop and drop us
  // Every datagram waiting is taken in this pass (bounded, so that the other sockets and the
  // timers still get their turn under a flood).
  for (int i = 0; i < kDatagramsPerRead && ReadOne(); ++i) {
  }
}

bool UdpTransceiver::ReadOne() {
  if (_receiveBuffer.IsNull() || _socket.IsNull()) return false;
  int version = _socket->GetInetVersion() == 6 ? 6 : 4;
  sockaddr_storage from;
  memset(&from, 0, sizeof from);
  int fromLength = version == 6 ? static_cast<int>(sizeof(sockaddr_in6))
                                : static_cast<int>(sizeof(sockaddr_in));
  unsigned char* bytes = _receiveBuffer->GetBasePtr();
  int received = 0;
  // One byte is left for the NUL the parser expects behind the text.
  int result = _socket->ReceiveFrom(bytes, static_cast<int>(kReceiveBufferSize) - 1, &received,
                                    reinterpret_cast<sockaddr*>(&from), &fromLength);
  if (result != 0) {
    // Would-block is the end of every drain, no news.
    if (result != V_E_WOULDBLOCK) SIP_LOG(DBG, "ReceiveFrom result : %d", result);
    return false;
  }
  if (received < 0 || received > static_cast<int>(kReceiveBufferSize) - 1) return false;
  uint32_t n = static_cast<uint32_t>(received);
  _receiveBuffer->SetDataLength(n);
  bytes[n] = 0;
  VRefPtr<IVSockAddr> sender;
  if (!IBaseApi::GetBaseFactory()->CreateSockAddr(&sender, version) || sender.IsNull() ||
      !sender->SetSockAddr(reinterpret_cast<sockaddr*>(&from), fromLength)) {
    SIP_LOG(ERR, "CreateSockAddr Fail");
    return true;
  }
  VString address = sender->GetAddressString();
  int port = sender->GetPort();
  if (!SipFactory::Get()->GetSipHostsPolicyManager()->IsAllowedHost(
          reinterpret_cast<sockaddr*>(&from), fromLength)) {
    SIP_LOG(DBG, "Host %s:%d is not allowed", address.GetConstData(), port);
    return true;
  }
  if (LooksLikeStun(bytes, n)) {
    OfferRawPacket(bytes, n, sender.Get());
    return true;
  }
  if (n >= kSipMinimum) {
    _parser->put_Buffer(reinterpret_cast<char*>(bytes), n, false);
    ISipMessage* parsed = nullptr;
    if (!_parser->get_SipMessage(&parsed) || !parsed) {
      ReportUnparsed(_unparsedLine, "UDP", n, address, port);
      return true;
    }
    VRefPtr<ISipMessage> message(parsed, true);
    // Traced once it reads as SIP: a stranger's garbage costs the refusal line alone.
    WriteLog(false, false, bytes, static_cast<int>(n), address, port, 1);
    VRefPtr<IKorvaneRequest> request;
    if (message->get_Request(&request) && !request.IsNull()) {
      request->SetHostAddress(address);
      request->SetHostPort(static_cast<uint16_t>(port));
    }
    PumpMessage(sender.Get(), message.Get());
    return true;
  }
  if (n == 2 && bytes[0] == '\r' && bytes[1] == '\n') {
    // Only the peer that was pinged answers the ping (a CRLF from anyone else proves nothing).
    ICrlfReceiveListener* crlf = FindListener<ICrlfReceiveListener>(_crlfListenerId);
    if (crlf && (!address.Equals(_crlfAddress) || port != _crlfPort)) {
      SIP_LOG(DBG, "CRLF from %s:%d is no answer to our ping, dropped", address.GetConstData(),
              port);
    } else if (crlf) {
      crlf->OnReceiveCrlf();
    } else {
      SIP_LOG(DBG, "CRLF from %s:%d without a ping listener, dropped", address.GetConstData(),
              port);
    }
    return true;
  }
  OfferRawPacket(bytes, n, sender.Get());
  return true;
}

void UdpTransceiver::OfferRawPacket(unsigned char* bytes, uint32_t length, IVSockAddr* sender) {
  VString address = sender->GetAddressString();
  int port = sender->GetPort();
  bool taken = false;
  for (uint32_t i = 0; i < _rawListeners.Size();) {
    RawPacketListener entry = _rawListeners[i];
    if (!entry.address.Equals(address) || entry.port != port) {
      ++i;
      continue;
    }
    ISipRawPacketListener* listener = FindListener<ISipRawPacketListener>(entry.listenerId);
    if (listener && listener->OnReceiveRawPacket(kTransport, bytes, length, sender)) {
      taken = true;
      // The callback may have changed the list: remove this very entry where it now is.
      for (uint32_t j = 0; j < _rawListeners.Size(); ++j) {
        const RawPacketListener& e = _rawListeners[j];
        if (e.listenerId == entry.listenerId && e.port == entry.port &&
            e.address.Equals(entry.address)) {
          _rawListeners.RemoveAt(j);
          break;
        }
      }
      continue;
    }
    ++i;
  }
  VString unsaid;
  if (!taken && _notSipLine.Take(&unsaid)) {
    SIP_LOG(INFO, "Datagram of %u bytes from %s:%d is no SIP message, dropped%s", length,
            address.GetConstData(), port, unsaid.GetConstData());
  }
}

void UdpTransceiver::PumpMessage(IVSockAddr* sender, ISipMessage* message) {
  VRefPtr<ISipVia> via = TopVia(message);
  if (via.IsNull()) {
    SIP_LOG(ERR, "get_LastVia Fail");
    return;
  }
  int transport = -1;
  if (!via->get_SentTransport(&transport) || transport != kTransport) return;
  VRefPtr<IKorvaneRequest> request;
  if (message->get_Request(&request) && !request.IsNull()) {
    SIP_LOG(VERBOSE, "A REQUEST received");
    via->put_Received(sender);
    VRefPtr<ISipParamList> params;
    if (via->get_ParamList(&params) && !params.IsNull()) {
      VRefPtr<ISipParam> rport;
      if (params->FindElement("rport", &rport) && !rport.IsNull()) {
        char text[16];
        snprintf(text, sizeof text, "%d", sender->GetPort());
        rport->SetValue(text);
      }
    }
    FilterInputRequest(request.Get());
    return;
  }
  VRefPtr<IKorvaneResponse> response;
  if (!message->get_Response(&response) || response.IsNull()) return;
  SIP_LOG(VERBOSE, "A RESPONSE received");
  if (_localVia.IsNull() || !via->IsEqual(_localVia.Get())) {
    SIP_LOG(INFO, "Unmatched Transport/Address in Via");
    return;
  }
  FilterInputResponse(response.Get());
}

namespace {

// The status of a response held in the output history; 0 when it is none.
int StoredStatus(ISipMessage* stored) {
  VRefPtr<IKorvaneResponse> response;
  if (!stored->get_Response(&response) || response.IsNull()) return 0;
  return response->get_StatusCode();
}

}  // namespace

void UdpTransceiver::FilterInputRequest(IKorvaneRequest* request) {
  VRefPtr<ISipMessage> message;
  if (!request->get_SipMessage(&message) || message.IsNull()) return;
  VRefPtr<ISipID> id = IdOf(message.Get());
  if (id.IsNull()) return;
  int method = ISipMethod::METHOD_UNKNOWN;
  id->get_Method(&method);
  if (method == ISipMethod::ACK || method == ISipMethod::BYE || method == ISipMethod::CANCEL ||
      method == ISipMethod::PRACK) {
    VString rack = method == ISipMethod::PRACK ? message->GetHeader(ISipHeader::RACK) : VString();
    _queue->StopRetransmission(id.Get(), false, rack);
    if (ITransceiverListener* l = Listener()) l->OnStopRetransmission(kTransport, id.Get(), rack);
    SIP_LOG(DBG, "Reliable response retransmission stop");
    if (_queue.IsNull()) return;  // stopped by the listener
  }
  int seen = _inputHistory->AddInputRequest(id.Get());
  if (seen == SipInputHistory::INPUT_NEW) {
    SIP_LOG(VERBOSE, "The REQUEST is NEW (no matching ID)");
    if (ITransceiverListener* l = Listener()) l->OnInputRequest(kTransport, id.Get(), method, request);
    return;
  }
  if (seen != SipInputHistory::INPUT_REPEAT) {
    SIP_LOG(DBG, "filterInput() Discard");
    return;
  }
  if (method == ISipMethod::ACK) return;
  SIP_LOG(DBG, "filterInput() Responding to retransmitted request");
  VRefPtr<ISipPacket> stored;
  if (!_outputHistory->GetSipPacket(id.Get(), &stored) || stored.IsNull()) return;
  VRefPtr<ISipMessage> storedMessage;
  if (!stored->get_SipMessage(&storedMessage) || storedMessage.IsNull()) return;
  VRefPtr<ISipVia> storedVia = TopVia(storedMessage.Get());
  VRefPtr<ISipVia> requestVia = TopVia(message.Get());
  if (storedVia.IsNull() || requestVia.IsNull()) return;
  VString storedBranch = storedVia->get_Branch();
  VString requestBranch = requestVia->get_Branch();
  bool resend = false;
  bool asNew = false;
  if (storedVia->IsEqual(requestVia.Get()) && storedBranch.Equals(requestBranch)) {
    // Without the cookie a CANCEL is also told apart by its Request-URI and From tag (RFC
    // 3261 17.2.3), which the dialog's look-up compares and this history does not: after a
    // refusal the next one may be the CANCEL of the INVITE, not a copy of the refused one.
    asNew = method == ISipMethod::CANCEL && requestBranch.Find("z9hG4bK") != 0 &&
            StoredStatus(storedMessage.Get()) >= 300;
    resend = !asNew;
  } else {
    VRefPtr<IKorvaneResponse> storedResponse;
    if (!storedMessage->get_Response(&storedResponse) || storedResponse.IsNull()) return;
    ISipMethod* storedMethod = storedResponse->get_SipMethod();
    int storedNumber = storedMethod ? storedMethod->c_enum() : ISipMethod::METHOD_UNKNOWN;
    int status = storedResponse->get_StatusCode();
    if (storedNumber == ISipMethod::INVITE) {
      if (status >= 100 && status <= 199) {
        asNew = requestBranch.Find("z9hG4bK") == 0;
        resend = !asNew;
      } else if (status >= 300) {
        resend = true;
      }
    } else if (storedNumber == ISipMethod::BYE || storedNumber == ISipMethod::CANCEL) {
      asNew = true;
    }
  }
  if (asNew) {
    if (ITransceiverListener* l = Listener()) l->OnInputRequest(kTransport, id.Get(), method, request);
  } else if (resend) {
    SIP_LOG(DBG, "OutputHistory: Fire");
    Write(stored.Get(), true);
  }
}

void UdpTransceiver::FilterInputResponse(IKorvaneResponse* response) {
  VRefPtr<ISipMessage> message;
  if (!response->get_SipMessage(&message) || message.IsNull()) return;
  VRefPtr<ISipID> id = IdOf(message.Get());
  if (id.IsNull()) {
    SIP_LOG(ERR, "get_SipID Fail");
    return;
  }
  int status = response->get_StatusCode();
  int method = ISipMethod::METHOD_UNKNOWN;
  id->get_Method(&method);
  if (method == ISipMethod::ACK) return;
  VRefPtr<ISipViaList> vias;
  if (!response->get_ViaList(&vias) || vias.IsNull() || vias->GetSize() > 1) return;
  int seen = _inputHistory->AddInputResponse(id.Get(), status);
  if (seen == SipInputHistory::INPUT_NEW) {
    if (method == ISipMethod::INVITE || status >= 200) {
      _queue->StopRetransmission(id.Get(), false);
      if (ITransceiverListener* l = Listener()) {
        l->OnStopRetransmission(kTransport, id.Get(), VString());
      }
      if (_queue.IsNull()) return;
    } else {
      V_LOG_ASSERT_EXP(status >= 100, "nCode >= 100", SIP_MODULE, 1, SIP_SUBMASK);
      _queue->SetIntervalToT2(id.Get());
    }
    if (ITransceiverListener* l = Listener()) l->OnInputResponse(id.Get(), status, response);
    return;
  }
  if (seen != SipInputHistory::INPUT_REPEAT) {
    SIP_LOG(DBG, "filterInput() Discard");
    return;
  }
  if (method != ISipMethod::INVITE) return;  // a repeat of another method is absorbed
  if (status >= 100 && status <= 199) {
    ITransceiverListener* l = Listener();
    if (!l) {
      SIP_LOG(WARN, "ITransceiverListener is NULL");
      return;
    }
    l->OnInputResponse(id.Get(), status, response);
    return;
  }
  VRefPtr<ISipPacket> ack;
  if (_outputHistory->GetSipPacket(id.Get(), &ack) && !ack.IsNull()) {
    VRefPtr<ISipMessage> ackMessage;
    if (!ack->get_SipMessage(&ackMessage) || ackMessage.IsNull()) return;
    VRefPtr<ISipVia> ackVia = TopVia(ackMessage.Get());
    VRefPtr<ISipVia> responseVia = TopVia(message.Get());
    if (ackVia.IsNull() || responseVia.IsNull()) return;
    VString ackBranch = ackVia->get_Branch();
    VString responseBranch = responseVia->get_Branch();
    if (ackBranch.IsEmpty() || responseBranch.IsEmpty()) return;
    // The ACK of a non-2xx is of the INVITE's transaction and has its branch; the ACK of a
    // 2xx is a transaction of its own with a branch of its own (RFC 3261 13.2.2.4).
    bool sameTransaction = status <= 299 || ackBranch.Equals(responseBranch);
    if (ackVia->IsEqual(responseVia.Get()) && sameTransaction) {
      Write(ack.Get(), true);
      return;
    }
    ITransceiverListener* l = Listener();
    if (!l) {
      SIP_LOG(WARN, "ITransceiverListener is NULL");
      return;
    }
    l->OnInputResponse(id.Get(), status, response);
    return;
  }
  if (status >= 200 && status <= 299) {
    // The ACK may have gone over TCP.
    SIP_LOG(DBG, "Check TCP history..");
    SipStack* stack = SipStackManager::Get()->GetSipStack();
    if (!stack) {
      SIP_LOG(ERR, "SIP Stack is NULL");
      return;
    }
    TransceiverManager* manager = stack->GetTransceiverManager();
    TcpTransceiver* tcp = manager ? manager->GetTcpTransceiver() : nullptr;
    if (ResendKeptAck(tcp ? tcp->GetSipOutputHistory() : nullptr, tcp, id.Get(),
                      "ACK in TCP Output History resent", "ACK in TCP Output History resend Fail")) {
      return;
    }
    SIP_LOG(WARN, "Received retransmit 2XX response of INVITE. But there is no ACK.");
    return;
  }
  SIP_LOG(WARN, "Received retransmit final response of INVITE. But there is no ACK.");
}

bool UdpTransceiver::ContainsPending(ISipPacket* packet) const {
  for (uint32_t i = 0; i < _pending.Size(); ++i) {
    if (_pending[i].Get() == packet) return true;
  }
  return false;
}

int UdpTransceiver::Write(ISipPacket* packet, bool resent) {
  if (!packet || _socket.IsNull()) return -1;
  VRefPtr<IVSimplePacket> bytes;
  if (!packet->get_TovraPacket(&bytes) || bytes.IsNull()) return -1;
  IVSockAddr* destination = bytes->get_SockAddr();
  sockaddr* sa = nullptr;
  int saLength = 0;
  if (!destination || !destination->GetSockAddr(&sa, &saLength) || !sa) {
    SIP_LOG(ERR, "GetSockAddr fail");
    return -1;
  }
  const unsigned char* data = bytes->get_Data();
  int length = static_cast<int>(bytes->get_DataLength());
  int count = _queue.IsNull() ? 1 : _queue->GetTransCount(packet);
  VString address = destination->GetAddressString();
  int port = destination->GetPort();
  int sent = 0;
  int result = _socket->SendTo(data, length, &sent, sa, saLength);
  if (result == 0) {
    WriteLog(false, true, data, sent, address, port, count, resent);
    return 0;
  }
  if (result == V_E_WOULDBLOCK || result == V_E_PENDING) {
    SIP_LOG(DBG, "V_E_WOULDBLOCK. Wait a second.");
    WriteLog(true, true, data, length, address, port, count);
    if (!ContainsPending(packet)) _pending.PushBack(VRefPtr<ISipPacket>(packet));
    WatchWrites();
    return 1;
  }
  SIP_LOG(ERR, "Socket Sendto result is %d", result);
  WriteLog(true, true, data, length, address, port, count);
  return -1;
}

void UdpTransceiver::OnWrite() {
  uint32_t count = _pending.Size();
  for (uint32_t i = 0; i < count && !_pending.Empty(); ++i) {
    VRefPtr<ISipPacket> first = _pending[0];
    _pending.RemoveAt(0);
    // A write that would block again puts the packet back in line instead of losing it.
    if (Write(first.Get()) == 1) break;
  }
  WatchWrites();
}

void UdpTransceiver::WatchWrites() {
  if (!_socket.IsNull()) {
    _socket->SetEventMask(_pending.Empty() ? V_SOCKET_MASK_READ : V_SOCKET_MASK_ALL);
  }
}

bool UdpTransceiver::SendRequest(ISipPacket* packet) {
  SIP_CHECK_VALUE_RET(packet != nullptr, "packet != NULL", packet, false);
  if (!WriteOrQueue(packet)) return false;
  ProcessSendOk(packet, false, false);
  return true;
}

bool UdpTransceiver::WriteOrQueue(ISipPacket* packet) {
  if (_socket.IsNull()) return false;
  // Behind pending packets a new one waits its turn, so datagrams leave in order.
  if (!_pending.Empty()) {
    _pending.PushBack(VRefPtr<ISipPacket>(packet));
    WatchWrites();
    return true;
  }
  if (Write(packet) < 0) {
    SIP_LOG(ERR, "Write Fail");
    return false;
  }
  return true;
}

bool UdpTransceiver::SendResponse(ISipPacket* packet, bool reliable) {
  SIP_CHECK_VALUE_RET(packet != nullptr, "packet != NULL", packet, false);
  if (_socket.IsNull()) return false;
  _outputHistory->PutSipPacket(packet);
  if (!WriteOrQueue(packet)) return false;
  ProcessSendOk(packet, false, reliable);
  return true;
}

bool UdpTransceiver::SendStateless(ISipPacket* packet) {
  SIP_CHECK_VALUE_RET(packet != nullptr, "packet != NULL", packet, false);
  return !_socket.IsNull() && WriteOrQueue(packet);
}

void UdpTransceiver::Forget(ISipID* id) {
  if (!_inputHistory.IsNull() && id != nullptr) _inputHistory->Forget(id);
}

void UdpTransceiver::ProcessSendOk(ISipPacket* packet, bool isRetransmission, bool reliable) {
  if (_queue.IsNull()) return;
  VRefPtr<ISipID> id;
  if (!packet->get_SipID(&id) || id.IsNull()) return;
  int type = -1;
  id->get_MessageType(&type);
  int method = ISipMethod::METHOD_UNKNOWN;
  id->get_Method(&method);
  if (isRetransmission) {
    if (!(type == ISipMessage::REQUEST && method == ISipMethod::ACK)) _queue->AddTransCount(packet);
    return;
  }
  if (type == ISipMessage::REQUEST) {
    if (method == ISipMethod::ACK) {
      _outputHistory->PutSipPacket(packet);
      return;
    }
    // A request sent stops no other transaction's packet: an INVITE cancelled keeps its
    // Timer B, an INFO before a BYE its own time-out (RFC 3261 9.1, 17.1.2.2).
    _queue->StartRetransmission(packet, method == ISipMethod::INVITE
                                            ? RetransmissionQueue::INVITE_REQUEST
                                            : RetransmissionQueue::NON_INVITE_REQUEST);
    return;
  }
  if (reliable) _queue->StartRetransmission(packet, RetransmissionQueue::RELIABLE_RESPONSE);
}

void UdpTransceiver::OnRetransmit(ISipPacket* packet) {
  if (Write(packet, true) < 0) {
    // A retransmission that cannot go out is still counted; the deadline reports the loss.
    SIP_LOG(WARN, "Retransmission write failed");
  }
  ProcessSendOk(packet, true, false);
}

void UdpTransceiver::OnTimeout(ISipID* id, ISipMessage* message, bool isRequest) {
  SIP_LOG(VERBOSE, "Timeout");
  ReportQueueEvent(Listener(), REPORT_TIMEOUT, id, message, isRequest);
}

void UdpTransceiver::OnSendError(ISipID* id, ISipMessage* message, bool isRequest) {
  SIP_LOG(DBG, "Retransmission Failed");
  ReportQueueEvent(Listener(), REPORT_SEND_ERROR, id, message, isRequest);
}

bool UdpTransceiver::CheckRawDestination(const sockaddr* dest, int) const {
  if (_socket->GetInetVersion() == 6) {
    if (dest->sa_family != AF_INET6) {
      SIP_LOG(ERR, "INET version mismatch (6)");
      return false;
    }
  } else if (dest->sa_family != AF_INET) {
    SIP_LOG(ERR, "INET version mismatch (4)");
    return false;
  }
  return true;
}

bool UdpTransceiver::SendRawPacket(const sockaddr* dest, int destLength, unsigned char* data,
                                   int length, ICrlfReceiveListener* listener) {
  SIP_CHECK_VALUE_RET(dest != nullptr, "dest", dest, false);
  if (_socket.IsNull()) {
    SIP_LOG(ERR, "_socket is Null.");
    return false;
  }
  if (!CheckRawDestination(dest, destLength)) return false;
  int sent = 0;
  int result = _socket->SendTo(data, length, &sent, dest, destLength);
  if (result != 0) {
    SIP_LOG(ERR, "ret of _socket->SendTo is %d", result);
    return false;
  }
  if (listener) {
    _crlfListenerId = listener->GetID();
    unsigned short port = 0;
    IVSockAddr::inet_ntop(dest->sa_family == AF_INET6 ? 6 : 4, dest, _crlfAddress, port);
    _crlfPort = port;
  }
  return true;
}

bool UdpTransceiver::SendRawPacket(unsigned char* bytes, unsigned int length,
                                   const sockaddr* dest, int destLength,
                                   ISipRawPacketListener* listener) {
  SIP_CHECK_VALUE_RET(dest != nullptr, "dest", dest, false);
  if (_socket.IsNull()) {
    SIP_LOG(ERR, "_svrSocket is Null.");
    return false;
  }
  if (!CheckRawDestination(dest, destLength)) return false;
  VString address;
  unsigned short port = 0;
  IVSockAddr::inet_ntop(_socket->GetInetVersion() == 6 ? 6 : 4, dest, address, port);
  int sent = 0;
  int result = _socket->SendTo(bytes, static_cast<int>(length), &sent, dest, destLength);
  if (result != 0) {
    SIP_LOG(ERR, "ret of _svrSocket->SendTo is %d", result);
    return false;
  }
  if (listener) _rawListeners.PushBack(RawPacketListener{address, port, listener->GetID()});
  return true;
}

void UdpTransceiver::WriteLog(bool isError, bool isOutgoing, const unsigned char* data,
                              int length, const VString& address, int port,
                              int transmissionCount, bool resent) {
  const bool warn = isError && V_LogPasses(1, kWireMask, LogLevel::WARN);
  const bool trace = V_LogPasses(1, kWireMask, LogLevel::SIGNAL);
  if (!warn && !trace) return;
  bool v4 = IVSockAddr::CheckInetVersion(address) == 4;
  VString header;
  if (isOutgoing) {
    header = VString::Format(v4 ? "@OUT(UDP) SIP (%d) %s Length:%d To:%s:%d"
                                : "@OUT(UDP) SIP (%d) %s Length:%d To:[%s]:%d",
                             transmissionCount, "", length, address.GetConstData(), port);
  } else {
    header = VString::Format(v4 ? "@IN(UDP) SIP Length:%d From:%s:%d"
                                : "@IN(UDP) SIP Length:%d From:[%s]:%d",
                             length, address.GetConstData(), port);
  }
  if (warn) V_LOG(WARN, SIP_MODULE, 1, kWireMask, "%s", header.GetConstData());
  // A message traced when it first went is not traced again for each re-send (Timer G's of a
  // refusal a stranger never acknowledges among them): one line with its count, at the
  // trace's level.
  if (trace && resent && !isError) {
    V_LOG(SIGNAL, SIP_MODULE, 1, kWireMask, "%s, re-sent (traced when first sent)", header.GetConstData());
    return;
  }
  if (trace) TraceWire(header.GetConstData(), reinterpret_cast<const char*>(data), length);
}
