// The signalling service over the IMS service API: logging in starts the IMS service, a call is
// an IMS session whose SDP carries the ICE description and one TSCP line, a text is a MESSAGE.
// The adapter's own driver thread is the only one that calls tsIMS* and receives the IMS
// callbacks (tsIMSWalk on every wake-up); events reach the listener on the listener's driver.
#ifndef ZT_SIP_SIGNALER_IMSICE_ADAPTER_H
#define ZT_SIP_SIGNALER_IMSICE_ADAPTER_H

#include <atomic>

#include "ZTEventDriverArg.h"
#include "ZTEventDriverMsgListener.h"
#include "ZTMutex.h"
#include "ZTRefObjList.h"
#include "ZTSignaler.h"
#include "ZTSipSignalerConnectionAdapter.h"
#include "ZTTscpTypes.h"

class ZTEventDriver;
class ZTTscpMessageParser;
class ZTTscpMessageReqFormatter;
class ZTTscpMessageResFormatter;

// A MESSAGE sent and not yet answered.
class CommandData : public ZTEventDriverArg {
 public:
  CommandData(const ZTString& id, const ZTString& text, zt_s32 number) : m_id(id), m_text(text), m_number(number) {}
  ZTString m_id;
  ZTString m_text;
  zt_s32 m_number;  // for log lines only
};

class ZTSipSignalerImsiceAdapter : public ZTSignaler, public ZTEventDriverMsgListener {
 public:
  class ZTRequestItem : public ZTRefObj {
   public:
    ZTRequestItem(zt_u16 method, const ZTString& transactionId, zt_u32 connectionId)
        : m_method(method), m_transaction_id(transactionId), m_connection_id(connectionId) {}
    zt_u16 m_method;
    ZTString m_transaction_id;
    zt_u32 m_connection_id;
  };
  class SignalCbData : public ZTEventDriverArg {
   public:
    SignalCbData(int code, const ZTString& id, const ZTString& text) : m_code(code), m_id(id), m_text(text) {}
    int m_code;
    ZTString m_id;
    ZTString m_text;
  };
  class ConnnnectionCbData : public ZTEventDriverArg {
   public:
    ConnnnectionCbData(ZTSipSignalerConnectionAdapter* connection, zt_signaler_connection_state state,
                       zt_signaler_connection_error error)
        : m_connection(connection), m_state(state), m_error(error) {}
    ZTRefPtr<ZTSipSignalerConnectionAdapter> m_connection;
    zt_signaler_connection_state m_state;
    zt_signaler_connection_error m_error;
    // The peer's ICE description, read on the adapter's thread (the IMS side is single-threaded).
    bool m_has_description = false;
    ZTString m_description;
  };

  static const zt_u32 kWakeUpMs = 100;

  ZTSipSignalerImsiceAdapter();
  ~ZTSipSignalerImsiceAdapter() override;
  ZTSipSignalerImsiceAdapter(const ZTSipSignalerImsiceAdapter&) = delete;
  ZTSipSignalerImsiceAdapter& operator=(const ZTSipSignalerImsiceAdapter&) = delete;

  // ZTSignaler.
  bool setSignalServer(ZTString ip, zt_u16 port, ZTString extra) override;
  bool setAccountManagingServer(ZTString, zt_u16, ZTString) override { return true; }
  void setIncomingAuthPassword(ZTString password) override;
  void setLocalIp(ZTString ip) override;
  bool start(ZTSignalerEventListener* listener, ZTEventDriver* driver) override;
  void stop() override;
  bool createAccount(ZTString, ZTString) override { return false; }
  bool deleteAccount(ZTString, ZTString) override { return false; }
  bool login(ZTString id, ZTString password, zt_s32 timeoutMs) override;
  bool logout() override;
  bool getBuddyList() override;
  bool addBuddy(ZTString id, ZTString name) override;
  bool modifyBuddy(ZTString id, ZTString name) override;
  bool removeBuddy(ZTString id) override;
  bool startSubscription(ZTString id) override;
  bool stopSubscription(ZTString id) override;
  bool sendMessage(ZTString to, ZTString text) override;
  bool createConnection(ZTRefPtr<ZTSignalerConnection>& connection) override;
  bool getLocalAddress(ZTString& ip, zt_u16* port) override;

