// A SIP message in transit: its bytes, transport, connection, identity and compression flag.
// Made by IKorvaneFactory::CreateSipPacket and filled by the message writer; used on the
// thread that pumps the SIP stack (no lock of its own).
#ifndef KORVANEAPI_CSIPPACKET_H
#define KORVANEAPI_CSIPPACKET_H

#include "BaseApi/IVSimplePacket.h"
#include "BaseApi/IVSockAddr.h"
#include "BaseApi/VRefPtr.h"
#include "KorvaneApi/ISipID.h"
#include "KorvaneApi/ISipMessage.h"
#include "KorvaneApi/ISipPacket.h"

class CSipPacket : public ISipPacket {
 public:
  CSipPacket() = default;
  ~CSipPacket() override = default;

  bool IsIsomorphic(ISipPacket* other) override;
  bool IsIsomorphic(ISipID* id) override;
  bool IsTriggeredBy(ISipID* id) override;
  bool put_Transport(int transport) override;
  bool put_Connection(IVSockAddr* connection) override;
  bool put_SipID(ISipID* id) override;
  bool put_TovraPacket(IVSimplePacket* bytes) override;
  bool put_Compression(bool compressed) override;
  bool put_SipMessage(ISipMessage* message) override;
  bool get_TovraPacket(IVSimplePacket** bytes) override;
  bool get_Connection(IVSockAddr** connection) override;
  void get_Transport(int* transport) override;
  bool get_SipID(ISipID** id) override;
  bool get_Compression(bool* compressed) override;
  bool get_SipMessage(ISipMessage** message) override;

 private:
  VRefPtr<IVSockAddr> m_connection;
  VRefPtr<ISipID> m_identity;
  bool m_compression = false;
  int m_transport = -1;
  VRefPtr<IVSimplePacket> m_bytes;
  VRefPtr<ISipMessage> m_message;
};

#endif
