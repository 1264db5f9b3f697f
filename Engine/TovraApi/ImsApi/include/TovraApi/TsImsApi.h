// The exported IMS service API: configuration, start and stop, the walk pump, calls by call
// identifier, MESSAGE and generic subscriptions. Every function and every callback runs on the
// one thread that calls them and tsIMSWalk; a callback may call back into the API.
#ifndef TOVRAAPI_TSIMSAPI_H
#define TOVRAAPI_TSIMSAPI_H

#include "QxExport.h"
#include "TovraApi/TsImsApiTypes.h"

typedef void (*IMS_STATE_CB)(TS_IMS_STATE imsState, int respCode);
typedef void (*CALL_STATE_CB)(TS_CALL_ID id, int type, int state, TS_CALL_EVENT event,
                              TS_CALL_RESPONSE_CODE respCode);
typedef void (*MEDIA_EVENT_CB)(int id, int type, int audio, int video, int changed);
typedef void (*MESSAGE_SEND_RESULT_CB)(int code, void* userData);
typedef void (*MESSAGE_RECV_CB)(const char* from, const char* message);
typedef void (*SUBSCRIBE_EVENT_CB)(int id, TS_IMS_SUBSCRIPTION_EVENT event,
                                   const char* subscriptionState, const char* content,
                                   int respCode);

QX_C_API TS_IMS_RETURN tsIMSInitConfigData(const char* config[][3], int configNum);
QX_C_API TS_IMS_STATE tsIMSGetServiceState(void);
QX_C_API TS_IMS_RETURN tsIMSStart(const char* localIp, IMS_STATE_CB cb);
QX_C_API void tsIMSStop(void);
QX_C_API void tsIMSWalk(void);
QX_C_API void tsIMSSetVoipListener(CALL_STATE_CB callStateCb, MEDIA_EVENT_CB mediaStateCb);
QX_C_API TS_IMS_RETURN tsIMSSetMediaInfo(const TS_CALL_MEDIA_INFO* info);
QX_C_API TS_IMS_RETURN tsIMSChangeCallType(int callID, int callType);
QX_C_API TS_IMS_RETURN tsIMSCreateSession(int callType, int* callID);
QX_C_API TS_IMS_RETURN tsIMSDialUp(int callID, const TS_OUTGOING_CALL_INFO* info);
QX_C_API TS_IMS_RETURN tsIMSAnswer(int callID);
QX_C_API TS_IMS_RETURN tsIMSDeny(int callID, int responseCode, const char* reasonText);
QX_C_API TS_IMS_RETURN tsIMSHangUp(int callID);
QX_C_API TS_IMS_RETURN tsIMSRinging(int callID);
QX_C_API TS_IMS_RETURN tsIMSSessionProgress(int callID, const char* candidate);
QX_C_API const char* tsIMSGetRemoteContact(int callID);
QX_C_API TS_IMS_RETURN tsIMSSetIceLocalDescriptions(int callID, const char* descriptions);
QX_C_API const char* tsIMSGetIceRemoteDescriptions(int callID);
QX_C_API TS_IMS_RETURN tsIMSGetAudioNegoInfo(int callID, TS_CALL_AUDIO_NEGO_INFO* info);
QX_C_API TS_IMS_RETURN tsIMSGetVideoNegoInfo(int callID, TS_CALL_VIDEO_NEGO_INFO* info);
QX_C_API void tsIMSSetMessageListener(MESSAGE_SEND_RESULT_CB sendCb, MESSAGE_RECV_CB recvCb);
QX_C_API TS_IMS_RETURN tsIMSSendMessage(const char* recipient, const char* msg, void* userData);
// The subscription id, or -1.
QX_C_API int tsIMSCreateSubscription(const char* publicUri, const char* requestUri,
                                     const char* eventPkg, unsigned expireInterval,
                                     SUBSCRIBE_EVENT_CB subsEventCB);
QX_C_API int tsIMSAddSubscriptionHeader(int id, const char* headerName, const char* headerValue);
QX_C_API int tsIMSStartSubscription(int id);
QX_C_API int tsIMSRemoveSubscription(int id);

#endif
