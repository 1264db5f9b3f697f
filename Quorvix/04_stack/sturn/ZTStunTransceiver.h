// The UDP endpoint of one local ICE candidate as the STUN/TURN agent and the ICE ports see it:
// sends datagrams, and sorts what arrives into STUN messages (posted to a message listener's
// event driver) and other data (handed to a raw-data listener on the receiving thread), with
// datagrams of the TURN server going to the listeners of kind TURN. Reference counted.
#ifndef ZT_STUN_TRANSCEIVER_H
#define ZT_STUN_TRANSCEIVER_H

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>

#include "ZTEventDriver.h"
#include "ZTEventDriverArg.h"
#include "ZTEventDriverMsgListener.h"
#include "ZTRefObj.h"
#include "ZTRefPtr.h"
#include "ZTString.h"
#include "ZTSturnMessage.h"

class ZTStunTransceiver;

typedef zt_s32 zt_stun_listener_type;
enum : zt_s32 { ZT_STUN_LISTENER_STUN = 0, ZT_STUN_LISTENER_TURN = 1 };

// Event-driver messages posted to message listeners.
enum : zt_u32 { ZT_STUN_MSG_RECEIVED = 0x5389, ZT_STUN_MSG_FROM_TURN_SERVER = 0x5766 };

// Receives what is not STUN, and the TURN server's Data indications of non-STUN data, on the
// transceiver's receiving thread.
class ZTStunRawDataListener {
 public:
  virtual ~ZTStunRawDataListener() {}
  virtual void onReceiveRawData(ZTStunTransceiver* transceiver, const unsigned char* data, zt_u32 length, int family,
                                sockaddr* source) = 0;
  virtual void onReceiveDataIndication(ZTStunTransceiver* transceiver, ZTSturnMessage* indication,
                                       ZTString sourceAddress, zt_u16 sourcePort) = 0;
};

// The argument of 0x5389 and 0x5766: the decoded message, its decode result and its source.
class ZTStunMessageData : public ZTEventDriverArg {
 public:
  ZTStunMessageData(ZTSturnMessage* message, zt_s16 decodeError, const ZTString& sourceAddress, zt_u16 sourcePort)
      : m_message(message), m_decodeError(decodeError), m_sourceAddress(sourceAddress), m_sourcePort(sourcePort) {}
  ZTSturnMessage* getStunMessage() const { return m_message.get(); }
  zt_s16 getDecodeError() const { return m_decodeError; }
  void getSourceAddr(ZTString& ip, zt_u16* port) const {
    ip = m_sourceAddress;
    if (port) *port = m_sourcePort;
  }

 private:
  ZTRefPtr<ZTSturnMessage> m_message;
  zt_s16 m_decodeError;
  ZTString m_sourceAddress;
  zt_u16 m_sourcePort;
};

class ZTStunTransceiver : public ZTRefObj {
 public:
  struct ZTStunMsgListenerInfo : public ZTObject {
    ZTEventDriverMsgListener* listener;
    ZTEventDriver* driver;
  };

  explicit ZTStunTransceiver(int transportProtocol);

  virtual bool isAvailable() = 0;
  virtual bool setLocalAddress(ZTString ip, zt_u16 port, zt_u32 scopeId) = 0;
  virtual bool getLocalAddressInfo(ZTString& ip, zt_u16* port) = 0;
  virtual int getTransportProtocol() { return m_transportProtocol; }
  virtual int setTurnServerAddr(ZTString ip, zt_u16 port);
  virtual bool setSocketSendBufferSize(zt_u32 size);
  virtual bool setSocketRecvBufferSize(zt_u32 size);
  virtual bool getTurnServerAddr(ZTString& ip, zt_u16* turnServerPort);
  virtual bool addStunRawDataListener(ZTStunRawDataListener* listener, zt_stun_listener_type type);
  virtual void removeStunRawDataListener(ZTStunRawDataListener* listener);
  virtual bool addStunMessageListener(ZTEventDriverMsgListener* listener, ZTEventDriver* eventDriver,
                                      zt_stun_listener_type type);
  virtual void removeStunMessageListener(ZTEventDriverMsgListener* listener);
  // The driver a message listener was registered with (null when it is not registered).
  ZTEventDriver* getMessageDriver(ZTEventDriverMsgListener* listener);
  virtual bool setDscpField(zt_u8 dscp) = 0;
  virtual bool getDscpField(zt_u8* dscp);
  virtual bool sendTo(const unsigned char* data, zt_u32 length, ZTString ip, zt_u16 port);
  virtual bool send(const unsigned char* data, zt_u32 length);

 protected:
  ~ZTStunTransceiver() override;
  // Sorts one received datagram for the listeners (the receiving thread).
  void FireOnRecvData(const unsigned char* data, zt_u32 length, sockaddr* source, socklen_t sourceLength);
  bool isFromTurnServer(const sockaddr* source) const;

  // Read on the receiving thread; a listener or the TURN server may be set while it runs.
  std::atomic<ZTStunMsgListenerInfo*> m_stunMsgListener;
  std::atomic<ZTStunMsgListenerInfo*> m_turnMsgListener;
  std::atomic<ZTStunRawDataListener*> m_stunRawListener;
  std::atomic<ZTStunRawDataListener*> m_turnRawListener;
  sockaddr_in m_turnAddr4;
  sockaddr_in6 m_turnAddr6;
  std::atomic<int> m_turnFamily;  // 0 none; stored after the address
  zt_u32 m_sendBufferSize;
  zt_u32 m_recvBufferSize;
  zt_u8 m_dscp;
  int m_transportProtocol;
};

#endif
