#include "qxQuorvixApi.h"

#include <stdint.h>
#include <string.h>

#include "TovraApi/TsImsApi.h"
#include "ZTLogger.h"
#include "ZTQuorvixClientEngine.h"

// The exported values are the engine's own (as numbers: the two sides are different enums).
constexpr bool Same(int exported, int engine) { return exported == engine; }
static_assert(Same(QX_QV_CHANNEL_AUDIO_RTP, ZT_MEDIA_AUDIO_RTP) && Same(QX_QV_CHANNEL_AUDIO_RTCP, ZT_MEDIA_AUDIO_RTCP) &&
                  Same(QX_QV_CHANNEL_VIDEO_RTP, ZT_MEDIA_VIDEO_RTP) &&
                  Same(QX_QV_CHANNEL_VIDEO_RTCP, ZT_MEDIA_VIDEO_RTCP) &&
                  Same(QX_QV_CHANNEL_CUSTOM_DATA, ZT_MEDIA_CUSTOM_DATA),
              "channels");
static_assert(Same(QX_QV_CALL_STATE_ANSWERED, ENGINE_CALL_STATE_ANSWERED) &&
                  Same(QX_QV_CALL_STATE_DISCONNECTED, ENGINE_CALL_STATE_DISCONNECTED) &&
                  Same(QX_QV_CALL_STATE_CONNECTED, ENGINE_CALL_STATE_CONNECTED) &&
                  Same(QX_QV_CALL_STATE_CLOSED, ENGINE_CALL_STATE_CLOSED),
              "call states");
static_assert(Same(QX_QV_ICE_CONFIG_RELAY_CHECK_DELAY, ZT_ICE_CONFIG_RELAY_CHECK_DELAY), "ICE key");

namespace {

ZTQuorvixClientEngine& Engine() { return ZTQuorvixClientEngine::getSingleton(); }

// Entry and exit lines carry the function's prototype as the logger's function field.
#define QX_API_LINE(proto, ...) ZTLogger::getSingleton().log(ZT_LOG_INF, __FILE__, __LINE__, proto, __VA_ARGS__)

const char* Text(const char* s) { return s ? s : "(null)"; }

// Pointers are written as 32-bit hex, as on the target.
unsigned Hex(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }
template <class F>
unsigned HexFn(F f) {
  return static_cast<unsigned>(reinterpret_cast<uintptr_t>(f));
}

qx_return Result(bool ok) { return ok ? 0 : -1; }

// The exit line ">> name() = result", returning the result.
qx_return Exit(const char* proto, const char* name, qx_return r) {
  QX_API_LINE(proto, ">> %s() = %d", name, r);
  return r;
}

}  // namespace

qx_return qxQuorvixSetLogger(qx_qv_log_level level, const char* logFile) {
  static const char kProto[] = "qx_return qxQuorvixSetLogger(qx_qv_log_level, const char*)";
  QX_API_LINE(kProto, "qxQuorvixSetLogger(%d, %s) >>", level, Text(logFile));
  return Exit(kProto, "qxQuorvixSetLogger", Result(Engine().setLogger(level, logFile)));
}

qx_return qxQuorvixSetIMSConfiguration(const char* (*items)[3], int count) {
  static const char kProto[] = "qx_return qxQuorvixSetIMSConfiguration(const char* (*)[3], int)";
  QX_API_LINE(kProto, "qxQuorvixSetIMSConfiguration(0x%x, %d) >>", Hex(items), count);
  if (!items || count <= 0) return Exit(kProto, "qxQuorvixSetIMSConfiguration", -1);
  qx_return r = 0;
  const int ret = tsIMSInitConfigData(items, count);
  if (ret != 0) {
    ZT_LOGW("Fail to set IMS configuration! ret = %d", ret);
    r = -1;
  }
  const char* user = nullptr;
  const char* password = nullptr;
  const char* tscpPassword = nullptr;
  const char* turnUser = nullptr;
  const char* turnPassword = nullptr;
  for (int i = 0; i < count; ++i) {
    const char* key = items[i][1];
    if (!key) continue;
    if (strcmp(key, "PrivateUri") == 0) user = items[i][2];
    else if (strcmp(key, "Password") == 0) password = items[i][2];
    else if (strcmp(key, "TscpPassword") == 0) tscpPassword = items[i][2];
    else if (strcmp(key, "TurnUser") == 0) turnUser = items[i][2];
    else if (strcmp(key, "TurnPassword") == 0) turnPassword = items[i][2];
  }
  if (user && password) Engine().setUserInfo(user, password);
  if (tscpPassword) Engine().setDefaultTscpPassword(tscpPassword);
  if (turnUser || turnPassword) Engine().setTurnServerCredential(turnUser, turnPassword);
  return Exit(kProto, "qxQuorvixSetIMSConfiguration", r);
}

