// One peer call carried by one IMS session: dialled with the local ICE description and a TSCP
// CONNECT line, rung, answered, refused or hung up. Every IMS call runs on the IMS adapter's own
// driver thread while the caller waits, so no operation may be called on that thread.
#ifndef ZT_SIP_SIGNALER_CONNECTION_ADAPTER_H
#define ZT_SIP_SIGNALER_CONNECTION_ADAPTER_H

#include <atomic>

#include "ZTEventDriverArg.h"
#include "ZTEventDriverMsgListener.h"
#include "ZTMutex.h"
#include "ZTSignalerConnection.h"

class ZTSipSignalerImsiceAdapter;

class ZTSipSignalerConnectionAdapter : public ZTSignalerCallConnection, public ZTEventDriverMsgListener {
 public:
  static const char* const kTscpPrefix;  // "a=kice-tscp:"

  class CloseData : public ZTEventDriverArg {
   public:
    explicit CloseData(zt_u16 code) : m_code(code) {}
    zt_u16 m_code;
  };
  class AlertingData : public ZTEventDriverArg {
   public:
    explicit AlertingData(zt_u16 code) : m_code(code) {}
    zt_u16 m_code;
  };
  class AudioNegoData : public ZTEventDriverArg {
   public:
    explicit AudioNegoData(TS_CALL_AUDIO_NEGO_INFO* info) : m_info(info) {}
    TS_CALL_AUDIO_NEGO_INFO* m_info;
  };
  class VideoNegoData : public ZTEventDriverArg {
   public:
    explicit VideoNegoData(TS_CALL_VIDEO_NEGO_INFO* info) : m_info(info) {}
    TS_CALL_VIDEO_NEGO_INFO* m_info;
  };

  explicit ZTSipSignalerConnectionAdapter(ZTSipSignalerImsiceAdapter& owner);

  // ZTSignalerConnection.
  bool connect(ZTString oppositeId, zt_u32 profileId, ZTString localDescription, ZTString password) override;
  bool accept(ZTString localDescription) override;
  bool close(zt_u16 code) override;
  zt_u32 getConnectionId() override { return m_connection_id.load(); }
  ZTString getOppositeId() override;
  zt_u32 getProfileId() override { return m_profile_id.load(); }
  ZTString getLocalDescription() override;
  ZTString getRemoteDescription() override;
  zt_signaler_connection_state getState() override { return m_state.load(); }

  // ZTSignalerCallConnection.
  bool alerting(zt_u16 code, ZTString localDescription) override;
  bool getAudioNegoInfo(TS_CALL_AUDIO_NEGO_INFO* info) override;
  bool getVideoNegoInfo(TS_CALL_VIDEO_NEGO_INFO* info) override;

  // IMS call state of this session (adapter thread).
  void onConnectionState(zt_s32 callState, zt_s32 responseCode);

  // ZTEventDriverMsgListener: the synchronous messages run on the adapter's own driver.
  void onSendMessage(ZTEventDriver* driver, zt_u32 message, ZTEventDriverArg* arg, void* data) override;
  void onPostMessage(ZTEventDriver*, zt_u32, ZTEventDriverArg*) override {}

  // Filled by whoever creates the connection.
  void setConnectionId(zt_u32 id) { m_connection_id = id; }
  void setOppositeId(const ZTString& id);
  void setProfileId(zt_u32 id) { m_profile_id = id; }
  void setRemoteDescription(const ZTString& desc);
  void setIncomingRequest(const ZTString& request);
  void setState(zt_signaler_connection_state state) { m_state = state; }

 protected:
  ~ZTSipSignalerConnectionAdapter() override;

 private:
  enum : zt_u32 { MSG_CONNECT = 0, MSG_ACCEPT = 1, MSG_CLOSE = 2, MSG_ALERTING = 3, MSG_AUDIO_NEGO = 4, MSG_VIDEO_NEGO = 5 };

  bool send(zt_u32 message, ZTEventDriverArg* arg);
  // The TSCP response line to the incoming CONNECT, appended to the local description.
  bool appendResponseLine();
  bool internal_connect();
  bool internal_accept();
  void advanceState(zt_signaler_connection_state from, zt_signaler_connection_state to);
  bool internal_close(zt_u16 code);
  bool internal_alerting(zt_u16 code);
  bool internal_getAudioNegoInfo(TS_CALL_AUDIO_NEGO_INFO* info);
  bool internal_getVideoNegoInfo(TS_CALL_VIDEO_NEGO_INFO* info);

  ZTSipSignalerImsiceAdapter& m_owner;
  std::atomic<zt_u32> m_connection_id{0xFFFFFFFFu};
  // Guards the texts: the caller's thread and the adapter's thread both read them.
  ZTMutex m_text_lock;
  ZTString m_opposite_id;
  ZTString m_local_description;
  ZTString m_remote_description;
  std::atomic<zt_u32> m_profile_id{0xFFFFFFFFu};
  std::atomic<zt_signaler_connection_state> m_state{TSCS_IDLE};
  ZTString m_incoming_request;
  std::atomic<bool> m_incoming{false};  // a received call
};

#endif
