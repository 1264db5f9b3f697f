// The peer-call engine: registration through the signalling service, calls that each bind a
// slot, an ICE connection and a signalled call, application data over a call's path and texts
// between peers. Signalling and ICE events run on the engine's own event driver.
#ifndef ZT_QUORVIX_CLIENT_ENGINE_H
#define ZT_QUORVIX_CLIENT_ENGINE_H

#include <atomic>

#include "ZTArray.h"
#include "ZTEventDriverArg.h"
#include "ZTEventDriverMsgListener.h"
#include "ZTIceEngineTypes.h"
#include "ZTMutex.h"
#include "ZTQuorvixCallConnection.h"
#include "ZTQuorvixTypes.h"
#include "ZTSignaler.h"
#include "ZTSingletonFinalizer.h"
#include "ZTString.h"
#include "tsMediaApi.h"

class ZTEventDriver;
class ZTTscpMessageParser;
class ZTTscpMessageReqFormatter;
class ZTTscpMessageResFormatter;

// Argument of ENGINE_MSG_REMOVE_CALL.
class ZTEDData : public ZTEventDriverArg {
 public:
  explicit ZTEDData(int callId) : m_call_id(callId) {}
  int m_call_id;
};

struct ZTQuorvixICEConfig {
  int m_relay_check_delay = 0;
};

