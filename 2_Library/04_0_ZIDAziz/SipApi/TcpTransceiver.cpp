#include "TcpTransceiver.h"

#include <netinet/in.h>
#include <string.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVLogger.h"
#include "BaseApi/IVSockAddr.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "KorvaneApi/ISipCallID.h"
#include "KorvaneApi/ISipHeader.h"
#include "KorvaneApi/ISipID.h"
#include "KorvaneApi/ISipMessage.h"
#include "KorvaneApi/ISipMethod.h"
#include "RetransmissionQueue.h"
#include "SipApi/QSipStackConfig.h"
#include "SipFactory.h"
#include "SipInputHistory.h"
#include "SipLog.h"
#include "SipOutputHistory.h"
#include "SipStackManager.h"
#include "SipStack.h"
#include "SocketSet.h"
#include "TransceiverManager.h"
#include "UdpTransceiver.h"
#include "TcpChannel.h"
#include "TransportReports.h"

TcpTransceiver::TcpTransceiver()
    : _listenerId(0),
      _tls(false),
      _unparsedLine(UnparsedSummary("TCP"), SIP_MODULE, 1, SIP_SUBMASK),
      _resource("TcpTransceiver") {}

TcpTransceiver::~TcpTransceiver() {
  Stop();
  SIP_LOG(VERBOSE, "~TcpTransceiver");
}

ITransceiverListener* TcpTransceiver::Listener() {
  return FindListener<ITransceiverListener>(_listenerId);
}

int TcpTransceiver::Start(IVSockAddr* local, bool* bindError, bool tls) {
  // A missing argument must not read as a successful start.
  SIP_CHECK_RET(local != nullptr, "localAddr", -1);
  SIP_CHECK_RET(bindError != nullptr, "bindError", -1);
  SipFactory* factory = SipFactory::Get();
  if (!factory->CreateSocketSet(&_socketSet)) {
    SIP_LOG(ERR, "CreateSocketSet Fail");
    Stop();
    return -3;
  }
  QSipStackConfig* config = SipStackManager::Get()->GetConfig();
  _socketSet->SetTcpConnectionTimeout(config->tcpConnectionTimeout);
  _socketSet->SetMaxChannelCount(config->tcpMaxConnectionCount);
  _socketSet->SetTcpEventListener(this);
  int result = _socketSet->Start(local, tls, bindError);
  if (result != 0) {
    SIP_LOG(ERR, "Start fail");
    Stop();
    return result;
  }
  if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipParser(&_parser) || _parser.IsNull()) {
    SIP_LOG(ERR, "ISipParser creation Fail");
    Stop();
    return -3;
  }
  if (!factory->CreateRetransmissionQueue(TRANSPORT_LAYER_TCP, &_queue)) {
    SIP_LOG(ERR, "RetransmissionQueue creation Fail");
    Stop();
    return -3;
  }
  _queue->SetRetransmitListener(this);
  if (!factory->CreateInputHistory(&_inputHistory)) {
    SIP_LOG(ERR, "InputHistory creation Fail");
    Stop();
    return -3;
  }
  if (!factory->CreateOutputHistory(&_outputHistory)) {
    SIP_LOG(ERR, "OutputHistory creation Fail");
    Stop();
    return -3;
  }
  _tls = tls;
  _unparsedLine.SetWhat(UnparsedSummary(tls ? "TLS" : "TCP"));
  return 0;
}

void TcpTransceiver::Stop() {
  _parser = nullptr;
  if (!_queue.IsNull()) {
    _queue->SetRetransmitListener(nullptr);
    _queue = nullptr;
  }
  if (!_socketSet.IsNull()) {
    _socketSet->Stop();
    _socketSet = nullptr;
  }
  _inputHistory = nullptr;
  _outputHistory = nullptr;
  _localVia = nullptr;
}

int TcpTransceiver::RetransmissionInit() {
  if (!_queue.IsNull()) _queue->RetransmissionInit();
  return 0;
}

IVSocket* TcpTransceiver::GetSocket() {
  return _socketSet.IsNull() ? nullptr : _socketSet->GetServerSocket();
}

int TcpTransceiver::SetClientSocketOpt(int name, const void* value, int length, int level) {
  SIP_LOG(DBG, "SetClientSocketOpt(%d, 0x%x, %d, %d", name,
          static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value)), length, level);
  if (_socketSet.IsNull()) {
    SIP_LOG(ERR, "SocketSet is NULL");
    return -1;
  }
  _socketSet->SetClientSocketOpt(name, value, length, level);
  return 0;
}

