// The IMS service facade behind the exported tsIMS* functions, and the listeners it reports
// to. One manager per process (TsImsServiceManagerFactory); every call and every event runs on
// the thread that pumps the IMS side. Listeners are plain pointers that must outlive their use.
#ifndef IMSSERVICEPROVIDER_TSIMSSERVICEMANAGERAPI_H
#define IMSSERVICEPROVIDER_TSIMSSERVICEMANAGERAPI_H

#include "BaseApi/VListener.h"
#include "BaseApi/Vector.h"
#include "PsEnginemVoIP/Buddy.h"
#include "TovraApi/TsImsApiTypes.h"

class TsImsServiceListener : public VListener {
 public:
  virtual void OnImsServiceState(TS_IMS_STATE imsState, int respCode) = 0;
};

class TsVoipServiceListener : public VListener {
 public:
  virtual void OnVoipEvent(int id, int type, int state, int event, int respCode) = 0;
  virtual void OnMediaEvent(int id, int type, int audio, int video, int changed) = 0;
};

class TsMessageServiceListener : public VListener {
 public:
  virtual void OnSendMessage(int code, void* userData) = 0;
  virtual void OnReceiveMessage(const char* from, const char* message) = 0;
};

// Same arguments, in the same order, as the presence engine's own listener.
class TsPresenceServiceListener : public VListener {
 public:
  virtual void OnPresenceNotify(Vector<Buddy> buddies, int a, int b, int c, int d) = 0;
  virtual void OnPresenceSubscribeEvent(int event, const char* a, const char* b, int c) = 0;
  virtual void OnPresencePublished(int code, int userData) = 0;
};

class TsImsServiceManagerApi {
 public:
  virtual TS_IMS_RETURN Init(const char* path) = 0;
  virtual TS_IMS_RETURN Init(const char* config[][3], int count) = 0;
  virtual void SetListener(TsImsServiceListener* listener) = 0;
  virtual TS_IMS_STATE GetServiceState() = 0;
  virtual TS_IMS_RETURN Start(const char* localIp) = 0;
  virtual void Stop() = 0;
  virtual void SetVoipListener(TsVoipServiceListener* listener) = 0;
  virtual TS_IMS_RETURN SetMediaInfo(const TS_CALL_MEDIA_INFO* info) = 0;
  virtual TS_IMS_RETURN ChangeCallType(int callId, int callType) = 0;
  virtual TS_IMS_RETURN CreateSession(int callType, int* callId) = 0;
  virtual TS_IMS_RETURN DialUp(int callId, const TS_OUTGOING_CALL_INFO* info) = 0;
  virtual TS_IMS_RETURN Answer(int callId) = 0;
  virtual TS_IMS_RETURN Deny(int callId, int responseCode, const char* reasonText) = 0;
  virtual TS_IMS_RETURN HangUp(int callId) = 0;
  virtual TS_IMS_RETURN Ringing(int callId) = 0;
  virtual TS_IMS_RETURN SessionProgress(int callId, const char* text) = 0;
  virtual const char* GetRemoteContact(int callId) = 0;
  virtual TS_IMS_RETURN SetIceLocalDescriptions(int callId, const char* text) = 0;
  virtual const char* GetIceRemoteDescriptions(int callId) = 0;
  virtual TS_IMS_RETURN GetAudioNegoInfo(int callId, TS_CALL_AUDIO_NEGO_INFO* info) = 0;
  virtual TS_IMS_RETURN GetVideoNegoInfo(int callId, TS_CALL_VIDEO_NEGO_INFO* info) = 0;
  virtual void SetMessageListener(TsMessageServiceListener* listener) = 0;
  virtual TS_IMS_RETURN SendMessageIce(const char* to, const char* text, void* userData) = 0;
  virtual void SetPresenceListener(TsPresenceServiceListener* listener) = 0;
  virtual TS_IMS_RETURN Publish(Buddy status, int userData) = 0;
  virtual TS_IMS_RETURN StopPublish(int userData) = 0;
  virtual TS_IMS_RETURN Subscribe(Vector<VString> uris, int userData) = 0;
  virtual TS_IMS_RETURN Unsubscribe(const char* uri, int userData) = 0;
  virtual ~TsImsServiceManagerApi() = default;
};

class TsImsServiceManagerFactory {
 public:
  static TsImsServiceManagerApi* GetImsServiceApi();
};

#endif
