// A TCP transceiver on a loopback port for the transport tests, with a small answering UAS on
// it and helpers that build request packets to a destination.
#ifndef QX_TESTS_SIPAPI_SIPTCPTESTUTIL_H
#define QX_TESTS_SIPAPI_SIPTCPTESTUTIL_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVSockAddr.h"
#include "BaseApi/IVSocketManager.h"
#include "BaseApi/IVTimerManager.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "SipApi/QSipStackConfig.h"
#include "SipFactory.h"
#include "SipStackManager.h"
#include "SipTestMessages.h"
#include "SipTestUas.h"
#include "TcpTransceiver.h"

namespace siptest {

inline VRefPtr<IVSockAddr> LoopbackAddr(int port) {
  VRefPtr<IVSockAddr> a;
  IBaseApi::GetBaseFactory()->CreateSockAddr(&a, 4);
  a->SetAddress(VString::Format("127.0.0.1:%d", port));
  return a;
}

inline void PumpOnce() {
  IBaseApi::GetBaseFactory()->GetSocketManager()->Walk(nullptr);
  IBaseApi::GetBaseFactory()->GetTimerManager()->Walk(nullptr);
}

// A TCP socket from the loopback address host and fromPort (any when 0) to 127.0.0.1:toPort;
// connected tells whether the connect succeeded.
inline int ConnectFrom(int toPort, uint32_t host, int fromPort = 0, bool* connected = nullptr) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in source = {};
  source.sin_family = AF_INET;
  source.sin_addr.s_addr = htonl(host);
  source.sin_port = htons(static_cast<uint16_t>(fromPort));
  bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source);
  sockaddr_in to = {};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(static_cast<uint16_t>(toPort));
  bool done = connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  if (connected) *connected = done;
  return fd;
}

// A request text from our port to a destination port over TCP or TLS.
inline std::string TcpRequest(const std::string& method, int cseq, const std::string& callId,
                              int ourPort, int toPort, const std::string& transport = "TCP",
                              const std::string& toTag = "") {
  std::string scheme = transport == "TLS" ? "sips" : "sip";
  std::string lower = transport == "TLS" ? "tls" : "tcp";
  std::string uri = scheme + ":service@127.0.0.1:" + std::to_string(toPort) + ";transport=" + lower;
  return method + " " + uri + " SIP/2.0\r\n"
         "Via: SIP/2.0/" + transport + " 127.0.0.1:" + std::to_string(ourPort) +
         ";branch=z9hG4bK-" + callId + "-" + std::to_string(cseq) + "\r\n"
         "Max-Forwards: 70\r\n"
         "From: <sip:us@127.0.0.1>;tag=f" + callId + "\r\n"
         "To: <" + uri + ">" + (toTag.empty() ? "" : ";tag=" + toTag) + "\r\n"
         "Call-ID: " + callId + "\r\n"
         "CSeq: " + std::to_string(cseq) + " " + method + "\r\n"
         "Contact: <" + scheme + ":us@127.0.0.1:" + std::to_string(ourPort) + ";transport=" + lower + ">\r\n"
         "Content-Length: 0\r\n\r\n";
}

// The packet of a request text, addressed to its Request-URI.
inline VRefPtr<ISipPacket> RequestPacket(const std::string& text) {
  VRefPtr<ISipMessage> message = Parse(text);
  VRefPtr<IKorvaneRequest> request;
  VRefPtr<ISipPacket> packet;
  if (message.IsNull() || !message->get_Request(&request) ||
      !request->CreateRequestPacket(nullptr, &packet) || packet.IsNull()) {
    return {};
  }
  packet->put_SipMessage(message.Get());
  return packet;
}

inline VRefPtr<ISipVia> ViaOf(const std::string& text) {
  VRefPtr<ISipMessage> message = Parse(text);
  VRefPtr<ISipVia> via;
  if (!message.IsNull()) message->get_LastVia(&via);
  return via;
}

}  // namespace siptest

#endif