void TcpTransceiver::SetTcpConnectListener(ISipTcpConnectListener* l) {
  if (!_socketSet.IsNull()) _socketSet->SetTcpConnectListener(l);
}
void TcpTransceiver::AddTcpConnectListener(ISipTcpConnectListener* l) {
  if (!_socketSet.IsNull()) _socketSet->AddTcpConnectListener(l);
}
void TcpTransceiver::RemoveTcpConnectListener(ISipTcpConnectListener* l) {
  if (!_socketSet.IsNull()) _socketSet->RemoveTcpConnectListener(l);
}
void TcpTransceiver::SetTcpCloseListener(ISipTcpCloseListener* l) {
  if (!_socketSet.IsNull()) _socketSet->SetTcpCloseListener(l);
}
void TcpTransceiver::AddTcpCloseListener(ISipTcpCloseListener* l) {
  if (!_socketSet.IsNull()) _socketSet->AddTcpCloseListener(l);
}
void TcpTransceiver::RemoveTcpCloseListener(ISipTcpCloseListener* l) {
  if (!_socketSet.IsNull()) _socketSet->RemoveTcpCloseListener(l);
}
void TcpTransceiver::SetTcpChannelReusingType(int type) {
  if (!_socketSet.IsNull()) _socketSet->SetTcpChannelReusingType(type);
}

void TcpTransceiver::StopAndTell(ISipID* id, const VString& rack) {
  if (!_queue.IsNull()) _queue->StopRetransmission(id, false, rack);
  if (ITransceiverListener* l = Listener()) l->OnStopRetransmission(0, id, rack);
}

bool TcpTransceiver::SendRequest(ISipPacket* packet) {
  SIP_CHECK_VALUE_RET(packet != nullptr, "packet != NULL", packet, false);
  if (_socketSet.IsNull()) {
    SIP_LOG(ERR, "SocketSet is NULL");
    return false;
  }
  VRefPtr<TcpTransceiver> hold(this);
  if (!_socketSet->SendRequest(packet)) {
    SIP_LOG(ERR, "SocketSet SendRequest Fail");
    return false;
  }
  VRefPtr<ISipID> id;
  if (!packet->get_SipID(&id) || id.IsNull() || _queue.IsNull()) return true;
  int method = ISipMethod::METHOD_UNKNOWN;
  id->get_Method(&method);
  if (method == ISipMethod::INVITE) {
    _queue->StartRetransmission(packet, RetransmissionQueue::INVITE_REQUEST);
  } else if (method == ISipMethod::ACK) {
    _outputHistory->PutSipPacket(packet);
  } else {
    // As over UDP: a BYE or CANCEL sent leaves the other transactions' time-outs alone.
    _queue->StartRetransmission(packet, RetransmissionQueue::NON_INVITE_REQUEST);
  }
  return true;
}

bool TcpTransceiver::SendResponse(ISipPacket* packet, bool reliable) {
  SIP_CHECK_VALUE_RET(packet != nullptr, "packet != NULL", packet, false);
  if (_socketSet.IsNull()) {
    SIP_LOG(ERR, "SocketSet is NULL");
    return false;
  }
  if (!_socketSet->SendResponse(packet)) {
    SIP_LOG(ERR, "SocketSet SendResponse Fail");
    return false;
  }
  if (reliable && !_queue.IsNull()) {
    _queue->StartRetransmission(packet, RetransmissionQueue::RELIABLE_RESPONSE);
  }
  return true;
}

int TcpTransceiver::SendRawPacket(const sockaddr* dest, int destLength, unsigned char* bytes,
                                  int length, ICrlfReceiveListener* listener) {
  SIP_CHECK_RET(dest != nullptr, "dest", 0);
  if (_socketSet.IsNull()) {
    SIP_LOG(VERBOSE, "TcpTransceiver::SendRawPacket() _socketSet is Null.");
    return 0;
  }
  VRefPtr<IVSockAddr> address;
  if (!IBaseApi::GetBaseFactory()->CreateSockAddr(&address, dest->sa_family == AF_INET6 ? 6 : 4) ||
      address.IsNull() || !address->SetSockAddr(dest, destLength)) {
    return 0;
  }
  VRefPtr<TcpChannel> channel;
  if (_socketSet->FindConnection(address.Get(), &channel) != SocketSet::FOUND) {
    SIP_LOG(VERBOSE, "TcpChannel doesn't exist.");
    return 0;
  }
  return channel->SendRawPacket(bytes, length, listener) ? 1 : 0;
}

void TcpTransceiver::StopRetransmission(ISipID* id, const VString& rack) {
  if (!id) {
    V_LOG_BAD_PARAM(SIP_MODULE, 1, SIP_SUBMASK, "sipID");
    return;
  }
  if (!_queue.IsNull()) _queue->StopRetransmission(id, false, rack);
}

