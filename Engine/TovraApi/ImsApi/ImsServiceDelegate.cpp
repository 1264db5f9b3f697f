#include "ImsServiceDelegate.h"

#include "BaseApi/VLog.h"

#define API_LOG(level, subMask, ...) V_LOG(level, "", 0x200, subMask, __VA_ARGS__)

ImsServiceDelegate* ImsServiceDelegate::Get() {
  static ImsServiceDelegate delegate;
  return &delegate;
}

void ImsServiceDelegate::SetImsServiceManagerListener(IMS_STATE_CB cb) {
  m_imsStateCb = cb;
  TsImsServiceManagerFactory::GetImsServiceApi()->SetListener(this);
}

void ImsServiceDelegate::SetVoipListener(CALL_STATE_CB callCb, MEDIA_EVENT_CB mediaCb) {
  m_callStateCb = callCb;
  m_mediaEventCb = mediaCb;
  TsImsServiceManagerFactory::GetImsServiceApi()->SetVoipListener(this);
}

void ImsServiceDelegate::SetMessageListener(MESSAGE_SEND_RESULT_CB sendCb, MESSAGE_RECV_CB recvCb) {
  m_sendResultCb = sendCb;
  m_recvCb = recvCb;
  TsImsServiceManagerFactory::GetImsServiceApi()->SetMessageListener(this);
}

void ImsServiceDelegate::AddSubscribeEventListener(int id, SUBSCRIBE_EVENT_CB cb) {
  m_subscribeCbs.PushBack(SubscribeCB{id, cb});
}

SUBSCRIBE_EVENT_CB ImsServiceDelegate::GetSubscribeEventCB(int id) {
  API_LOG(INFO, 0x100, "#@ OUT SUBSCRIBE_EVENT_CB (id=%d)", id);
  for (uint32_t i = 0; i < m_subscribeCbs.Size(); ++i) {
    if (m_subscribeCbs[i].id == id) return m_subscribeCbs[i].cb;
  }
  return nullptr;
}

void ImsServiceDelegate::OnImsServiceState(TS_IMS_STATE imsState, int respCode) {
  API_LOG(INFO, 0x100, "#@ OUT IMS_STATE_CB (imsState=%d(%s), respCode=%d)",
          static_cast<int>(imsState), GetImsStateString(imsState), respCode);
  if (m_imsStateCb != nullptr) m_imsStateCb(imsState, respCode);
}

void ImsServiceDelegate::OnVoipEvent(int id, int type, int state, int event, int respCode) {
  API_LOG(INFO, 0x100,
          "#@ OUT CALL_STATE_CB (id=%d, type=%d(%s), state=%d(%s), event=%d, respCode=%d)", id,
          type, GetCallTypeString(type), state, GetCallStateString(state), event, respCode);
  if (m_callStateCb != nullptr) m_callStateCb(id, type, state, event, respCode);
}

void ImsServiceDelegate::OnMediaEvent(int id, int type, int audio, int video, int changed) {
  API_LOG(INFO, 0x100, "#@ OUT MEDIA_EVENT_CB (id=%d, type=%d(%s), audio=%d, video=%d, changed=%d)",
          id, type, GetCallTypeString(type), audio, video, changed);
  if (m_mediaEventCb != nullptr) m_mediaEventCb(id, type, audio, video, changed);
}

void ImsServiceDelegate::OnSendMessage(int code, void* userData) {
  API_LOG(INFO, 0x100, "#@ OUT MESSAGE_SEND_RESULT_CB (code=%d, userData=%d)", code,
          static_cast<int>(reinterpret_cast<intptr_t>(userData)));
  if (m_sendResultCb != nullptr) m_sendResultCb(code, userData);
}

void ImsServiceDelegate::OnReceiveMessage(const char* from, const char* message) {
  API_LOG(INFO, 0x100, "#@ OUT MESSAGE_RECV_CB (from=%s, message=%s)", from, message);
  if (m_recvCb != nullptr) m_recvCb(from, message);
}

// The lookup ends before the callback runs, so the callback may call back into the API.
void ImsServiceDelegate::Dispatch(ISubscriberObj* subscriber, TS_IMS_SUBSCRIPTION_EVENT event,
                                  const char* state, const char* content, int respCode) {
  if (subscriber == nullptr) return;
  int id = subscriber->GetSubscriptionID();
  SUBSCRIBE_EVENT_CB cb = GetSubscribeEventCB(id);
  if (cb != nullptr) cb(id, event, state, content, respCode);
}

void ImsServiceDelegate::OnStarted(ISubscriberObj* subscriber) {
  API_LOG(INFO, 0x100, "#@ OUT SUBS_EVENT_STARTED ()");
  Dispatch(subscriber, SUBS_EVENT_STARTED, nullptr, nullptr, -1);
}

void ImsServiceDelegate::OnStartFailed(ISubscriberObj* subscriber, int respCode) {
  API_LOG(INFO, 0x100, "#@ OUT SUBS_EVENT_START_FAILED (responseCode=%d)", respCode);
  Dispatch(subscriber, SUBS_EVENT_START_FAILED, nullptr, nullptr, respCode);
}

void ImsServiceDelegate::OnReceiveNotify(ISubscriberObj* subscriber, const char* subscriptionState,
                                         const char* content) {
  API_LOG(INFO, 0x100, "#@ OUT SUBS_EVENT_RECEIVE_NOTIFY (subscriptionState=%s, content=%s)",
          subscriptionState, content);
  Dispatch(subscriber, SUBS_EVENT_RECEIVE_NOTIFY, subscriptionState, content, -1);
}

void ImsServiceDelegate::OnStopped(ISubscriberObj* subscriber) {
  API_LOG(INFO, 0x100, "#@ OUT SUBS_EVENT_REMOVED ()");
  Dispatch(subscriber, SUBS_EVENT_REMOVED, nullptr, nullptr, -1);
}
