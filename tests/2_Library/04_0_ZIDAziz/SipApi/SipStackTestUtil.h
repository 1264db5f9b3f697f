// A stack manager started on loopback for the stack tests, and the request or response view
// of a message text.
#ifndef QX_TESTS_SIPAPI_SIPSTACKTESTUTIL_H
#define QX_TESTS_SIPAPI_SIPSTACKTESTUTIL_H

#include <stdint.h>

#include <string>

#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "SipApi/ISipFactory.h"
#include "SipStackManager.h"
#include "SipTestMessages.h"
#include "TestPeers.h"

namespace siptest {

inline VRefPtr<IKorvaneRequest> RequestOf(const std::string& text) {
  VRefPtr<ISipMessage> m = Parse(text);
  VRefPtr<IKorvaneRequest> r;
  if (!m.IsNull()) m->get_Request(&r);
  return r;
}

inline VRefPtr<IKorvaneResponse> ResponseOf(const std::string& text) {
  VRefPtr<ISipMessage> m = Parse(text);
  VRefPtr<IKorvaneResponse> r;
  if (!m.IsNull()) m->get_Response(&r);
  return r;
}

// One header line of a message text ("" when absent), list values joined by ", ".
inline std::string Line(const std::string& text, const std::string& name) {
  size_t at = text.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "";
  size_t end = text.find("\r\n", at + 2);
  std::string line = text.substr(at + 2, end - at - 2), joined;
  for (size_t i = 0; i < line.size(); ++i) {
    joined += line[i];
    if (line[i] == ',' && i + 1 < line.size() && line[i + 1] != ' ') joined += ' ';
  }
  return joined;
}

// The stack on 127.0.0.1 and a free port (written to *port), public URI
// sip:alice@example.com; the manager's Start code. mtu: the datagram limit when not 0.
inline int StartLoopbackStack(int* port, const std::string& outboundProxy = "",
                              uint32_t mtu = 0) {
  static struct : ISipStackStateListener {
    void OnStackError(int) override {}
  } state;
  QSipStackConfig c;
  ISipFactory::GetSipFactory()->InitSipStackConfig(&c);
  c.localIp = "127.0.0.1";
  *port = qxtest::FreeLoopbackPort(true);
  c.localPort = static_cast<uint16_t>(*port);
  c.publicUri = "sip:alice@example.com";
  c.outboundProxy = outboundProxy.c_str();
  if (mtu != 0) c.sipMtu = mtu;
  return SipStackManager::Get()->Start(c, &state);
}

}  // namespace siptest

#endif