void TcpTransceiver::OnMessage(TcpChannel* channel, VString header, VString body,
                               IVSockAddr* source) {
  // Verbose: a stranger's refused message costs the refusal's line alone.
  SIP_LOG(VERBOSE, "Enter TcpTransceiver::OnMessage( channel = %p, pAddr = %p )",
          static_cast<void*>(channel), static_cast<void*>(source));
  if (_parser.IsNull() || !source) return;
  VRefPtr<TcpTransceiver> hold(this);
  const char* kind = _tls ? "TLS" : "TCP";
  // The reader checks the body against Content-Length itself, so it gets the whole framed
  // message; the body may hold NUL bytes, so the length counts, not a terminator.
  VString whole = header;
  whole.Append(body.GetConstData(), static_cast<unsigned>(body.GetLength()));
  if (whole.GetLength() != header.GetLength() + body.GetLength()) {
    SIP_LOG(ERR, "get_SipMessage Fail");
    return;
  }
  _parser->put_Buffer(whole.GetData(), static_cast<unsigned int>(whole.GetLength()), false);
  ISipMessage* parsed = nullptr;
  if (!_parser->get_SipMessage(&parsed) || !parsed) {
    ReportUnparsed(_unparsedLine, kind, static_cast<uint32_t>(whole.GetLength()),
                   source->GetAddressString(), source->GetPort());
    return;
  }
  VRefPtr<ISipMessage> message(parsed, true);
  // Traced once it reads as SIP: a stranger's garbage costs the refusal line alone.
  if (V_LogPasses(1, kWireMask, LogLevel::SIGNAL)) {
    VString title = VString::Format("@IN(%s) Header Length: %d", kind, header.GetLength());
    TraceWire(title.GetConstData(), header.GetConstData(), header.GetLength());
    if (!body.IsEmpty()) {
      title = VString::Format("@IN(%s) Body Length: %d", kind, body.GetLength());
      TraceWire(title.GetConstData(), body.GetConstData(), body.GetLength());
    }
  }
  SIP_LOG(DBG, "SipMessage Parsing Complete!");
  VRefPtr<IKorvaneRequest> request;
  if (message->get_Request(&request) && !request.IsNull()) {
    VRefPtr<ISipCallID> callId;
    VRefPtr<ISipVia> via;
    if (channel && request->get_CallID(&callId) && !callId.IsNull() && request->get_LastVia(&via) &&
        !via.IsNull()) {
      channel->AddHistory(callId->GetLocal(), callId->GetGlobal(), via->get_Branch());
    }
    request->SetHostAddress(source->GetAddressString());
    request->SetHostPort(source->GetPort());
  } else {
    VRefPtr<IKorvaneResponse> response;
    if (message->get_Response(&response) && !response.IsNull()) {
      response->SetHostAddress(source->GetAddressString());
      response->SetHostPort(static_cast<uint16_t>(source->GetPort()));
    }
  }
  PumpMessage(source, message.Get());
  SIP_LOG(DBG, "Leave TcpTransceiver::OnMessage( channel = %p, pAddr = %p )",
          static_cast<void*>(channel), static_cast<void*>(source));
}

void TcpTransceiver::PumpMessage(IVSockAddr* source, ISipMessage* message) {
  VRefPtr<ISipVia> via;
  if (!message->get_LastVia(&via) || via.IsNull()) {
    SIP_LOG(ERR, "get_LastVia Fail");
    return;
  }
  int transport = -1;
  if (!via->get_SentTransport(&transport) || (transport != 0 && transport != 1)) return;
  VRefPtr<IKorvaneRequest> request;
  if (message->get_Request(&request) && !request.IsNull()) {
    via->put_Received(source);
    FilterInputRequest(request.Get());
    return;
  }
  VRefPtr<IKorvaneResponse> response;
  if (!message->get_Response(&response) || response.IsNull()) return;
  if (_localVia.IsNull() || !via->IsEqual(_localVia.Get())) {
    SIP_LOG(ERR, "Unmatched Via(Response)");
    return;
  }
  FilterInputResponse(response.Get());
}

void TcpTransceiver::FilterInputRequest(IKorvaneRequest* request) {
  VRefPtr<ISipMessage> message;
  VRefPtr<ISipID> id;
  if (!request->get_SipMessage(&message) || message.IsNull() || !message->get_SipID(&id) ||
      id.IsNull()) {
    return;
  }
  int method = ISipMethod::METHOD_UNKNOWN;
  id->get_Method(&method);
  if (method == ISipMethod::ACK || method == ISipMethod::PRACK || method == ISipMethod::CANCEL ||
      method == ISipMethod::BYE) {
    StopAndTell(id.Get(), method == ISipMethod::PRACK ? message->GetHeader(ISipHeader::RACK)
                                                      : VString());
    SIP_LOG(DBG, "Reliable response retransmission stop");
  }
  ITransceiverListener* l = Listener();
  if (!l) {
    SIP_LOG(WARN, "ITransceiverListener is NULL");
    return;
  }
  l->OnInputRequest(Transport(), id.Get(), method, request);
}

