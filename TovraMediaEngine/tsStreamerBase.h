// What an audio and a video channel have in common: the external senders, the send and
// receive paths, RTCP session and controllers the channel owns, the SRTP contexts and keys,
// type-of-service bytes, keep-alive and the started and paused flags, with the operations
// that treat them alike. The audio and video streamers derive from it; same thread rules as
// theirs (the application's thread, no lock).
#ifndef TS_STREAMER_BASE_H
#define TS_STREAMER_BASE_H

#include "TsMediaTypes.h"
#include "ZTTypes.h"

class ZTBuffer;
class tcController;
class trController;
class ttController;
struct srtp_ctx_t_;

typedef int TS_Media_Error;
typedef int TS_Media_SRTPAlgorithm;
typedef int TS_Media_Protocol;
typedef int TS_Media_Socket_Option;

template <class Tx, class Rx, class Session>
class tsStreamerBase {
 public:
  static const qx_u32 kKeepAliveSize = 20;

  tsStreamerBase(const tsStreamerBase&) = delete;
  tsStreamerBase& operator=(const tsStreamerBase&) = delete;

  TS_Media_Error SetExtCallback(tsExtTransCB rtp, void* rtpUser, tsExtTransCB rtcp, void* rtcpUser);
  TS_Media_Error SetSecurity(TS_Media_SRTPAlgorithm algorithm, bool sendRtcp, bool receiveRtcp, const char* sendKey,
                             const char* receiveKey);
  TS_Media_Error SetSocketOption(TS_Media_Protocol protocol, TS_Media_Socket_Option option, const void* value,
                                 unsigned length);
  TS_Media_Error TxPause();
  TS_Media_Error TxResume();
  TS_Media_Error RxPause();
  TS_Media_Error RxResume();
  int GetRTCPStatistics(int selector);
  TS_Media_Error SetRTCPSend(bool on);
  int GetState() const;

  // The transport's send callbacks in external mode; streamer is the channel's base object.
  static void ExtSendRTP(const void* packet, unsigned length, void* streamer);
  static void ExtSendRTCP(const void* packet, unsigned length, void* streamer);

  int GetChannel() const { return m_channel; }
  bool IsInitialised() const { return m_initialised; }

 protected:
  explicit tsStreamerBase(bool video);
  ~tsStreamerBase();

  // Creates the parts that are missing (paths, RTCP session, controllers).
  void createParts();
  // Deletes every part and forgets the senders, SRTP contexts and keys.
  void destroyParts();
  // The first missing part's message ("Tx is not Created", ...), or null.
  const char* missingPart() const;
  // Opens the transport in external mode when both senders are set; the failure text or null.
  const char* openTransport(bool* external);
  void* self() { return this; }
  bool startKeepAlive(const char* failure);
  void freeSrtp();

  const bool m_video;
  tsExtTransCB m_extRtp;
  void* m_extRtpUser;
  tsExtTransCB m_extRtcp;
  void* m_extRtcpUser;
  Tx* m_Tx;
  Rx* m_Rx;
  Session* m_RTCP;
  trController* m_trControl;
  tcController* m_tcControl;
  ttController* m_ttControl;
  bool m_txStarted;
  bool m_rxStarted;
  bool m_txPaused;
  bool m_rxPaused;
  bool m_keepAlive;
  qx_u32 m_keepAliveInterval;
  int m_channel;
  bool m_initialised;
  qx_u8 m_rtpTos;
  qx_u8 m_rtcpTos;
  srtp_ctx_t_* m_srtpSend;
  srtp_ctx_t_* m_srtpRecv;
  srtp_ctx_t_* m_srtcpSend;
  srtp_ctx_t_* m_srtcpRecv;
  ZTBuffer* m_sendKey;
  ZTBuffer* m_recvKey;
};

#endif