class ZTQuorvixClientEngine : public ZTSignalerEventListener,
                              public ZTSingletonFinalizer,
                              public ZTEventDriverMsgListener {
 public:
  enum : zt_u32 { ENGINE_MSG_REMOVE_CALL = 6000 };
  static const char* const kIceMessageMarker;  // "KICE#QRVX*"

  // The process's one engine over the IMS signaller; the signaller and the ICE engine are made
  // first, so both outlive it at exit.
  static ZTQuorvixClientEngine& getSingleton();

  // The signalling service is not owned.
  explicit ZTQuorvixClientEngine(ZTSignaler& signaler);
  ~ZTQuorvixClientEngine() override;
  ZTQuorvixClientEngine(const ZTQuorvixClientEngine&) = delete;
  ZTQuorvixClientEngine& operator=(const ZTQuorvixClientEngine&) = delete;

  // Settings.
  bool setUserInfo(const char* user, const char* password);
  bool setMaxConnection(zt_u32 n);
  zt_u32 getMaxConnection() const { return m_max_conn_count; }
  bool setStunServerAddr(const char* address, zt_u16 port);
  bool setTurnServerAddr(const char* address, zt_u16 port);
  // The TURN server's long-term credential (RFC 8656 9.2), answering its 401. Both empty (the
  // default) allocate without one; one of the two alone is refused.
  bool setTurnServerCredential(const char* user, const char* password);
  bool setICEConfig(zt_ice_config_key key, zt_s32 value);
  void setForecedRelayMode(bool on) { m_forced_relay = on; }
  bool setIncomingCallCB(qxQuorvixCallIncomingCB cb);
  bool setCallStateCB(qxQuorvixCallStateCB cb);
  bool setRecvMessageCB(qxQuorvixRecvMessageCB cb);
  bool setLogger(int level, const char* logFile);
  // The shared password of every TSCP digest; both endpoints hold the same text.
  void setDefaultTscpPassword(const char* password);

  // Lifecycle and registration.
  bool start(const char* localIp);
  void stop();
  void destory();
  bool doRegister(ztRegisterStateCB cb);
  bool deRegister();
  bool isStarted() const { return m_driver != nullptr; }
  int getRegistrationState() const { return m_reg_state.load(); }

  // Calls.
  zt_call_id CreateConnection(zt_connection_role role, ZTSignalerConnection* connection);
  bool connect(zt_call_id id, const char* uri, zt_call_type type);
  bool alertingConnection(zt_call_id id, zt_alerting_code code);
  bool acceptConection(zt_call_id id);
  bool closeConnection(zt_call_id id);
  bool removeCallConnection(zt_call_id id, zt_error_code code);
  bool removeCallConnection(ZTQuorvixCallConnection* record);
  static void handleConnectionState(zt_connection_id id, zt_connection_state state, zt_connection_error error,
                                    void* engine);

  // Data over a call.
  void putData(zt_call_id id, zt_media_channel channel, const void* data, unsigned length);
  bool setDataCB(zt_call_id id, ztDataCB cb);
  bool getConnectionPath(zt_call_id id, char* out);
  static void fireIceData(zt_connection_id id, zt_channel_id channel, const void* data, zt_u32 length, void* engine);

  // Media of the one media session.
  bool mediaStart(zt_call_id id, zt_media_start_info* info);
  bool mediaHandling(zt_call_id id, int audio, int video);
  bool mediaStop(zt_call_id id);
  static void fireOnAudioRtpCB(TS_CHANNEL_ID channel, const void* data, unsigned length, void* engine);
  static void fireOnAudioRtcpCB(TS_CHANNEL_ID channel, const void* data, unsigned length, void* engine);
  static void fireOnVideoRtpCB(TS_CHANNEL_ID channel, const void* data, unsigned length, void* engine);
  static void fireOnVideoRtcpCB(TS_CHANNEL_ID channel, const void* data, unsigned length, void* engine);
  static int convertCodecNumber(int bits);
  TS_CHANNEL_ID getAudioChannel() const { return m_audio_channel.load(); }
  TS_CHANNEL_ID getVideoChannel() const { return m_video_channel.load(); }

  // Texts.
  bool sendMessage(const char* to, const char* text, ztSendMessageResultCB cb);

  // Read-only views.
  int getCurrentCall() const { return m_current.load(); }
  ZTQuorvixCallConnection* findCallConnection(zt_call_id id);

  // ZTSignalerEventListener.
  void onStarted(ZTSignaler*) override {}
  void onStartFailed(ZTSignaler*) override {}
  void onAccountCreated(ZTString, ZTString) override {}
  void onAccountCreationFailed(ZTString, int) override {}
  void onAccountDeleted(ZTString) override {}
  void onAccountDeletionFailed(ZTString, int) override {}
  void onLoggedIn(ZTSignaler* signaler) override;
  void onLoggedOut(ZTSignaler* signaler, zt_signaler_logout_reason reason) override;
  void onGetBuddyList(ZTSignaler*, ZTStringList&, ZTStringList&) override {}
  void onGetBuddyListFailed(ZTSignaler*) override {}
  void onAddBuddyResult(ZTSignaler*, ZTString, bool) override {}
  void onModifyBuddyResult(ZTSignaler*, ZTString, bool) override {}
  void onRemoveBuddyResult(ZTSignaler*, ZTString, bool) override {}
  void onPresence(ZTSignaler*, ZTString, bool) override {}
  void onSubscriptionFailed(ZTSignaler*, ZTString) override {}
  void onConnectionState(ZTSignaler* signaler, ZTSignalerConnection* connection, zt_signaler_connection_state state,
                         zt_signaler_connection_error error) override;
  void onSendMessageSucceeded(ZTSignaler* signaler, ZTString to, ZTString text) override;
  void onSendMessageFailed(ZTSignaler* signaler, ZTString to, ZTString text, int code) override;
  void onRecvMessage(ZTSignaler* signaler, ZTString from, ZTString text) override;

  // ZTEventDriverMsgListener.
  void onSendMessage(ZTEventDriver*, zt_u32, ZTEventDriverArg*, void*) override {}
  void onPostMessage(ZTEventDriver* driver, zt_u32 message, ZTEventDriverArg* arg) override;

  // The user part of a URI: after the first ":" up to the first "@".
  static ZTString parseUriToId(const ZTString& uri);
  static bool isIceMessage(const ZTString& text);

 private:
  void destroyDriver();
  // The ICE engine's ENGINE_CONFIG_NO_TURN_CREDENTIAL value: 1 while no TURN credential is set.
  zt_s32 noTurnCredential() const { return m_turn_user.getLength() == 0 ? 1 : 0; }
  bool checkCall(zt_call_id id, ZTQuorvixCallConnection** record);
  bool addCallConnection(ZTQuorvixCallConnection* record);
  bool hasFreeSlot();
  // Visits the occupied slots from the current call on.
  template <class Match>
  ZTQuorvixCallConnection* findRotating(Match match, bool makeCurrent);
  ZTQuorvixCallConnection* findCallConnection(ZTSignalerConnection* connection);
  ZTQuorvixCallConnection* findCallConnectionFromKiceConnId(zt_connection_id id);
  ZTQuorvixCallConnection* findCallConnectionFromRemoteId(const ZTString& id);
  void fireOnCallStateCb(ZTQuorvixCallConnection* record, zt_engine_call_state state, zt_error_code code);
  void incomingCallProc(ZTSignalerConnection* connection);
  void connectResponseProc(ZTQuorvixCallConnection* record, zt_signaler_connection_error error);
  void disconnectResponseProc(ZTQuorvixCallConnection* record, zt_signaler_connection_error error);
  void onIceState(zt_connection_id id, zt_connection_state state, zt_connection_error error);
  void sendConnect(zt_call_id id);
  bool sendAlerting(zt_call_id id, zt_u16 code);
  bool sendAccept(zt_call_id id);
  bool readLocalDescription(ZTQuorvixCallConnection* record, ZTString& out);
  bool applyRemoteDescription(ZTQuorvixCallConnection* record);
  void processSendMsgResult(const ZTString& to, const ZTString& request, int result);
  void processRequest(const ZTString& from, const ZTString& text);
  void receiveUserMessageProc(const ZTString& from, const ZTString& data);
  ztDataCB currentDataCB(int current, bool* videoPaused);
  bool startAudio(ZTSignalerCallConnection* connection);
  bool startVideo(ZTSignalerCallConnection* connection);
  // Sends an outgoing media packet on the current call and shows it to the call's data callback.
  void sendMedia(TS_CHANNEL_ID channel, TS_CHANNEL_ID expected, zt_media_channel on, const void* data, unsigned length);

  ZTSignaler& m_signaler;
  ZTString m_local_ip;
  std::atomic<int> m_reg_state{-1};
  ZTEventDriver* m_driver = nullptr;
  ZTString m_user, m_password;
  ZTString m_stun_address;
  zt_u16 m_stun_port = 0;
  ZTString m_turn_address;
  zt_u16 m_turn_port = 0;
  ZTString m_turn_user, m_turn_password;
  zt_u32 m_max_conn_count = 0;
  ZTMutex m_lock;
  // Guards the slots against the receiving and media threads; never held while an ICE
  // connection is destroyed, which joins its receiving threads.
  ZTMutex m_table_lock;
  ZTArray<ZTQuorvixCallConnection*> m_calls;
  std::atomic<int> m_current{0};
  bool m_forced_relay = false;
  ZTQuorvixICEConfig m_ice_config;
  std::atomic<ztRegisterStateCB> m_reg_cb{nullptr};
  qxQuorvixCallIncomingCB m_incoming_cb = nullptr;
  qxQuorvixCallStateCB m_call_state_cb = nullptr;
  // Set by the application's thread, read by the engine's when a send's result comes back.
  std::atomic<ztSendMessageResultCB> m_send_result_cb{nullptr};
  qxQuorvixRecvMessageCB m_recv_cb = nullptr;
  ZTTscpMessageReqFormatter* m_req_formatter = nullptr;
  ZTTscpMessageResFormatter* m_res_formatter = nullptr;
  ZTTscpMessageParser* m_parser = nullptr;
  // Read by the media engine's sending threads.
  std::atomic<TS_CHANNEL_ID> m_audio_channel{-1};
  std::atomic<TS_CHANNEL_ID> m_video_channel{-1};
};

#endif