void TcpTransceiver::FilterInputResponse(IKorvaneResponse* response) {
  VRefPtr<ISipMessage> message;
  VRefPtr<ISipID> id;
  if (!response->get_SipMessage(&message) || message.IsNull() || !message->get_SipID(&id) ||
      id.IsNull()) {
    return;
  }
  int status = response->get_StatusCode();
  int method = ISipMethod::METHOD_UNKNOWN;
  id->get_Method(&method);
  if (method == ISipMethod::INVITE || status >= 200) StopAndTell(id.Get());
  if (method == ISipMethod::INVITE && status >= 200 && !_inputHistory.IsNull() &&
      _inputHistory->AddInputResponse(id.Get(), status) == SipInputHistory::INPUT_REPEAT) {
    SIP_LOG(DBG, "Reliable response retransmitted");
    if (ResendKeptAck(_outputHistory.Get(), this, id.Get(), "ACK resent", "ACK resend Fail")) return;
    SIP_LOG(DBG, "Check UDP history..");
    SipStack* stack = SipStackManager::Get()->GetSipStack();
    if (!stack) {
      SIP_LOG(ERR, "SIP Stack is NULL");
    } else {
      TransceiverManager* manager = stack->GetTransceiverManager();
      UdpTransceiver* udp = manager ? manager->GetUdpTransceiver() : nullptr;
      if (ResendKeptAck(udp ? udp->GetSipOutputHistory() : nullptr, udp, id.Get(),
                        "ACK in UDP Output History resent", "ACK in UDP Output History resend Fail")) {
        return;
      }
    }
    SIP_LOG(WARN, "Received retransmit final response of INVITE. But there is no ACK.");
    return;
  }
  ITransceiverListener* l = Listener();
  if (!l) {
    SIP_LOG(WARN, "ITransceiverListener is NULL");
    return;
  }
  l->OnInputResponse(id.Get(), status, response);
}

void TcpTransceiver::OnConnectionTimeout(ISipPacket* packet) {
  if (!packet) return;
  VRefPtr<ISipID> id;
  if (!packet->get_SipID(&id) || id.IsNull()) {
    SIP_LOG(ERR, "get_SipID Fail");
    return;
  }
  StopAndTell(id.Get());
  VRefPtr<ISipMessage> message;
  if (!packet->get_SipMessage(&message) || message.IsNull()) {
    SIP_LOG(ERR, "get_SipMessage Fail");
    return;
  }
  int type = -1;
  id->get_MessageType(&type);
  OnTimeout(id.Get(), message.Get(), type == ISipMessage::REQUEST);
}

void TcpTransceiver::OnSendError(TcpChannel* channel, ISipPacket*, ISipPacketList* packets) {
  if (channel && !_socketSet.IsNull()) _socketSet->CloseChannel(channel);
  if (!packets || packets->IsEmpty()) return;
  VRefPtr<ISipPacket> first;
  if (!packets->get_SipPacket(&first) || first.IsNull()) {
    SIP_LOG(ERR, "get_SipPacket Fail");
    return;
  }
  VRefPtr<ISipID> id;
  if (!first->get_SipID(&id) || id.IsNull()) {
    SIP_LOG(ERR, "get_SipID Fail");
    return;
  }
  VRefPtr<ISipMessage> message;
  if (!first->get_SipMessage(&message) || message.IsNull()) {
    SIP_LOG(ERR, "get_SipMessage Fail");
    return;
  }
  int type = -1;
  id->get_MessageType(&type);
  ReportQueueEvent(Listener(), REPORT_SEND_ERROR, id.Get(), message.Get(),
                   type == ISipMessage::REQUEST);
}

void TcpTransceiver::OnRetransmit(ISipPacket* packet) {
  SIP_LOG(DBG, "Retransmission Required.");
  if (!packet || _socketSet.IsNull()) return;
  if (!_socketSet->SendResponse(packet)) {
    SIP_LOG(ERR, "Retransmission Fail");
    VRefPtr<ISipID> id;
    if (packet->get_SipID(&id) && !id.IsNull()) StopAndTell(id.Get());
  }
}

void TcpTransceiver::OnTimeout(ISipID* id, ISipMessage* message, bool isRequest) {
  SIP_CHECK_VALUE(message != nullptr, "sipMessage != NULL", message, );
  SIP_LOG(DBG, "Timeout");
  VString callId = message->GetHeader(ISipHeader::CALL_ID);
  if (!callId.IsEmpty()) SIP_LOG(DBG, "CallID: %s", callId.GetConstData());
  ReportQueueEvent(Listener(), REPORT_TIMEOUT, id, message, isRequest);
}

void TcpTransceiver::OnSendError(ISipID*, ISipMessage*, bool) {}
