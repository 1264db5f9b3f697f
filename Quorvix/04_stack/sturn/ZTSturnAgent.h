// The STUN/TURN endpoint of the ICE engine on one transceiver: a STUN client (Binding to the
// STUN server, connectivity checks with short- or long-term credentials), the STUN server of
// the checks peers send, a port scan, and for a TURN agent a TURN client with its refresher.
// Created and driven by subsystem 20 on its event-driver thread (where the agent is
// registered as the transceiver's message listener); raw data arrives on the transceiver's
// receiving thread; sendData comes from the application's threads too. Reference counted.
#ifndef ZT_STURN_AGENT_H
#define ZT_STURN_AGENT_H

#include <atomic>

#include "ZTBuffer.h"
#include "ZTEventDriverMsgListener.h"
#include "ZTLinkedList.h"
#include "ZTMutex.h"
#include "ZTRefObj.h"
#include "ZTRefPtr.h"
#include "ZTString.h"
#include "ZTStunTransceiver.h"
#include "ZTSturnAgentListener.h"
#include "ZTSturnMessage.h"
#include "ZTSturnTransactionHost.h"
#include "ZTSturnTransactionManager.h"
#include "ZTTurnInfo.h"

class ZTStunPortScanSelector;
class ZTTurnRefresher;

// A STUN message relayed in ChannelData, carried from the receiving thread to the agent's
// event driver so that requests and responses are handled there like all others.
enum : zt_u32 { ZT_STUN_MSG_RELAYED = 0x5767 };

typedef zt_s32 zt_sturn_impl_type;
enum : zt_s32 { ZT_STURN_IMPL_STUN = 0, ZT_STURN_IMPL_TURN = 1 };

typedef zt_s32 zt_sturn_agent_return;
enum : zt_s32 {
  ZT_STURN_OK = 0,
  ZT_STURN_FAIL = -1,
  ZT_STURN_NOT_SENT = -2,
  ZT_STURN_TRANSCEIVER_UNAVAILABLE = -11,
  ZT_STURN_WRONG_STATUS = -21,
  ZT_STURN_INVALID_ARG = -22,
  ZT_STURN_ALREADY = -23,
  ZT_STURN_WRONG_TYPE = -24
};

enum : zt_s32 {
  ZT_STURN_STATUS_IDLE = -1,
  ZT_STURN_STATUS_STOPPING = -2,
  ZT_STURN_STATUS_STARTED = 2,
  ZT_STURN_STATUS_ALLOCATING = 3,
  ZT_STURN_STATUS_ALLOCATED = 4
};

