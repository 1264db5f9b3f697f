#include "ImsServiceManager.h"

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "BaseApi/IVSocketManager.h"
#include "BaseApi/VLog.h"
#include "KorvaneApi/ISipMethod.h"
#include "PsEnginemVoIP/TsPsEngineApi.h"
#include "QH_Time.h"
#include "SipApi/ISipFactory.h"
#include "SipApi/ISipStackManager.h"

#define SM_LOG(level, subMask, ...) V_LOG(level, "VoipEngine", 0x200, subMask, __VA_ARGS__)

namespace {

IImsEngine* Engine() { return IImsEngineFactory::GetImsEngineFactory()->GetImsEngine(); }
TsRegisterEngineApi* Register() { return TsRegisterEngineFactory::GetRegisterEngineApi(); }
TsVoipEngineApi* Voip() { return TsVoipEngineFactory::GetVoipEngineApi(); }
TsMessageEngineApi* Message() { return TsMessageEngineFactory::GetMessageEngineApi(); }
TsPsEngineApi* Presence() { return TsPsEngineFactory::GetPsEngineApi(); }

// How long Stop waits for the answers of its last requests: a lost de-REGISTER over UDP goes
// again after 0.5, 1.5 and 3.5 s (RFC 3261 17.1.2.2).
const int kLastAnswersWaitMs = 4000;
// The longest wait for a socket between two walks, so that a due retransmission goes out.
const int kWaitStepMs = 20;
// The code the stop reports when the de-REGISTER had no answer: Request Timeout.
const int kNoAnswerCode = 408;

TS_IMS_RETURN Translated(int in, TS_IMS_RETURN out) {
  SM_LOG(DBG, 0x200, "Translate result: %d -> %d", in, static_cast<int>(out));
  return out;
}

}  // namespace

TsImsServiceManagerApi* TsImsServiceManagerFactory::GetImsServiceApi() {
  static ImsServiceManager manager;
  return &manager;
}

TS_IMS_RETURN ImsServiceManager::TranslateImsResult(int r) {
  TS_IMS_RETURN out = IMS_RET_ETC;
  if (r == 0) {
    out = IMS_RET_SUCCESS;
  } else if (r == -1) {
    out = IMS_RET_FAIL;
  } else if ((r <= -4 && r >= -12) || r == -27) {
    out = IMS_RET_INVALID_PARAM;
  } else if (r == -3 || (r <= -13 && r >= -26)) {
    out = IMS_RET_NETWORK_ERROR;
  } else if (r == -2 || r == -28) {
    out = IMS_RET_INTERNAL_ERROR;
  }
  return Translated(r, out);
}

TS_IMS_RETURN ImsServiceManager::TranslateRegResult(int r) {
  TS_IMS_RETURN out = IMS_RET_ETC;
  if (r == 0) {
    out = IMS_RET_SUCCESS;
  } else if (r == -1) {
    out = IMS_RET_FAIL;
  } else if (r == -2 || r == -3) {
    out = IMS_RET_INTERNAL_ERROR;
  } else if (r == -4) {
    out = IMS_RET_INVALID_PARAM;
  }
  return Translated(r, out);
}

TS_IMS_RETURN ImsServiceManager::TranslateVoipResult(int r) {
  TS_IMS_RETURN out = IMS_RET_ETC;
  if (r == 0) {
    out = IMS_RET_SUCCESS;
  } else if (r == -1) {
    out = IMS_RET_FAIL;
  } else if ((r <= -10 && r >= -13) || r == -19) {
    out = IMS_RET_INVALID_PARAM;
  } else if ((r <= -2 && r >= -4) || (r <= -14 && r >= -18)) {
    out = IMS_RET_INTERNAL_ERROR;
  }
  return Translated(r, out);
}

TS_IMS_STATE ImsServiceManager::RegisterStateToImsState(int state) {
  if (state == TS_REG_STATE_REGISTERED || state == TS_REG_STATE_ADD_REGISTERED ||
      state == TS_REG_STATE_REFRESHED) {
    return IMS_STATE_REGISTERED;
  }
  return state == TS_REG_STATE_DEREGISTERED ? IMS_STATE_DEREGISTERED : IMS_STATE_NONE;
}

TS_IMS_STATE ImsServiceManager::EventToImsState(int event) {
  if (event == 5 || event == 7) return IMS_STATE_ERR_INTERNAL;
  if (event == 6 || (event >= 8 && event <= 21)) return IMS_STATE_ERR_NETWORK;
  if (event == 22) return IMS_STATE_ERR_ETC;
  return IMS_STATE_NONE;
}