  // ZTEventDriverMsgListener.
  void onPostMessage(ZTEventDriver* driver, zt_u32 message, ZTEventDriverArg* arg) override;
  void onSendMessage(ZTEventDriver* driver, zt_u32 message, ZTEventDriverArg* arg, void* data) override;

  // Reached from the driver callback and the IMS callbacks (adapter thread).
  void onDriverEvent(ZTEventDriver* driver, zt_s32 event, zt_s32 code);
  void onImsState(zt_s32 state, zt_s32 code);
  void onCallState(zt_s32 callId, zt_s32 callState, zt_s32 code);
  void onMessageSendResult(int code, void* userData);
  void onRecvMessage(const char* from, const char* text);

  // For the connection adapters.
  ZTEventDriver* getOwnDriver() const { return m_driver; }
  void fireConnectionState(ZTSipSignalerConnectionAdapter* connection, zt_signaler_connection_state state,
                           zt_signaler_connection_error error);
  // CONNECT request and 200 response texts written with the shared TSCP formatters (caller's
  // thread); false without formatters (not started).
  bool formatConnectRequest(const ZTString& data, ZTString& out, ZTString& transactionId);
  bool formatResponse(const ZTString& request, const ZTString& data, ZTString& out);
  void addRequestItem(ZTRequestItem* item);
  void removeRequestItemOf(zt_u32 connectionId);

  bool isStarted() const { return m_started; }
  // CONNECT requests still waiting for the peer's response.
  zt_u32 getPendingRequestCount();
  bool isSipStackRunning() const { return m_sip_running; }

 private:
  enum : zt_u32 {
    MSG_LOGIN = 0,
    MSG_LOGOUT = 1,
    MSG_START_SUBSCRIPTION = 5,
    MSG_STOP_SUBSCRIPTION = 6,
    MSG_SEND_MESSAGE = 7,
    MSG_CREATE_SESSION = 8
  };
  enum : zt_u32 {
    CB_STARTED = 0,
    CB_START_FAILED = 1,
    CB_LOGGED_IN = 2,
    CB_LOGGED_OUT = 3,
    CB_CONNECTION_STATE = 11,
    CB_SEND_RESULT = 12,
    CB_RECV_MESSAGE = 13
  };

  bool internal_login();
  bool internal_logout();
  void internal_startSubscription(CommandData* data);
  void internal_sendMessage(CommandData* data);
  void internal_createSession(zt_s32 callType, zt_s32* callId);
  void onIncomingCall(zt_s32 callId);
  void refuseIncoming(zt_s32 callId, zt_s32 code);
  // Posts number to the listener's driver, or runs direct() when there is no listener driver.
  template <class Direct>
  void deliver(zt_u32 number, ZTEventDriverArg* arg, Direct direct);
  void handleConnectionState(ConnnnectionCbData* data);
  void fireOnRecvMessage(const ZTString& from, const ZTString& text);
  void giveMediaSettings();
  ZTSipSignalerConnectionAdapter* findConnection(zt_s32 callId, const char* contact);
  bool addConnection(ZTSipSignalerConnectionAdapter* connection);
  void removeConnection(ZTSipSignalerConnectionAdapter* connection);
  // Under the TSCP lock: reset, and the incoming authentication password when one is set.
  void prepareParser();
  bool requireStarted() const;

  ZTString m_local_ip;
  ZTSignalerEventListener* m_listener = nullptr;
  ZTEventDriver* m_driver = nullptr;
  std::atomic<ZTEventDriver*> m_ed_callback{nullptr};
  ZTMutex m_connection_lock;
  ZTRefObjList<ZTSipSignalerConnectionAdapter> m_connections;
  ZTMutex m_message_lock;
  ZTRefObjList<CommandData> m_messages;
  ZTString m_signal_server;
  zt_u16 m_signal_port = 0;
  ZTMutex m_settings_lock;  // the local IP and the incoming password are read on the adapter's thread
  ZTString m_incoming_password;
  std::atomic<bool> m_started{false};
  std::atomic<bool> m_sip_running{false};
  bool m_media_given = false;
  ZTMutex m_request_lock;
  ZTRefObjList<ZTRequestItem> m_requests;
  // One user of the TSCP objects at a time (caller's, adapter's and listener's threads).
  ZTMutex m_tscp_lock;
  ZTTscpMessageReqFormatter* m_req_formatter = nullptr;
  ZTTscpMessageResFormatter* m_res_formatter = nullptr;
  ZTTscpMessageParser* m_parser = nullptr;
};

#endif