qx_return qxQuorvixSetStunServerAddr(const char* address, unsigned short port) {
  static const char kProto[] = "qx_return qxQuorvixSetStunServerAddr(const char*, unsigned short)";
  QX_API_LINE(kProto, "qxQuorvixSetStunServerAddr(%s, %d) >>", Text(address), port);
  return Exit(kProto, "qxQuorvixSetStunServerAddr", Result(Engine().setStunServerAddr(address, port)));
}

qx_return qxQuorvixSetTurnServerAddr(const char* address, unsigned short port) {
  static const char kProto[] = "qx_return qxQuorvixSetTurnServerAddr(const char*, unsigned short)";
  QX_API_LINE(kProto, "qxQuorvixSetTurnServerAddr(%s, %d) >>", Text(address), port);
  return Exit(kProto, "qxQuorvixSetTurnServerAddr", Result(Engine().setTurnServerAddr(address, port)));
}

qx_return qxQuorvixSetICEConfig(qx_qv_ice_config_key key, int value) {
  static const char kProto[] = "qx_return qxQuorvixSetICEConfig(qx_qv_ice_config_key, int)";
  QX_API_LINE(kProto, "qxQuorvixSetICEConfig(%d, %d) >>", key, value);
  return Exit(kProto, "qxQuorvixSetICEConfig", Result(Engine().setICEConfig(key, value)));
}

qx_return qxQuorvixStart(const char* localIp) {
  static const char kProto[] = "qx_return qxQuorvixStart(const char*)";
  QX_API_LINE(kProto, "qxQuorvixStart(%s) >>", Text(localIp));
  ZTQuorvixClientEngine& e = Engine();
  // Refused (and ignored) once started.
  e.setMaxConnection(5);
  return Exit(kProto, "qxQuorvixStart", Result(e.start(localIp)));
}

qx_return qxQuorvixStop(void) {
  static const char kProto[] = "qx_return qxQuorvixStop()";
  QX_API_LINE(kProto, "%s", "qxQuorvixStop() >>");
  ZTQuorvixClientEngine& e = Engine();
  e.stop();
  e.destory();
  QX_API_LINE(kProto, "%s", ">> qxQuorvixStop()");
  return 0;
}

qx_return qxQuorvixRegister(qxQuorvixRegisterStateCB cb) {
  static const char kProto[] = "qx_return qxQuorvixRegister(qxQuorvixRegisterStateCB)";
  QX_API_LINE(kProto, "qxQuorvixRegister(0x%x) >>", HexFn(cb));
  return Exit(kProto, "qxQuorvixRegister", Result(Engine().doRegister(cb)));
}

qx_return qxQuorvixDeregister(void) {
  static const char kProto[] = "qx_return qxQuorvixDeregister()";
  QX_API_LINE(kProto, "%s", "qxQuorvixDeregister() >>");
  return Exit(kProto, "qxQuorvixDeregister", Result(Engine().deRegister()));
}

qx_return qxQuorvixSetIncomingCallCB(qxQuorvixCallIncomingCB cb) {
  static const char kProto[] = "qx_return qxQuorvixSetIncomingCallCB(qxQuorvixCallIncomingCB)";
  QX_API_LINE(kProto, "qxQuorvixSetIncomingCallCB(0x%x) >>", HexFn(cb));
  return Exit(kProto, "qxQuorvixSetIncomingCallCB", Result(Engine().setIncomingCallCB(cb)));
}

qx_return qxQuorvixSetCallStateCB(qxQuorvixCallStateCB cb) {
  static const char kProto[] = "qx_return qxQuorvixSetCallStateCB(qxQuorvixCallStateCB)";
  QX_API_LINE(kProto, "qxQuorvixSetCallStateCB(0x%x) >>", HexFn(cb));
  return Exit(kProto, "qxQuorvixSetCallStateCB", Result(Engine().setCallStateCB(cb)));
}

qx_return qxQuorvixSetDataCB(qx_qv_call_id call, qxQuorvixDataCB cb) {
  static const char kProto[] = "qx_return qxQuorvixSetDataCB(qx_qv_call_id, qxQuorvixDataCB)";
  QX_API_LINE(kProto, "qxQuorvixSetDataCB(%d, 0x%x) >>", call, HexFn(cb));
  return Exit(kProto, "qxQuorvixSetDataCB", Result(Engine().setDataCB(call, cb)));
}

qx_qv_call_id qxQuorvixCreateCall(void) {
  static const char kProto[] = "qx_qv_call_id qxQuorvixCreateCall()";
  QX_API_LINE(kProto, "%s", "qxQuorvixCreateCall() >>");
  return Exit(kProto, "qxQuorvixCreateCall", Engine().CreateConnection(CONTROLLED, nullptr));
}