TS_IMS_RETURN ImsServiceManager::Init(const char* path) {
  int r = Engine()->SetConfigFilePath(path);
  Register()->Init();
  return TranslateImsResult(r);
}

TS_IMS_RETURN ImsServiceManager::Init(const char* config[][3], int count) {
  int r = Engine()->InitConfigData(config, count);
  // A base library configured before keeps its store and loads nothing: the rows are set over
  // it, so that the configuration reported accepted is the one in force.
  IVConfig* store = IBaseApi::GetBaseFactory()->GetConfig();
  for (int i = 0; r == 0 && store != nullptr && i < count; ++i) {
    store->SetValue(config[i][0], config[i][1], config[i][2]);
  }
  Register()->Init();
  return TranslateImsResult(r);
}

void ImsServiceManager::SetListener(TsImsServiceListener* listener) {
  SM_LOG(DBG, 0x200, "%s", __func__);
  m_listener = listener;
  Engine()->SetImsEngineStateListener(this);
  Register()->AddRegisterEngineListener(this);
}

TS_IMS_STATE ImsServiceManager::GetServiceState() {
  TS_IMS_STATE s = RegisterStateToImsState(Register()->GetRegisterState(m_publicIdentity));
  SM_LOG(DBG, 0x200, "%s state: %d", __func__, static_cast<int>(s));
  return s;
}

TS_IMS_RETURN ImsServiceManager::Start(const char* localIp) {
  SM_LOG(DBG, 0x100, "%s", __func__);
  static const char* const kKeys[6] = {"HomeDomain", "OutboundProxy", "PublicUri",
                                       "PrivateUri", "Password",      "RegistrarUri"};
  VString values[6];
  IVConfig* config = IBaseApi::GetBaseFactory()->GetConfig();
  bool complete = config != nullptr;
  for (int i = 0; i < 6 && config != nullptr; ++i) {
    config->GetValue("SIP", kKeys[i], values[i]);
    if (values[i].IsEmpty()) {
      // The application learns which of its keys is missing, not only that one is.
      SM_LOG(WARN, 0x100, "[SIP] %s is not set", kKeys[i]);
      complete = false;
    }
  }
  if (!complete) {
    SM_LOG(WARN, 0x100, "regi parameter is something wrong.");
    return IMS_RET_INTERNAL_ERROR;
  }
  int ims = Engine()->Start(values[0], values[1], values[2], values[3], values[4], localIp);
  SM_LOG(DBG, 0x100, "ims start ret: %d", ims);
  int reg = -1;
  if (ims == 0) {
    // A registrar refused here must not leave the REGISTER going to the previous one.
    reg = Register()->SetRegistrarUri(values[5]);
    if (reg == TS_REG_OK) reg = Register()->InitialRegister();
    m_publicIdentity = values[2];
    m_started = 1;
  }
  SM_LOG(DBG, 0x100, "init regi ret: %d", reg);
  return TranslateRegResult(reg);
}

void ImsServiceManager::Stop() {
  SM_LOG(DBG, 0x100, "Stop");
  if (m_started == 0 || m_stopping) return;
  m_stopping = true;
  const bool deregistering = Register()->Deregister(nullptr) == TS_REG_OK;
  StopEngines();
  // The sockets close with the engine: the answers must be in first, and a lost request gets
  // its retransmissions.
  const bool answered = AwaitLastAnswers(deregistering);
  // The registrar did not answer: the application still hears the registration's end, with
  // the code of a request that timed out (RFC 3261 8.1.3.1), since its binding may be left.
  if (deregistering && !answered && m_listener != nullptr) {
    m_listener->OnImsServiceState(IMS_STATE_DEREGISTERED, kNoAnswerCode);
  }
  Engine()->Stop();
  Engine()->UnInit();
  m_started = 0;
  m_stopping = false;
}

