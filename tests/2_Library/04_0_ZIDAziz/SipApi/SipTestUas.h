// A small user agent over one UDP transceiver for the transport tests: it answers every new
// request (200, not for ACK; an INVITE the status chosen) through the transceiver and counts what it was told.
#ifndef QX_TESTS_SIPAPI_SIPTESTUAS_H
#define QX_TESTS_SIPAPI_SIPTESTUAS_H

#include <functional>
#include <map>
#include <string>

#include "BaseApi/VRefPtr.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "KorvaneApi/ISipMessage.h"
#include "KorvaneApi/ISipMethod.h"
#include "KorvaneApi/ISipPacket.h"
#include "KorvaneApi/ISipVia.h"
#include "SipTransportListeners.h"
#include "UdpTransceiver.h"

namespace siptest {

class TestUas : public ITransceiverListener {
 public:
  using Sender = std::function<bool(ISipPacket*, bool reliable)>;
  explicit TestUas(UdpTransceiver* transceiver)
      : _send([transceiver](ISipPacket* p, bool reliable) {
          return transceiver->SendResponse(p, reliable);
        }) {}
  explicit TestUas(Sender send) : _send(send) {}

  void OnInputRequest(int transport, ISipID*, int method, IKorvaneRequest* request) override {
    ++requests[method];
    lastTransport = transport;
    if (method == ISipMethod::ACK) return;
    VRefPtr<IKorvaneResponse> response;
    VRefPtr<ISipPacket> packet;
    VRefPtr<ISipMessage> message;
    const int status = method == ISipMethod::INVITE ? inviteStatus : 200;
    if (!request->CreateResponse(status, &response) || response.IsNull() ||
        !response->CreateResponsePacket(&packet) || packet.IsNull() ||
        !response->get_SipMessage(&message)) {
      ++failures;
      return;
    }
    packet->put_SipMessage(message.Get());
    // Over TCP the response goes back on the connection the request came on.
    VRefPtr<IVSockAddr> from;
    if (request->get_LastVia(&via_) && !via_.IsNull() && via_->get_ReceivedConnection(&from) &&
        !from.IsNull()) {
      packet->put_Connection(from.Get());
    }
    via_ = nullptr;
    if (!_send(packet.Get(), method == ISipMethod::INVITE && status >= 200)) ++failures;
  }
  void OnInputResponse(ISipID*, int status, IKorvaneResponse* response) override {
    ++responses;
    if (onResponse) onResponse(status, response);
  }
  void OnTimeoutRequest(ISipID*, IKorvaneRequest*) override { ++timeouts; }
  void OnTimeoutReliableResponse(ISipID*, IKorvaneResponse*) override { ++timeouts; }
  void OnSendErrRequest(ISipID*, IKorvaneRequest*) override { ++failures; }
  void OnSendErrReliableResponse(ISipID*, IKorvaneResponse*) override { ++failures; }
  void OnStopRetransmission(int, ISipID*, const VString&) override { ++stops; }

  int Count(int method) const {
    auto it = requests.find(method);
    return it == requests.end() ? 0 : it->second;
  }
  int Total() const {
    int n = 0;
    for (const auto& r : requests) n += r.second;
    return n;
  }

  std::map<int, int> requests;
  int responses = 0;
  int timeouts = 0;
  int failures = 0;
  int stops = 0;
  int lastTransport = -1;
  // The answer an INVITE gets: a provisional one leaves its transaction open (ringing).
  int inviteStatus = 200;
  std::function<void(int, IKorvaneResponse*)> onResponse;

 private:
  Sender _send;
  VRefPtr<ISipVia> via_;
};

}  // namespace siptest

#endif
