// The calls of the IMS service layer by call identifier: one provider, reached through
// TsVoipEngineFactory::GetVoipEngineApi(), keeps a record per call over the call engine and
// reports call states, call events and media events to its one listener, synchronously. Every
// operation runs on the thread that pumps the IMS side.
#ifndef VOIPENGINEPROVIDER_TSVOIPENGINEAPI_H
#define VOIPENGINEPROVIDER_TSVOIPENGINEAPI_H

#include "BaseApi/VListener.h"

struct TS_OUTGOING_CALL_INFO;
struct TS_CALL_MEDIA_INFO;
struct TS_CALL_AUDIO_NEGO_INFO;
struct TS_CALL_VIDEO_NEGO_INFO;
struct TS_RECIPIENT_INFO;

// One participant of the conference view: display text, entity URI, endpoint status.
struct TS_CALL_CONFERENCE_PARTICIPANT {
  const char* display;
  const char* entity;
  const char* status;
};

// The conference state of a call; the texts belong to the call's record.
struct TS_CALL_CONFERENCE_INFO {
  int version;
  const char* state;
  const char* entity;
  const char* xmlText;
  int participantCount;
  TS_CALL_CONFERENCE_PARTICIPANT* participants;
};

// Result codes of the provider's operations.
enum {
  VOIP_ENGINE_OK = 0,
  VOIP_ENGINE_FAIL = -1,
  VOIP_ENGINE_NOT_INIT = -2,
  VOIP_ENGINE_NOT_STARTED = -3,
  VOIP_ENGINE_NO_LISTENER = -10,
  VOIP_ENGINE_INVALID_CALL = -11,
  VOIP_ENGINE_NOT_SUPPORTED = -12,
  VOIP_ENGINE_NOT_ALLOWED = -13,
  VOIP_ENGINE_BAD_SESSION = -14,
  VOIP_ENGINE_ANSWER_FAIL = -16,
  VOIP_ENGINE_SEND_FAIL = -17,
  VOIP_ENGINE_BAD_CALL_TYPE = -19,
};

// Told about calls; implemented by the IMS service manager.
class TsVoipEngineListener : public VListener {
 public:
  virtual void OnVoipEvent(int callId, int callType, int callState, int callEvent,
                           int respCode) = 0;
  // audio and video 1 when usable, changed 1 when the media changed.
  virtual void OnMediaEvent(int callId, int callType, int audio, int video, int changed) = 0;
  // kind 0 with the body of an INFO received in the call.
  virtual void OnNotifyEvent(int callId, int kind, const char* text) = 0;
};

class TsVoipEngineApi {
 public:
  virtual int Init() = 0;
  virtual int AddVoipEngineListener(TsVoipEngineListener* listener) = 0;
  virtual void RemoveVoipEngineListener(TsVoipEngineListener* listener) = 0;
  virtual int Start() = 0;
  virtual int Stop() = 0;
  virtual int CreateSession(int callType, int* callId) = 0;
  virtual int GetCallType(int callId, int* callType) = 0;
  virtual int CheckSessionValidity(int callId) = 0;
  virtual int GetEngineState() = 0;
  virtual int GetCallState(int callId, int* callState) = 0;
  virtual int DialUp(int callId, const TS_OUTGOING_CALL_INFO* info) = 0;
  virtual int Answer(int callId) = 0;
  virtual int Deny(int callId, int code, const char* reason, bool isNoCallback) = 0;
  virtual int HangUp(int callId, bool isNoCallback) = 0;
  virtual int Hold(int callId, int methodType) = 0;
  virtual int Resume(int callId, int methodType) = 0;
  virtual int Ringing(int callId) = 0;
  virtual int SessionProgress(int callId, const char* text) = 0;
  virtual int ConsultativeTransfer(int callId, int targetCallId) = 0;
  virtual int BlindTransfer(int callId, const char* targetUri) = 0;
  virtual int SessionRefresh(int callId, int methodType) = 0;
  virtual int ChangeCallType(int callId, int newCallType) = 0;
  virtual int CancelCallTypeChanging(int callId) = 0;
  virtual int AnswerCallTypeChanging(int callId) = 0;
  virtual int DenyCallTypeChanging(int callId, int code, const char* reason) = 0;
  virtual const char* GetCaller(int callId) = 0;
  virtual const char* GetCallee(int callId) = 0;
  virtual const char* GetRemoteContact(int callId) = 0;
  virtual int SendDtmfInfo(int callId, char digit) = 0;
  virtual int SetMediaInfo(const TS_CALL_MEDIA_INFO* info) = 0;
  virtual int GetMediaInfo(int callType, TS_CALL_MEDIA_INFO* info) = 0;
  virtual int GetAudioNegoInfo(int callId, TS_CALL_AUDIO_NEGO_INFO* info) = 0;
  virtual int GetVideoNegoInfo(int callId, TS_CALL_VIDEO_NEGO_INFO* info) = 0;
  virtual int GetValidSessionCount() = 0;
  virtual int GetSessionCallID(int index) = 0;
  virtual int TerminateAllSession() = 0;
  virtual int IsConferenceCall(int callId, int* flag) = 0;
  virtual int GetRecipientInfoCount(int callId, int* count) = 0;
  virtual int GetRecipientInfo(int callId, const TS_RECIPIENT_INFO** info, int index) = 0;
  virtual int GetConferenceInfo(int callId, const TS_CALL_CONFERENCE_INFO** info) = 0;
  virtual int AddParticipant(int callId, const char* participantUri) = 0;
  virtual const char* GetResponseContent(int callId) = 0;
  virtual int SetIceLocalDescriptions(int callId, const char* text) = 0;
  virtual const char* GetIceRemoteDescriptions(int callId) = 0;

 protected:
  ~TsVoipEngineApi() = default;
};

class TsVoipEngineFactory {
 public:
  // The one provider, made on first use.
  static TsVoipEngineApi* GetVoipEngineApi();

 protected:
  TsVoipEngineFactory() = default;
  virtual ~TsVoipEngineFactory() = default;
};

#endif
