/* The media engine's flat interface: the engine, its audio and video channels (external
 * transport or own sockets, SRTP, start and stop per direction, DTMF, user audio, recording,
 * statistics and properties), the settings, tuning and logging. Every function logs its entry
 * and exit except the per-packet put functions and the stubs. Control calls come from one
 * controlling thread at a time; the put calls may come from the thread that receives from the
 * network. Callbacks run on engine threads (or the thread of a put call) and must return
 * promptly; they may put packets and make run-time calls, but not stop or destroy a channel. */
#ifndef TS_MEDIA_API_H
#define TS_MEDIA_API_H

#include "QxExport.h"
#include "TsMediaTypes.h"

typedef int TS_MEDIA_LOG_LEVEL;
enum { TS_MEDIA_LOG_NONE = 0, TS_MEDIA_LOG_INFO = 1, TS_MEDIA_LOG_WARNING = 2, TS_MEDIA_LOG_ERROR = 3 };
typedef int TS_MEDIA_AUDIO_PATH;   /* 0..3 */
typedef unsigned TS_MEDIA_ENGINE_PROPERTY;

#ifdef __cplusplus
extern "C" {
#endif

/* Engine */
QX_API TS_RESULT tsMediaCreateEngine(void* arg);
QX_API TS_RESULT tsMediaDestroyEngine(void);

/* Audio channels */
QX_API TS_CHANNEL_ID tsMediaCreateAudio(void);
QX_API TS_RESULT tsMediaDestroyAudio(TS_CHANNEL_ID channel);
QX_API TS_RESULT tsMediaSetAudioExtTransportCallback(TS_CHANNEL_ID channel, tsExtTransCB rtpSender, void* rtpUser,
                                                     tsExtTransCB rtcpSender, void* rtcpUser);
/* isRtcp 0: an RTP packet, otherwise RTCP. The packet stays the caller's. */
QX_API TS_RESULT tsMediaPutAudioData(TS_CHANNEL_ID channel, int isRtcp, const void* packet, unsigned length);
QX_API void tsMediaSetAudioNegoInfo(TS_CHANNEL_ID channel, TS_MEDIA_AUDIO_CODECTYPE codec, unsigned short payloadType,
                                    unsigned ptime, unsigned dtmfPayloadType, TS_MEDIA_IP_VERSION ipVersion,
                                    const char* localAddress, const char* remoteAddress, unsigned short localPort,
                                    unsigned short remotePort, TS_BOOLEAN send, TS_BOOLEAN receive);
/* Keys: 16-byte master key and 14-byte salt as 60 hexadecimal characters. */
QX_API TS_RESULT tsMediaSetAudioSecurity(TS_CHANNEL_ID channel, TS_MEDIA_SRTP_ALGORITHM algorithm,
                                         TS_BOOLEAN protectSentRtcp, TS_BOOLEAN protectReceivedRtcp,
                                         const char* sendKey, const char* receiveKey);
QX_API TS_RESULT tsMediaStartAudio(TS_CHANNEL_ID channel);
QX_API TS_RESULT tsMediaStartAudioTx(TS_CHANNEL_ID channel);
QX_API TS_RESULT tsMediaStartAudioRx(TS_CHANNEL_ID channel);
QX_API TS_RESULT tsMediaStopAudio(TS_CHANNEL_ID channel);
QX_API TS_RESULT tsMediaStopAudioTx(TS_CHANNEL_ID channel);
QX_API TS_RESULT tsMediaStopAudioRx(TS_CHANNEL_ID channel);
QX_API TS_RESULT tsMediaPauseAudioTx(TS_CHANNEL_ID channel);
QX_API TS_RESULT tsMediaPauseAudioRx(TS_CHANNEL_ID channel);
QX_API TS_RESULT tsMediaResumeAudioTx(TS_CHANNEL_ID channel);
QX_API TS_RESULT tsMediaResumeAudioRx(TS_CHANNEL_ID channel);
QX_API TS_RESULT tsMediaDumpAudio(TS_CHANNEL_ID channel, const char* pathPrefix);
QX_API TS_RESULT tsMediaStartAudioRecord(TS_CHANNEL_ID channel, const char* path,
                                         TS_MEDIA_AUDIO_USER_FILE_FORMAT format);
QX_API TS_RESULT tsMediaStopAudioRecord(TS_CHANNEL_ID channel);
QX_API TS_RESULT tsMediaSendDTMF(TS_CHANNEL_ID channel, TS_MEDIA_DTMF_KEY key);
/* cnPayloadType 0 switches voice activity detection off. */
QX_API TS_RESULT tsMediaSetVADMode(TS_CHANNEL_ID channel, unsigned short cnPayloadType, unsigned hangOverMs);
QX_API TS_RESULT tsMediaSetMute(TS_CHANNEL_ID channel, TS_BOOLEAN mute);
QX_API unsigned tsMediaGetAudioRTCPStatistics(TS_CHANNEL_ID channel, TS_MEDIA_RTCP_STATISTICS selector);
QX_API TS_RESULT tsMediaStartAudioSendUserFile(TS_CHANNEL_ID channel, const char* path,
                                               TS_MEDIA_AUDIO_USER_FILE_FORMAT format, TS_BOOLEAN loop,
                                               tsUserFileNotificationCB callback, void* user);
QX_API TS_RESULT tsMediaStopAudioSendUserFile(TS_CHANNEL_ID channel);
QX_API TS_RESULT tsMediaStartAudioSendUserCallback(TS_CHANNEL_ID channel, tsUserDataCB callback, void* user);
QX_API TS_RESULT tsMediaStopAudioSendUserCallback(TS_CHANNEL_ID channel);
QX_API TS_RESULT tsMediaStartAudioPlayUserFile(TS_CHANNEL_ID channel, const char* path,
                                               TS_MEDIA_AUDIO_USER_FILE_FORMAT format, TS_BOOLEAN loop,
                                               tsUserFileNotificationCB callback, void* user);
QX_API TS_RESULT tsMediaStopAudioPlayUserFile(TS_CHANNEL_ID channel);
QX_API TS_RESULT tsMediaStartAudioPlayUserCallback(TS_CHANNEL_ID channel, tsUserDataCB callback, void* user);
QX_API TS_RESULT tsMediaStopAudioPlayUserCallback(TS_CHANNEL_ID channel);
QX_API TS_RESULT tsMediaSetAudioKeepAlive(TS_CHANNEL_ID channel, TS_BOOLEAN enable, unsigned intervalMs);
QX_API TS_RESULT tsMediaSetAudioRTCPSend(TS_CHANNEL_ID channel, TS_BOOLEAN on);
QX_API TS_RESULT tsMediaSetAudioSocketOption(TS_CHANNEL_ID channel, TS_MEDIA_PROTOCOL protocol,
                                             TS_MEDIA_SOCKET_OPTION option, const void* value, unsigned length);
QX_API TS_RESULT tsMediaSetAudioProperty(TS_CHANNEL_ID channel, TS_MEDIA_AUDIO_PROPERTY key, long value);
QX_API long tsMediaGetAudioProperty(TS_CHANNEL_ID channel, TS_MEDIA_AUDIO_PROPERTY key);
QX_API int tsMediaGetAudioChannelState(TS_CHANNEL_ID channel);
QX_API TS_RESULT tsMediaSetAudioDTMFDetectCallback(TS_CHANNEL_ID channel, tsDTMFDetectCB callback, void* user);
QX_API unsigned tsMediaGetAudioCodecCnt(void);
QX_API const char* tsMediaGetAudioCodecName(unsigned index);
/* Device stubs: nothing is done, 0 (a null name). */
QX_API unsigned tsMediaGetMicCnt(void);
QX_API const char* tsMediaGetMicName(unsigned index);
QX_API TS_RESULT tsMediaSetMic(unsigned index);
QX_API int tsMediaGetMic(void);
QX_API unsigned tsMediaGetSpkCnt(void);
QX_API const char* tsMediaGetSpkName(unsigned index);
QX_API TS_RESULT tsMediaSetSpk(unsigned index);
QX_API int tsMediaGetSpk(void);

/* Video channels */
QX_API TS_CHANNEL_ID tsMediaCreateVideo(void);
QX_API TS_RESULT tsMediaDestroyVideo(TS_CHANNEL_ID channel);
QX_API TS_RESULT tsMediaSetVideoExtTransportCallback(TS_CHANNEL_ID channel, tsExtTransCB rtpSender, void* rtpUser,
                                                     tsExtTransCB rtcpSender, void* rtcpUser);
QX_API TS_RESULT tsMediaPutVideoData(TS_CHANNEL_ID channel, int isRtcp, const void* packet, unsigned length);
QX_API void tsMediaSetVideoNegoInfo(TS_CHANNEL_ID channel, TS_MEDIA_VIDEO_CODECTYPE codec, unsigned short payloadType,
                                    unsigned width, unsigned height, unsigned frameRate, unsigned bitRate,
                                    TS_MEDIA_IP_VERSION ipVersion, const char* localAddress,
                                    const char* remoteAddress, unsigned short localPort, unsigned short remotePort,
                                    TS_BOOLEAN send, TS_BOOLEAN receive);
/* The peer's H.264 sprop-parameter-sets value (RFC 6184 8.1: base64 parameter sets, comma-separated),
   decoded before the received stream from the next receive start; null or empty forgets them. */
QX_API TS_RESULT tsMediaSetVideoParameterSets(TS_CHANNEL_ID channel, const char* spropParameterSets);
QX_API TS_RESULT tsMediaSetVideoSecurity(TS_CHANNEL_ID channel, TS_MEDIA_SRTP_ALGORITHM algorithm,
                                         TS_BOOLEAN protectSentRtcp, TS_BOOLEAN protectReceivedRtcp,
                                         const char* sendKey, const char* receiveKey);
QX_API TS_RESULT tsMediaSetLocalDisplayPosition(TS_CHANNEL_ID channel, unsigned a, unsigned b, unsigned c, unsigned d);
QX_API TS_RESULT tsMediaSetRemoteDisplayPosition(TS_CHANNEL_ID channel, unsigned a, unsigned b, unsigned c,
                                                 unsigned d);
/* source: a TS_Video_SourceHandler, render: a TS_Video_RenderHandler (null: none). */
QX_API TS_RESULT tsMediaSetVideoHandle(TS_CHANNEL_ID channel, void* source, void* render);
QX_API TS_RESULT tsMediaStartVideo(TS_CHANNEL_ID channel);
QX_API TS_RESULT tsMediaStartVideoTx(TS_CHANNEL_ID channel);
QX_API TS_RESULT tsMediaStartVideoRx(TS_CHANNEL_ID channel);
QX_API TS_RESULT tsMediaStopVideo(TS_CHANNEL_ID channel);
QX_API TS_RESULT tsMediaStopVideoTx(TS_CHANNEL_ID channel);
QX_API TS_RESULT tsMediaStopVideoRx(TS_CHANNEL_ID channel);
QX_API TS_RESULT tsMediaPauseVideoTx(TS_CHANNEL_ID channel);
QX_API TS_RESULT tsMediaPauseVideoRx(TS_CHANNEL_ID channel);
QX_API TS_RESULT tsMediaResumeVideoTx(TS_CHANNEL_ID channel);
QX_API TS_RESULT tsMediaResumeVideoRx(TS_CHANNEL_ID channel);
QX_API unsigned tsMediaGetVideoRTCPStatistics(TS_CHANNEL_ID channel, TS_MEDIA_RTCP_STATISTICS selector);
QX_API TS_RESULT tsMediaSetVideoKeepAlive(TS_CHANNEL_ID channel, TS_BOOLEAN enable, unsigned intervalMs);
QX_API TS_RESULT tsMediaSetVideoRTCPSend(TS_CHANNEL_ID channel, TS_BOOLEAN on);
QX_API TS_RESULT tsMediaSetVideoSocketOption(TS_CHANNEL_ID channel, TS_MEDIA_PROTOCOL protocol,
                                             TS_MEDIA_SOCKET_OPTION option, const void* value, unsigned length);
QX_API TS_RESULT tsMediaSetVideoProperty(TS_CHANNEL_ID channel, TS_MEDIA_VIDEO_PROPERTY key, long value);
QX_API long tsMediaGetVideoProperty(TS_CHANNEL_ID channel, TS_MEDIA_VIDEO_PROPERTY key);
QX_API int tsMediaGetVideoChannelState(TS_CHANNEL_ID channel);
QX_API TS_RESULT tsMediaSetCamera(unsigned camera);
QX_API unsigned tsMediaGetVideoCodecCnt(void);
QX_API const char* tsMediaGetVideoCodecName(unsigned index);
/* Camera and video user-data stubs: nothing is done, 0 (a null name). */
QX_API unsigned tsMediaGetCameraCnt(void);
QX_API const char* tsMediaGetCameraName(unsigned index);
QX_API int tsMediaGetCamera(void);
QX_API TS_RESULT tsMediaStartVideoSendUserFile(TS_CHANNEL_ID channel, const char* path);
QX_API TS_RESULT tsMediaStopVideoSendUserFile(TS_CHANNEL_ID channel);
QX_API TS_RESULT tsMediaStartVideoSendUserData(TS_CHANNEL_ID channel, void* callback, void* user);
QX_API TS_RESULT tsMediaStopVideoSendUserData(TS_CHANNEL_ID channel);

/* Settings, tuning and logging */
/* A null or empty path logs to the system log. */
QX_API void tsMediaSetLog(TS_MEDIA_LOG_LEVEL level, const char* path);
QX_API TS_RESULT tsMediaCompressLog(const char* source, const char* target);
QX_API TS_RESULT tsMediaSetProperty(TS_MEDIA_ENGINE_PROPERTY key, long value);
QX_API long tsMediaGetProperty(TS_MEDIA_ENGINE_PROPERTY key);
QX_API TS_RESULT tsMediaSetAudioPath(TS_MEDIA_AUDIO_PATH path);
QX_API TS_RESULT tsMediaTuneAudio(unsigned key, TS_MEDIA_AUDIO_PATH path, const int* values, unsigned count);

#ifdef __cplusplus
}
#endif

/* The engine's revision, "16080814" (global variables: the same symbol from C and C++). */
QX_API extern const char* qx_version;
QX_API extern const char* qx_version_16080814;

#endif