bool ImsServiceManager::AwaitLastAnswers(bool deregistering) {
  ISipStackManager* stack = ISipFactory::GetSipFactory()->GetSipStackManager();
  IVSocketManager* sockets = IBaseApi::GetBaseFactory()->GetSocketManager();
  if (!stack || !sockets) return true;
  auto deregisterPending = [&] {
    return deregistering && stack->GetPendingRequestCount(ISipMethod::REGISTER) > 0;
  };
  auto pending = [&] {
    return stack->GetPendingRequestCount(ISipMethod::BYE) + stack->GetPendingRequestCount(ISipMethod::CANCEL) +
           (deregistering ? stack->GetPendingRequestCount(ISipMethod::REGISTER) : 0);
  };
  const int64_t start = QH_TmGetMilisec();
  // The waits that timed out bound it too, should the clock stand still.
  int idleMs = 0;
  while (pending() > 0) {
    if (QH_TmGetMilisec() - start >= kLastAnswersWaitMs || idleMs >= kLastAnswersWaitMs) {
      SM_LOG(WARN, 0x100, "Stop: %u request(s) without a final answer after %d ms",
             static_cast<unsigned>(pending()), kLastAnswersWaitMs);
      return !deregisterPending();
    }
    if (!sockets->IsOpened()) return !deregisterPending();
    if (sockets->Wait(kWaitStepMs) == 0) idleMs += kWaitStepMs;
    Engine()->Walk();
  }
  return true;
}

void ImsServiceManager::SetVoipListener(TsVoipServiceListener* listener) {
  SM_LOG(DBG, 0x200, "%s", __func__);
  m_voipListener = listener;
  Voip()->AddVoipEngineListener(this);
  Voip()->Init();
}

TS_IMS_RETURN ImsServiceManager::SetMediaInfo(const TS_CALL_MEDIA_INFO* info) {
  return TranslateVoipResult(Voip()->SetMediaInfo(info));
}

TS_IMS_RETURN ImsServiceManager::ChangeCallType(int callId, int callType) {
  return TranslateVoipResult(Voip()->ChangeCallType(callId, callType));
}

TS_IMS_RETURN ImsServiceManager::CreateSession(int callType, int* callId) {
  return TranslateVoipResult(Voip()->CreateSession(callType, callId));
}

TS_IMS_RETURN ImsServiceManager::DialUp(int callId, const TS_OUTGOING_CALL_INFO* info) {
  return TranslateVoipResult(Voip()->DialUp(callId, info));
}

TS_IMS_RETURN ImsServiceManager::Answer(int callId) {
  return TranslateVoipResult(Voip()->Answer(callId));
}

// false: the provider reports the state change through its listener.
TS_IMS_RETURN ImsServiceManager::Deny(int callId, int responseCode, const char* reasonText) {
  return TranslateVoipResult(Voip()->Deny(callId, responseCode, reasonText, false));
}

TS_IMS_RETURN ImsServiceManager::HangUp(int callId) {
  return TranslateVoipResult(Voip()->HangUp(callId, false));
}

TS_IMS_RETURN ImsServiceManager::Ringing(int callId) {
  return TranslateVoipResult(Voip()->Ringing(callId));
}

TS_IMS_RETURN ImsServiceManager::SessionProgress(int callId, const char* text) {
  return TranslateVoipResult(Voip()->SessionProgress(callId, text));
}

const char* ImsServiceManager::GetRemoteContact(int callId) {
  return Voip()->GetRemoteContact(callId);
}

TS_IMS_RETURN ImsServiceManager::SetIceLocalDescriptions(int callId, const char* text) {
  return TranslateVoipResult(Voip()->SetIceLocalDescriptions(callId, text));
}

const char* ImsServiceManager::GetIceRemoteDescriptions(int callId) {
  return Voip()->GetIceRemoteDescriptions(callId);
}

TS_IMS_RETURN ImsServiceManager::GetAudioNegoInfo(int callId, TS_CALL_AUDIO_NEGO_INFO* info) {
  return TranslateVoipResult(Voip()->GetAudioNegoInfo(callId, info));
}

TS_IMS_RETURN ImsServiceManager::GetVideoNegoInfo(int callId, TS_CALL_VIDEO_NEGO_INFO* info) {
  return TranslateVoipResult(Voip()->GetVideoNegoInfo(callId, info));
}

void ImsServiceManager::SetMessageListener(TsMessageServiceListener* listener) {
  SM_LOG(DBG, 0x800, "%s", __func__);
  m_messageListener = listener;
  Message()->SetMessageListener(this);
}

TS_IMS_RETURN ImsServiceManager::SendMessageIce(const char* to, const char* text,
                                                void* userData) {
  return TranslateVoipResult(Message()->SendMessageIce(to, text, userData));
}

void ImsServiceManager::SetPresenceListener(TsPresenceServiceListener* listener) {
  SM_LOG(DBG, 0x1, "%s", __func__);
  m_presenceListener = listener;
  Presence()->Start(this);
}

TS_IMS_RETURN ImsServiceManager::Publish(Buddy status, int userData) {
  return TranslateVoipResult(Presence()->Publish(status, userData));
}