qx_return qxQuorvixDialUp(qx_qv_call_id call, const char* uri, qx_qv_call_type type) {
  static const char kProto[] = "qx_return qxQuorvixDialUp(qx_qv_call_id, const char*, qx_qv_call_type)";
  QX_API_LINE(kProto, "qxQuorvixDialUp(%d, %s, %d) >>", call, Text(uri), type);
  return Exit(kProto, "qxQuorvixDialUp", Result(Engine().connect(call, uri, type)));
}

qx_return qxQuorvixAlerting(qx_qv_call_id call, qx_qv_alerting_code code) {
  static const char kProto[] = "qx_return qxQuorvixAlerting(qx_qv_call_id, qx_qv_alerting_code)";
  QX_API_LINE(kProto, "qxQuorvixAlerting(%d, %d) >>", call, code);
  return Exit(kProto, "qxQuorvixAlerting", Result(Engine().alertingConnection(call, code)));
}

qx_return qxQuorvixAccept(qx_qv_call_id call) {
  static const char kProto[] = "qx_return qxQuorvixAccept(qx_qv_call_id)";
  QX_API_LINE(kProto, "qxQuorvixAccept(%d) >>", call);
  return Exit(kProto, "qxQuorvixAccept", Result(Engine().acceptConection(call)));
}

qx_return qxQuorvixHangup(qx_qv_call_id call) {
  static const char kProto[] = "qx_return qxQuorvixHangup(qx_qv_call_id)";
  QX_API_LINE(kProto, "qxQuorvixHangup(%d) >>", call);
  return Exit(kProto, "qxQuorvixHangup", Result(Engine().closeConnection(call)));
}

qx_return qxQuorvixGetDataTransferPath(qx_qv_call_id call, char* path) {
  static const char kProto[] = "qx_return qxQuorvixGetDataTransferPath(qx_qv_call_id, char*)";
  QX_API_LINE(kProto, "qxQuorvixGetDataTransferPath(%d, 0x%x) >>", call, Hex(path));
  return Exit(kProto, "qxQuorvixGetDataTransferPath", Result(Engine().getConnectionPath(call, path)));
}

void qxQuorvvixPutData(qx_qv_call_id call, int channel, const void* data, unsigned int length) {
  Engine().putData(call, channel, data, length);
}

qx_return qxQuorvixMediaStart(qx_qv_call_id call, qx_qv_media_start_info* info) {
  static const char kProto[] = "qx_return qxQuorvixMediaStart(qx_qv_call_id, qx_qv_media_start_info*)";
  QX_API_LINE(kProto, "qxQuorvixMediaStart(%d, 0x%x) >>", call, Hex(info));
  zt_media_start_info flags = {info && info->audio, info && info->video, 0, 0};
  return Exit(kProto, "qxQuorvixMediaStart", Result(Engine().mediaStart(call, info ? &flags : nullptr)));
}

qx_return qxQuorvixMediaHandling(qx_qv_call_id call, qx_qv_media_action audio, qx_qv_media_action video) {
  static const char kProto[] =
      "qx_return qxQuorvixMediaHandling(qx_qv_call_id, qx_qv_media_action, qx_qv_media_action)";
  QX_API_LINE(kProto, "qxQuorvixMediaHandling(%d, %d, %d) >>", call, audio, video);
  return Exit(kProto, "qxQuorvixMediaHandling", Result(Engine().mediaHandling(call, audio, video)));
}

qx_return qxQuorvixMediaStop(qx_qv_call_id call) {
  static const char kProto[] = "qx_return qxQuorvixMediaStop(qx_qv_call_id)";
  QX_API_LINE(kProto, "qxQuorvixMediaStop(%d) >>", call);
  return Exit(kProto, "qxQuorvixMediaStop", Result(Engine().mediaStop(call)));
}

qx_return qxQuorvixSendMessage(const char* to, const char* text, qxQuorvixSendMessageResultCB cb) {
  static const char kProto[] =
      "qx_return qxQuorvixSendMessage(const char*, const char*, qxQuorvixSendMessageResultCB)";
  QX_API_LINE(kProto, "qxQuorvixSendMessage(%s, %s, 0x%x) >>", Text(to), Text(text), HexFn(cb));
  return Exit(kProto, "qxQuorvixSendMessage", Result(Engine().sendMessage(to, text, cb)));
}

qx_return qxQuorvixSetRecvMessageCB(qxQuorvixRecvMessageCB cb) {
  static const char kProto[] = "qx_return qxQuorvixSetRecvMessageCB(qxQuorvixRecvMessageCB)";
  QX_API_LINE(kProto, "qxQuorvixSetRecvMessageCB(0x%x) >>", HexFn(cb));
  return Exit(kProto, "qxQuorvixSetRecvMessageCB", Result(Engine().setRecvMessageCB(cb)));
}