class ZTSturnAgent : public ZTRefObj,
                     public ZTStunRawDataListener,
                     public ZTEventDriverMsgListener,
                     public ZTSturnTransactionHost {
 public:
  class ZTStunCredentialInfo : public ZTObject {
   public:
    ZTString username, password, realm, nonce, serverIp;
    zt_u16 serverPort = 0;
  };

  explicit ZTSturnAgent(zt_sturn_impl_type implType);

  zt_sturn_agent_return start(ZTStunTransceiver* transceiver, ZTSturnStunClientListener* stunClientListener,
                              ZTSturnServerListener* serverListener, ZTSturnTurnClientListener* turnClientListener);
  void stop();
  bool isStarted() const { return m_started; }
  zt_s32 getStatus() const { return m_status; }
  zt_sturn_impl_type getImplType() const { return m_implType; }
  zt_sturn_agent_return setServerAddr(ZTString serverIp, zt_u16 serverPort);
  zt_sturn_agent_return setCredentialInfo(ZTString username, ZTString password, zt_stun_cred_type type);
  void checkFingerPrintOfRecvMsg(bool check);
  // The tie-breaker of this agent's connectivity checks (RFC 8445 7.1.1), drawn once.
  zt_u64 getTieBreaker() const { return m_tieBreaker; }
  void setTieBreaker(zt_u64 tieBreaker) { m_tieBreaker = tieBreaker; }

  static bool createRequest(zt_stun_method method, ZTRefPtr<ZTSturnMessage>& out);
  static bool createIndication(zt_stun_method method, ZTRefPtr<ZTSturnMessage>& out);
  static bool createSuccessResponse(ZTSturnMessage* request, ZTRefPtr<ZTSturnMessage>& out);
  static bool createErrorResponse(ZTSturnMessage* request, zt_u16 code, ZTString reason, ZTRefPtr<ZTSturnMessage>& out);
  static bool createStunErrorResponse(ZTSturnMessage* request, zt_u16 code, ZTString reason,
                                      ZTRefPtr<ZTSturnMessage>& out);
  static bool createStunMessage(ZTSturnMessage** out);

  zt_sturn_agent_return sendBinding(zt_u32 timeout, zt_u32 rto);
  zt_sturn_agent_return sendICECheck(ZTRefPtr<ZTSturnMessage>& request, ZTString dstIp, zt_u16 dstPort,
                                     zt_u32 priority, bool isControllingRole, bool useCandidate, ZTString username,
                                     ZTString password, zt_stun_cred_type credType, zt_u32 timeout, zt_u32 rto,
                                     bool noIntervalDoubling);
  bool sendRequest(ZTSturnMessage* request, ZTString dstIp, zt_u16 dstPort, ZTString username, ZTString password,
                   zt_stun_cred_type credType, bool useFingerPrint, zt_u32 rto, zt_u32 rc, zt_u32 rm,
                   bool noIntervalDoubling, ZTSturnStunClientListener* listener);
  bool sendIndication(ZTSturnMessage* indication, ZTString dstIp, zt_u16 dstPort, ZTString username,
                      ZTString password, bool useFingerPrint);
  bool encodeRequest(ZTSturnMessage* request, const ZTString& username, const ZTString& password,
                     zt_stun_cred_type credType, bool useFingerPrint, ZTBuffer* out, zt_u32* length);
  bool encodeIndication(ZTSturnMessage* indication, const ZTString& username, const ZTString& password,
                        const ZTString& dstIp, zt_u16 dstPort, bool useFingerPrint, ZTBuffer* out, zt_u32* length);
  void stopRetransmission(ZTSturnMessage* request);
  void stopAllRetransmission();
  bool sendResponse(ZTSturnMessage* response, bool useFingerPrint);
  zt_sturn_agent_return sendPortScanRequests(ZTRefPtr<ZTSturnMessage>& request, ZTString dstIp, zt_u16 dstPort,
                                             zt_u16 portRange, ZTString username, ZTString password, zt_u32 timeout,
                                             zt_u32 rto);

  bool setPeerLongTermCredRealm(ZTString realm);
  bool addPeerLongTermCredInfo(ZTString username, ZTString password);
  void removePeerLongTermCredInfo(ZTString username);
  ZTStunCredentialInfo* getPeerLongTermCredInfo(const ZTString& username);
  bool setEntirePeerShortTermCredInfo(ZTString password);
  bool addPeerShortTermCredInfo(ZTString username, ZTString password);
  void removePeerShortTermCredInfo(ZTString username);
  ZTStunCredentialInfo* getPeerShortTermCredInfo(const ZTString& username);
  ZTStunCredentialInfo* addLocalLongTermCredInfo(const ZTString& username, const ZTString& password);
  ZTStunCredentialInfo* getLocalLongTermCredInfo(const ZTString& username);
  ZTStunCredentialInfo* getLocalLongTermCredInfo(const ZTString& serverIp, zt_u16 serverPort);
  void removeLocalLongTermCredInfo(ZTStunCredentialInfo* record);
  zt_s32 getPeerCredMode() const { return m_peerCredMode; }

  void printTxLog(ZTSturnMessage* message, const ZTString& localIp, zt_u16 localPort, const ZTString& remoteIp,
                  zt_u16 remotePort);
  void printRxLog(ZTSturnMessage* message, const ZTString& localIp, zt_u16 localPort, const ZTString& remoteIp,
                  zt_u16 remotePort);
  static void printPacketDump(ZTSturnMessage* message, ZTString& out);

  // ZTStunRawDataListener (the transceiver's receiving thread).
  void onReceiveRawData(ZTStunTransceiver* transceiver, const unsigned char* data, zt_u32 length, int family,
                        sockaddr* source) override;
  void onReceiveDataIndication(ZTStunTransceiver* transceiver, ZTSturnMessage* indication, ZTString sourceAddress,
                               zt_u16 sourcePort) override;
  // ZTEventDriverMsgListener (the agent's event-driver thread).
  void onSendMessage(ZTEventDriver* driver, zt_u32 message, ZTEventDriverArg* arg, void* data) override;
  void onPostMessage(ZTEventDriver* driver, zt_u32 message, ZTEventDriverArg* arg) override;

  // ZTSturnTransactionHost.
  bool isTransceiverAvailable() override { return m_transceiver && m_transceiver->isAvailable(); }
  zt_s32 getTransportProtocol() override { return m_transceiver ? m_transceiver->getTransportProtocol() : -1; }
  bool isTurnImplementation() override { return m_implType == ZT_STURN_IMPL_TURN; }
  zt_s32 transactionSendTo(const unsigned char* data, zt_u32 length, const ZTString& ip, zt_u16 port) override;
  void FireOnTimeoutRequest(ZTSturnMessage* request, ZTSturnStunClientListener* listener, const ZTString& dstIp,
                            zt_u16 dstPort) override;
  ZTSturnTransactionManager* getTransactionManager() override { return m_transactionManager; }
  void hostIncrease() override { increase(); }
  void hostDecrease() override { decrease(); }

  void FireOnRecvStunMessage(ZTSturnMessage* message, zt_s32 decodeResult, const ZTString& srcIp, zt_u16 srcPort,
                             const ZTString& localIp, zt_u16 localPort);

  // TURN client (a TURN agent).
  zt_sturn_agent_return allocate(zt_u32 timeout, ZTTurnAllocateOptions* options, zt_u32 lifetime);
  zt_sturn_agent_return deAllocate();
  zt_s32 sendRefreshRequest(zt_u32 lifetime);
  zt_sturn_agent_return createPermission(zt_u32 timeout, ZTString peerIp, zt_u16 peerPort);
  zt_s32 sendPermissionRequest(ZTString peerIp, zt_u16 peerPort, zt_u32 timeout, ZTSturnMessage** request);
  bool hasPermission(ZTString peerIp);
  zt_sturn_agent_return createChannel(zt_u32 timeout, ZTString peerIp, zt_u16 peerPort);
  zt_s32 sendChannelRequest(ZTString peerIp, zt_u16 peerPort, zt_u32 channelNumber, zt_u32 timeout,
                            ZTSturnMessage** request);
  ZTChannelInfo* getChannel(ZTString peerIp, zt_u16 peerPort);
  zt_sturn_agent_return sendData(const unsigned char* data, zt_u32 length, ZTString dstIp, zt_u16 dstPort);
  bool processReceiveData(const unsigned char* data, zt_u32 length, zt_s32 family, sockaddr* from, sockaddr* peer,
                          ZTString peerIp, zt_u16 peerPort);
  bool processTurnReceiveRawData(const unsigned char* data, zt_u32 length, zt_s32 family, sockaddr* from,
                                 sockaddr* peer, ZTString peerIp, zt_u16 peerPort);
  void getRelayedAddress(ZTString& ip, zt_u16* port) const {
    ip = m_relayedIp;
    if (port) *port = m_relayedPort;
  }
  void getMappedAddress(ZTString& ip, zt_u16* port) const {
    ip = m_mappedIp;
    if (port) *port = m_mappedPort;
  }
  ZTLinkedList* permissionInfos() const { return m_permissionInfos; }
  ZTLinkedList* channelBindInfos() const { return m_channelBindInfos; }
  ZTSturnTurnClientListener* turnClientListener() const { return m_turnClientListener; }
  ZTTurnRefresher* getTurnRefresher() const { return m_turnRefresher; }

 protected:
  ~ZTSturnAgent() override;

 private:
  bool init();
  void unInit();
  bool processRequestOrIndication(ZTSturnMessage* message, zt_s16 decodeResult, const ZTString& srcIp, zt_u16 srcPort);
  bool authenticateShortTerm(ZTSturnMessage* message, bool request, const ZTString& srcIp, zt_u16 srcPort,
                             bool* authenticated);
  bool authenticateLongTerm(ZTSturnMessage* message, const ZTString& srcIp, zt_u16 srcPort, bool* authenticated);
  void sendErrorResponse(ZTSturnMessage* request, zt_u16 code, const ZTString& reason, const ZTString& dstIp,
                         zt_u16 dstPort, bool sign, ZTStunTransceiver* transceiver, ZTSturnAttribute* extra);
  void processResponse(ZTSturnMessage* response, const ZTString& srcIp, zt_u16 srcPort);
  void FireOnRecvResponse(ZTSturnMessage* response, ZTSturnMessage* request, ZTSturnStunClientListener* listener,
                          const ZTString& srcIp, zt_u16 srcPort);
  void endPortScan(ZTSturnTransaction* answered);
  bool newTransactionId(ZTSturnMessage* message);
  void logPacket(bool out, ZTSturnMessage* message, const ZTString& localIp, zt_u16 localPort,
                 const ZTString& remoteIp, zt_u16 remotePort);
  static ZTStunCredentialInfo* findUser(ZTLinkedList* table, const ZTString& username);
  static void clearTable(ZTLinkedList*& table);
  // The transport in use: 0 datagram, 1 and 2 others (no retransmission); false for another value.
  bool checkTransport(const char* nullLog);
  // A destination text and port a request may go to (logged when not).
  bool checkDestination(const ZTString& dstIp, zt_u16 dstPort);
  // The TURN bookkeeping of a response or a time-out; false ends the dispatch there.
  bool turnResponse(ZTSturnMessage* response, ZTSturnMessage* request);
  void turnTimeout(ZTSturnMessage* request);
  ZTPermissionInfo* findByRequest(ZTLinkedList* list, ZTSturnMessage* request);
  // The pending record of an answered request, taken off its list (and granted when asked), or
  // null with *held the granted record that request refreshed.
  ZTPermissionInfo* takePending(bool permission, ZTSturnMessage* request, bool grant, ZTPermissionInfo** held);
  zt_s32 sendTurnRequest(ZTRefPtr<ZTSturnMessage>& request, zt_u32 timeout, bool fingerprint, ZTSturnMessage** out);
  void deleteTurnTables();
  bool readDataIndication(ZTSturnMessage* indication, const ZTString& srcIp, zt_u16 srcPort);

  zt_sturn_impl_type m_implType;
  ZTStunTransceiver* m_transceiver;
  ZTSturnStunClientListener* m_stunClientListener;
  ZTSturnTurnClientListener* m_turnClientListener;
  ZTSturnServerListener* m_serverListener;
  std::atomic<bool> m_started;  // read by sendData while the event-driver thread stops
  ZTString m_serverIp;
  zt_u16 m_serverPort;
  ZTString m_username;
  ZTString m_password;
  zt_stun_cred_type m_credType;
  ZTSturnTransactionManager* m_transactionManager;
  ZTString m_peerRealm;
  ZTString m_peerNonce;
  ZTLinkedList* m_peerLongTermTable;
  ZTLinkedList* m_localLongTermTable;
  zt_s32 m_peerCredMode;
  ZTString m_entirePeerShortTermPassword;
  ZTLinkedList* m_peerShortTermTable;
  ZTMutex m_peerLongTermLock;
  ZTMutex m_peerShortTermLock;
  bool m_checkFingerprint;
  ZTStunPortScanSelector* m_portScanSelector;
  unsigned char m_portScanId[kStunTransactionIdSize];
  bool m_portScanRunning;
  zt_s32 m_status;
  zt_u64 m_tieBreaker;
  ZTString m_mappedIp;
  zt_u16 m_mappedPort;
  ZTString m_relayedIp;
  zt_u16 m_relayedPort;
  ZTLinkedList* m_permissionInfos;
  ZTLinkedList* m_channelBindInfos;
  ZTLinkedList* m_tempPermissionList;
  ZTLinkedList* m_tempChannelbindList;
  // The receiving thread reads the granted tables while the driver thread changes them.
  ZTMutex m_turnLock;
  bool m_dontFragment;
  ZTTurnRefresher* m_turnRefresher;
};

#endif