TS_IMS_RETURN ImsServiceManager::StopPublish(int userData) {
  return TranslateVoipResult(Presence()->StopPublish(userData));
}

TS_IMS_RETURN ImsServiceManager::Subscribe(Vector<VString> uris, int userData) {
  return TranslateVoipResult(Presence()->Subscribe(uris, userData));
}

TS_IMS_RETURN ImsServiceManager::Unsubscribe(const char* uri, int userData) {
  return TranslateVoipResult(Presence()->Unsubscribe(uri, userData));
}

void ImsServiceManager::OnStackEvent(TS_IMS_EVENT event) {
  SM_LOG(DBG, 0x100, "%s event: %d", __func__, static_cast<int>(event));
  if (m_listener == nullptr) return;
  TS_IMS_STATE state = EventToImsState(event);
  if (state != IMS_STATE_NONE) m_listener->OnImsServiceState(state, 0);
}

void ImsServiceManager::OnRegisterEvent(const char*, TS_REGISTER_STATE state, int respCode) {
  SM_LOG(DBG, 0x100, "%s state: %d, respCode: %d", __func__, static_cast<int>(state), respCode);
  if (m_listener == nullptr) return;
  TS_IMS_STATE s = RegisterStateToImsState(state);
  if (s == IMS_STATE_NONE) return;
  s = EngineControl(s);
  m_listener->OnImsServiceState(s, respCode);
}

TS_IMS_STATE ImsServiceManager::EngineControl(TS_IMS_STATE s) {
  SM_LOG(DBG, 0x100, "%s imsState: %d", __func__, static_cast<int>(s));
  if (s == IMS_STATE_REGISTERED) {
    if (StartEngines() != 0) {
      s = IMS_STATE_ERR_INTERNAL;
      StopEngines();
    }
  } else {
    StopEngines();
  }
  return s;
}

int ImsServiceManager::StartEngines() {
  if (m_enginesStarted != 0) return 0;
  int voip = Voip()->Start();
  bool message = Message()->Start();
  int result = -1;
  if (voip == 0 && message) {
    m_enginesStarted = 1;
    result = 0;
  }
  SM_LOG(DBG, 0x100, "%s result: %d", __func__, result);
  return result;
}

int ImsServiceManager::StopEngines() {
  if (m_enginesStarted == 0) return 0;
  int voip = Voip()->Stop();
  bool message = Message()->Stop();
  m_enginesStarted = 0;
  int result = (voip == 0 && message) ? 0 : -1;
  SM_LOG(DBG, 0x100, "%s result: %d", __func__, result);
  return result;
}

void ImsServiceManager::OnVoipEvent(int id, int type, int state, int event, int respCode) {
  SM_LOG(DBG, 0x100, "%s id: %d", __func__, id);
  if (m_voipListener != nullptr) m_voipListener->OnVoipEvent(id, type, state, event, respCode);
}

void ImsServiceManager::OnMediaEvent(int id, int type, int audio, int video, int changed) {
  SM_LOG(DBG, 0x100, "%s id: %d", __func__, id);
  if (m_voipListener != nullptr) m_voipListener->OnMediaEvent(id, type, audio, video, changed);
}

void ImsServiceManager::OnSendMessage(int code, void* userData) {
  SM_LOG(DBG, 0x100, "%s code : %d", __func__, code);
  if (m_messageListener != nullptr) m_messageListener->OnSendMessage(code, userData);
}

void ImsServiceManager::OnReceiveMessage(const char* from, const char* message) {
  SM_LOG(DBG, 0x100, "%s from : %s", __func__, from);
  if (m_messageListener != nullptr) m_messageListener->OnReceiveMessage(from, message);
}

void ImsServiceManager::OnNotify(Vector<Buddy> buddies, int a, int b, int c, int d) {
  SM_LOG(DBG, 0x100, "%s", __func__);
  if (m_presenceListener != nullptr) m_presenceListener->OnPresenceNotify(buddies, a, b, c, d);
}

void ImsServiceManager::OnSubscribeEvent(int event, const char* a, const char* b, int c) {
  SM_LOG(DBG, 0x100, "%s", __func__);
  if (m_presenceListener != nullptr) m_presenceListener->OnPresenceSubscribeEvent(event, a, b, c);
}

void ImsServiceManager::OnPublished(int code, int userData) {
  SM_LOG(DBG, 0x100, "%s", __func__);
  if (m_presenceListener != nullptr) m_presenceListener->OnPresencePublished(code, userData);
}
