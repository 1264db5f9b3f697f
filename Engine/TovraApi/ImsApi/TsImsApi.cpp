#include "TovraApi/TsImsApi.h"

#include <stdint.h>
#include <string.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/VLog.h"
#include "BaseApi/VRepeatedLine.h"
#include "BaseApi/VSdpLogText.h"
#include "BaseApi/VString.h"
#include "ImsServiceDelegate.h"
#include "RegisterEngineProvider/IImsEngine.h"

#define API_LOG(level, subMask, ...) V_LOG(level, "", 0x200, subMask, __VA_ARGS__)

namespace {

const uint32_t kService = 0x100;
const uint32_t kCall = 0x200;

TsImsServiceManagerApi* Manager() { return TsImsServiceManagerFactory::GetImsServiceApi(); }

unsigned Hex(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

template <typename F>
unsigned HexFn(F f) {
  return Hex(reinterpret_cast<const void*>(f));
}

// An ICE description as a log may show it: its password values left out.
VString Masked(const char* text) {
  return WithoutSdpSecrets(text, text != nullptr ? static_cast<int>(strlen(text)) : 0);
}

ISubscriberObj* FindSubscriber(int id) {
  return IImsEngineFactory::GetImsEngineFactory()->GetImsEngine()->GetSubscriberObj(id);
}

}  // namespace

TS_IMS_RETURN tsIMSInitConfigData(const char* config[][3], int configNum) {
  // The level the rows ask for holds from this very line, not only once they are loaded.
  IBaseApi::GetBaseFactory()->ApplyLogRows(config, configNum);
  API_LOG(INFO, kService, "#@ IN %s (configNum=%d)", __func__, configNum);
  ImsServiceDelegate::Get();
  TS_IMS_RETURN r = Manager()->Init(config, configNum);
  // Read or not, the lines kept since the rows came go out now.
  IBaseApi::GetBaseFactory()->EndLogHold();
  API_LOG(INFO, kService, "#@ RET %s result=%d(%s)", __func__, r, GetImsReturnString(r));
  return r;
}

TS_IMS_STATE tsIMSGetServiceState(void) {
  API_LOG(INFO, kService, "#@ IN %s ()", __func__);
  TS_IMS_STATE s = Manager()->GetServiceState();
  API_LOG(INFO, kService, "#@ RET %s state=%d(%s)", __func__, s, GetImsStateString(s));
  return s;
}

TS_IMS_RETURN tsIMSStart(const char* localIp, IMS_STATE_CB cb) {
  API_LOG(INFO, kService, "#@ IN %s (localIp: %s", __func__, localIp);
  ImsServiceDelegate::Get()->SetImsServiceManagerListener(cb);
  TS_IMS_RETURN r = Manager()->Start(localIp);
  API_LOG(INFO, kService, "#@ RET %s result=%d(%s)", __func__, r, GetImsReturnString(r));
  return r;
}

void tsIMSStop(void) {
  API_LOG(INFO, kService, "#@ IN %s ()", __func__);
  // What a period counted is said before the timers that would say it stop.
  VRepeatedLine::SayAllUnsaid();
  Manager()->Stop();
}

void tsIMSWalk(void) { IImsEngineFactory::GetImsEngineFactory()->GetImsEngine()->Walk(); }

void tsIMSSetVoipListener(CALL_STATE_CB callStateCb, MEDIA_EVENT_CB mediaStateCb) {
  API_LOG(INFO, kService, "#@ IN %s (callStateCb=0x%x, mediaStateCb=0x%x)", __func__,
          HexFn(callStateCb), HexFn(mediaStateCb));
  ImsServiceDelegate::Get()->SetVoipListener(callStateCb, mediaStateCb);
}

TS_IMS_RETURN tsIMSSetMediaInfo(const TS_CALL_MEDIA_INFO* info) {
  // A missing record is refused behind; its entry line must not read it.
  const TS_CALL_MEDIA_INFO none = {};
  const TS_CALL_MEDIA_INFO& in = info != nullptr ? *info : none;
  API_LOG(INFO, kService,
          "#@ IN %s (type=%d, codecIndex=%d, codecSize=%d, minPort=%d, maxPort=%d, dtmf=%d, "
          "srtp=%d)",
          __func__, in.callType, in.codecList != nullptr && in.codecCount > 0 ? in.codecList[0] : 0,
          in.codecCount, in.minPort, in.maxPort, in.dtmf, in.srtp);
  TS_IMS_RETURN r = Manager()->SetMediaInfo(info);
  API_LOG(INFO, kCall, "#@ RET %s result=%d(%s)", __func__, r, GetImsReturnString(r));
  return r;
}

TS_IMS_RETURN tsIMSChangeCallType(int callID, int callType) {
  API_LOG(INFO, kCall, "#@ IN %s (callID=%d callType=%d)", __func__, callID, callType);
  TS_IMS_RETURN r = Manager()->ChangeCallType(callID, callType);
  API_LOG(INFO, kCall, "#@ RET %s , callID=%d, result=%d(%s)", __func__, callID, r,
          GetImsReturnString(r));
  return r;
}

TS_IMS_RETURN tsIMSCreateSession(int callType, int* callID) {
  API_LOG(INFO, kCall, "#@ IN %s (callType=%d)", __func__, callType);
  TS_IMS_RETURN r = Manager()->CreateSession(callType, callID);
  API_LOG(INFO, kCall, "#@ RET %s , callID=%d, result=%d(%s)", __func__,
          callID != nullptr ? *callID : -1, r, GetImsReturnString(r));
  return r;
}

TS_IMS_RETURN tsIMSDialUp(int callID, const TS_OUTGOING_CALL_INFO* info) {
  const TS_OUTGOING_CALL_INFO none = {};
  const TS_OUTGOING_CALL_INFO& in = info != nullptr ? *info : none;
  API_LOG(INFO, kCall, "#@ IN %s (callID=%d, publicUri=%s, toUri=%s, displayName=%s, subject=%s",
          __func__, callID, in.publicUri, in.toUri, in.displayName, in.subject);
  TS_IMS_RETURN r = Manager()->DialUp(callID, info);
  API_LOG(INFO, kCall, "#@ RET %s result=%d(%s)", __func__, r, GetImsReturnString(r));
  return r;
}

#define QX_CALL_ID_ONLY(name, op)                                                         \
  TS_IMS_RETURN name(int callID) {                                                        \
    API_LOG(INFO, kCall, "#@ IN %s (callID=%d)", __func__, callID);                       \
    TS_IMS_RETURN r = Manager()->op(callID);                                              \
    API_LOG(INFO, kCall, "#@ RET %s result=%d(%s)", __func__, r, GetImsReturnString(r)); \
    return r;                                                                             \
  }

QX_CALL_ID_ONLY(tsIMSAnswer, Answer)
QX_CALL_ID_ONLY(tsIMSHangUp, HangUp)
QX_CALL_ID_ONLY(tsIMSRinging, Ringing)

TS_IMS_RETURN tsIMSDeny(int callID, int responseCode, const char* reasonText) {
  API_LOG(INFO, kCall, "#@ IN %s (callID=%d, responseCode=%d, reasonText=%s)", __func__, callID,
          responseCode, reasonText);
  TS_IMS_RETURN r = Manager()->Deny(callID, responseCode, reasonText);
  API_LOG(INFO, kCall, "#@ RET %s result=%d(%s)", __func__, r, GetImsReturnString(r));
  return r;
}

TS_IMS_RETURN tsIMSSessionProgress(int callID, const char* candidate) {
  API_LOG(INFO, kCall, "#@ IN %s (callID=%d, candidate=%s)", __func__, callID,
          Masked(candidate).GetConstData());
  TS_IMS_RETURN r = Manager()->SessionProgress(callID, candidate);
  API_LOG(INFO, kCall, "#@ RET %s result=%d(%s)", __func__, r, GetImsReturnString(r));
  return r;
}

const char* tsIMSGetRemoteContact(int callID) {
  API_LOG(INFO, kCall, "#@ IN %s (callID=%d)", __func__, callID);
  const char* remote = Manager()->GetRemoteContact(callID);
  API_LOG(INFO, kCall, "#@ RET %s remote=%s", __func__, remote);
  return remote;
}

TS_IMS_RETURN tsIMSSetIceLocalDescriptions(int callID, const char* descriptions) {
  API_LOG(INFO, kCall, "#@ IN %s (callID=%d)", __func__, callID);
  API_LOG(INFO, kCall, "desc: %s", Masked(descriptions).GetConstData());
  TS_IMS_RETURN r = Manager()->SetIceLocalDescriptions(callID, descriptions);
  API_LOG(INFO, kCall, "#@ RET %s result=%d(%s)", __func__, r, GetImsReturnString(r));
  return r;
}

const char* tsIMSGetIceRemoteDescriptions(int callID) {
  API_LOG(INFO, kCall, "#@ IN %s (callID=%d)", __func__, callID);
  const char* desc = Manager()->GetIceRemoteDescriptions(callID);
  API_LOG(INFO, kCall, "#@ RET %s desc: %s", __func__, Masked(desc).GetConstData());
  return desc;
}

TS_IMS_RETURN tsIMSGetAudioNegoInfo(int callID, TS_CALL_AUDIO_NEGO_INFO* info) {
  API_LOG(INFO, kCall, "#@ IN %s (callID=%d)", __func__, callID);
  TS_IMS_RETURN r = Manager()->GetAudioNegoInfo(callID, info);
  API_LOG(INFO, kCall, "#@ RET %s result=%d(%s)", __func__, r, GetImsReturnString(r));
  return r;
}

TS_IMS_RETURN tsIMSGetVideoNegoInfo(int callID, TS_CALL_VIDEO_NEGO_INFO* info) {
  API_LOG(INFO, kCall, "#@ IN %s (callID=%d)", __func__, callID);
  TS_IMS_RETURN r = Manager()->GetVideoNegoInfo(callID, info);
  API_LOG(INFO, kCall, "#@ RET %s result=%d(%s)", __func__, r, GetImsReturnString(r));
  return r;
}

void tsIMSSetMessageListener(MESSAGE_SEND_RESULT_CB sendCb, MESSAGE_RECV_CB recvCb) {
  API_LOG(INFO, kService, "#@ IN %s ", __func__);
  ImsServiceDelegate::Get()->SetMessageListener(sendCb, recvCb);
}

TS_IMS_RETURN tsIMSSendMessage(const char* recipient, const char* msg, void* userData) {
  API_LOG(INFO, kCall, "#@ IN %s receipient: %s, msg: %s", __func__, recipient, msg);
  TS_IMS_RETURN r = Manager()->SendMessageIce(recipient, msg, userData);
  API_LOG(INFO, kCall, "#@ RET %s result=%d(%s)", __func__, r, GetImsReturnString(r));
  return r;
}

int tsIMSCreateSubscription(const char* publicUri, const char* requestUri, const char* eventPkg,
                            unsigned expireInterval, SUBSCRIBE_EVENT_CB subsEventCB) {
  API_LOG(INFO, kService,
          "#@ IN %s (publicUri=%s, requestUri=%s, eventPkg=%s, expireInterval=%d, "
          "subsEventCB=0x%x)",
          __func__, publicUri, requestUri, eventPkg, static_cast<int>(expireInterval),
          HexFn(subsEventCB));
  ISubscriberObj* obj = IImsEngineFactory::GetImsEngineFactory()->CreateSubscriber(
      publicUri, requestUri, eventPkg, expireInterval);
  if (obj == nullptr) {
    API_LOG(ERR, kService, "Fail to create SubscriberObj!");
    return -1;
  }
  int id = obj->GetSubscriptionID();
  ImsServiceDelegate* delegate = ImsServiceDelegate::Get();
  delegate->AddSubscribeEventListener(id, subsEventCB);
  obj->SetListener(delegate);
  API_LOG(INFO, kService, "#@ RET %s result=%d", __func__, id);
  return id;
}

int tsIMSAddSubscriptionHeader(int id, const char* headerName, const char* headerValue) {
  API_LOG(INFO, kService, "#@ IN %s (id=%d, headerName=%s, headerValue=%s)", __func__, id,
          headerName, headerValue);
  ISubscriberObj* obj = FindSubscriber(id);
  if (obj == nullptr) {
    API_LOG(ERR, kService, "%s : Can't find SubscriberObj whose id is %d", __func__, id);
    return -1;
  }
  if (headerName != nullptr && headerName[0] != '\0') obj->AddSubscribeHeader(headerName, headerValue);
  return 0;
}

int tsIMSStartSubscription(int id) {
  API_LOG(INFO, kService, "#@ IN %s (id=%d)", __func__, id);
  ISubscriberObj* obj = FindSubscriber(id);
  if (obj == nullptr) {
    API_LOG(ERR, kService, "%s : Can't find SubscriberObj whose id is %d", __func__, id);
    return -1;
  }
  int r = obj->Start();
  API_LOG(INFO, kService, "#@ RET %s result=%d(%s)", __func__, r, GetImsReturnString(r));
  return r;
}

int tsIMSRemoveSubscription(int id) {
  API_LOG(INFO, kService, "#@ IN %s (id=%d)", __func__, id);
  ISubscriberObj* obj = FindSubscriber(id);
  if (obj == nullptr) {
    API_LOG(WARN, kService, "%s : Can't find SubscriberObj whose id is %d", __func__, id);
    return -1;
  }
  obj->Stop();
  return 0;
}
