// The single IMS service manager: drives the engines, translates their results and states into
// the service API's values and starts the call and message engines with the registration.
#ifndef IMSSERVICEPROVIDER_IMSSERVICEMANAGER_H
#define IMSSERVICEPROVIDER_IMSSERVICEMANAGER_H

#include <stdint.h>

#include "BaseApi/VString.h"
#include "ImsServiceProvider/TsImsServiceManagerApi.h"
#include "MessageEngine/TsMessageEngineApi.h"
#include "PsEnginemVoIP/TsPsEngineListener.h"
#include "RegisterEngineProvider/IImsEngine.h"
#include "RegisterEngineProvider/TsRegisterEngineApi.h"
#include "VoIPEngineProvider/TsVoipEngineApi.h"

class ImsServiceManager : public TsImsServiceManagerApi,
                          public IImsEngineStateListener,
                          public TsRegisterEngineListener,
                          public TsVoipEngineListener,
                          public TsMessageListener,
                          public TsPsEngineListener {
 public:
  // The translations, each writing its line.
  static TS_IMS_RETURN TranslateImsResult(int result);
  static TS_IMS_RETURN TranslateRegResult(int result);
  static TS_IMS_RETURN TranslateVoipResult(int result);
  static TS_IMS_STATE RegisterStateToImsState(int state);
  static TS_IMS_STATE EventToImsState(int event);

  TS_IMS_RETURN Init(const char* path) override;
  TS_IMS_RETURN Init(const char* config[][3], int count) override;
  void SetListener(TsImsServiceListener* listener) override;
  TS_IMS_STATE GetServiceState() override;
  TS_IMS_RETURN Start(const char* localIp) override;
  void Stop() override;
  void SetVoipListener(TsVoipServiceListener* listener) override;
  TS_IMS_RETURN SetMediaInfo(const TS_CALL_MEDIA_INFO* info) override;
  TS_IMS_RETURN ChangeCallType(int callId, int callType) override;
  TS_IMS_RETURN CreateSession(int callType, int* callId) override;
  TS_IMS_RETURN DialUp(int callId, const TS_OUTGOING_CALL_INFO* info) override;
  TS_IMS_RETURN Answer(int callId) override;
  TS_IMS_RETURN Deny(int callId, int responseCode, const char* reasonText) override;
  TS_IMS_RETURN HangUp(int callId) override;
  TS_IMS_RETURN Ringing(int callId) override;
  TS_IMS_RETURN SessionProgress(int callId, const char* text) override;
  const char* GetRemoteContact(int callId) override;
  TS_IMS_RETURN SetIceLocalDescriptions(int callId, const char* text) override;
  const char* GetIceRemoteDescriptions(int callId) override;
  TS_IMS_RETURN GetAudioNegoInfo(int callId, TS_CALL_AUDIO_NEGO_INFO* info) override;
  TS_IMS_RETURN GetVideoNegoInfo(int callId, TS_CALL_VIDEO_NEGO_INFO* info) override;
  void SetMessageListener(TsMessageServiceListener* listener) override;
  TS_IMS_RETURN SendMessageIce(const char* to, const char* text, void* userData) override;
  void SetPresenceListener(TsPresenceServiceListener* listener) override;
  TS_IMS_RETURN Publish(Buddy status, int userData) override;
  TS_IMS_RETURN StopPublish(int userData) override;
  TS_IMS_RETURN Subscribe(Vector<VString> uris, int userData) override;
  TS_IMS_RETURN Unsubscribe(const char* uri, int userData) override;

  void OnStackEvent(TS_IMS_EVENT event) override;
  void OnRegisterEvent(const char* uri, TS_REGISTER_STATE state, int respCode) override;
  void OnVoipEvent(int id, int type, int state, int event, int respCode) override;
  void OnMediaEvent(int id, int type, int audio, int video, int changed) override;
  void OnNotifyEvent(int, int, const char*) override {}
  void OnSendMessage(int code, void* userData) override;
  void OnReceiveMessage(const char* from, const char* message) override;
  void OnNotify(Vector<Buddy> buddies, int a, int b, int c, int d) override;
  void OnSubscribeEvent(int event, const char* a, const char* b, int c) override;
  void OnPublished(int code, int userData) override;

  bool IsStarted() const { return m_started != 0; }
  bool EnginesStarted() const { return m_enginesStarted != 0; }

 private:
  TS_IMS_STATE EngineControl(TS_IMS_STATE state);
  int StartEngines();
  int StopEngines();
  // Walks the stack until the BYEs and CANCELs sent (and the de-REGISTER, when deregistering)
  // have their final answers, or kLastAnswersWaitMs passed; false when the de-REGISTER still
  // had none then.
  bool AwaitLastAnswers(bool deregistering);

  uint8_t m_started = 0;
  // Inside Stop: a callback of its last answers calling Stop again finds it stopping.
  bool m_stopping = false;
  uint8_t m_enginesStarted = 0;
  VString m_publicIdentity;
  TsImsServiceListener* m_listener = nullptr;
  TsVoipServiceListener* m_voipListener = nullptr;
  TsMessageServiceListener* m_messageListener = nullptr;
  TsPresenceServiceListener* m_presenceListener = nullptr;
};

#endif
