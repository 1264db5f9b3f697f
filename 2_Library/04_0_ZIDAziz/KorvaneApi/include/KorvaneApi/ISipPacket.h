// A SIP message in transit: its encoded bytes with the transport, the connection to use, the
// message's identity and the compression flag. Made by IKorvaneFactory::CreateSipPacket and
// filled by the message writer; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_ISIPPACKET_H
#define KORVANEAPI_ISIPPACKET_H

#include "BaseApi/IRef.h"

class IVSockAddr;
class IVSimplePacket;
class ISipID;
class ISipMessage;

class ISipPacket : public IRef {
 public:
  virtual bool IsIsomorphic(ISipPacket* other) = 0;
  virtual bool IsIsomorphic(ISipID* id) = 0;
  virtual bool IsTriggeredBy(ISipID* id) = 0;
  // ISipTransport numbers: tcp 0, tls 1, udp 2; -1 when none.
  virtual bool put_Transport(int transport) = 0;
  virtual bool put_Connection(IVSockAddr* connection) = 0;
  virtual bool put_SipID(ISipID* id) = 0;
  virtual bool put_TovraPacket(IVSimplePacket* bytes) = 0;
  virtual bool put_Compression(bool compressed) = 0;
  virtual bool put_SipMessage(ISipMessage* message) = 0;
  virtual bool get_TovraPacket(IVSimplePacket** bytes) = 0;
  virtual bool get_Connection(IVSockAddr** connection) = 0;
  virtual void get_Transport(int* transport) = 0;
  virtual bool get_SipID(ISipID** id) = 0;
  virtual bool get_Compression(bool* compressed) = 0;
  virtual bool get_SipMessage(ISipMessage** message) = 0;
};

#endif
