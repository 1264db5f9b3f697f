// The one receiver of service and subscription events: logs each and calls the application's
// callback when one is set. Made by the first entry point that needs it.
#ifndef TOVRAAPI_IMSSERVICEDELEGATE_H
#define TOVRAAPI_IMSSERVICEDELEGATE_H

#include "BaseApi/Vector.h"
#include "ImsServiceProvider/TsImsServiceManagerApi.h"
#include "RegisterEngineProvider/ISubscriberObj.h"
#include "TovraApi/TsImsApi.h"

class ImsServiceDelegate : public TsImsServiceListener,
                           public TsVoipServiceListener,
                           public ISubscriberEventListener,
                           public TsMessageServiceListener {
 public:
  struct SubscribeCB {
    int id;
    SUBSCRIBE_EVENT_CB cb;
  };

  static ImsServiceDelegate* Get();

  void SetImsServiceManagerListener(IMS_STATE_CB cb);
  void SetVoipListener(CALL_STATE_CB callCb, MEDIA_EVENT_CB mediaCb);
  void SetMessageListener(MESSAGE_SEND_RESULT_CB sendCb, MESSAGE_RECV_CB recvCb);
  void AddSubscribeEventListener(int id, SUBSCRIBE_EVENT_CB cb);
  SUBSCRIBE_EVENT_CB GetSubscribeEventCB(int id);

  void OnImsServiceState(TS_IMS_STATE imsState, int respCode) override;
  void OnVoipEvent(int id, int type, int state, int event, int respCode) override;
  void OnMediaEvent(int id, int type, int audio, int video, int changed) override;
  void OnStarted(ISubscriberObj* subscriber) override;
  void OnStartFailed(ISubscriberObj* subscriber, int respCode) override;
  void OnStopped(ISubscriberObj* subscriber) override;
  void OnReceiveNotify(ISubscriberObj* subscriber, const char* subscriptionState,
                       const char* content) override;
  void OnSendMessage(int code, void* userData) override;
  void OnReceiveMessage(const char* from, const char* message) override;

 private:
  void Dispatch(ISubscriberObj* subscriber, TS_IMS_SUBSCRIPTION_EVENT event, const char* state,
                const char* content, int respCode);

  IMS_STATE_CB m_imsStateCb = nullptr;
  CALL_STATE_CB m_callStateCb = nullptr;
  MEDIA_EVENT_CB m_mediaEventCb = nullptr;
  MESSAGE_SEND_RESULT_CB m_sendResultCb = nullptr;
  MESSAGE_RECV_CB m_recvCb = nullptr;
  Vector<SubscribeCB> m_subscribeCbs;
};

#endif
