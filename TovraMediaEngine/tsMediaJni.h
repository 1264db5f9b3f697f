// The media engine's JNI bridge for com/tovra/tme/TovraMediaEngine: the class's natives (one
// thin wrapper per media API function, found by the VM under their JNI names) and the
// callbacks that hand the engine's events to the class's static cbon* methods. Natives run on
// the calling Java thread; callbacks on engine threads, attached to the VM for each call.
#ifndef TS_MEDIA_JNI_H
#define TS_MEDIA_JNI_H

#include "TsMediaTypes.h"

#define TME_JNI_LOG_TAG "TME_jni"

// The bridge's callbacks, installed by the natives with the channel as user value.
void TMEJni_DTMFDetected(TS_CHANNEL_ID channel, TS_MEDIA_DTMF_KEY key, void* user);
void TMEJni_AudioRTP(TS_CHANNEL_ID channel, const void* packet, unsigned length, void* user);
void TMEJni_AudioRTCP(TS_CHANNEL_ID channel, const void* packet, unsigned length, void* user);
void TMEJni_VideoRTP(TS_CHANNEL_ID channel, const void* packet, unsigned length, void* user);
void TMEJni_VideoRTCP(TS_CHANNEL_ID channel, const void* packet, unsigned length, void* user);
void TMEJni_AudioSendUserData(TS_CHANNEL_ID channel, void* data, unsigned length, void* user);
void TMEJni_AudioPlayUserData(TS_CHANNEL_ID channel, void* data, unsigned length, void* user);
void TMEJni_UserEndOfFile(TS_CHANNEL_ID channel, int direction, void* user);
// Group-call callbacks: built like the others, called by no part of the engine.
void TMEJni_GroupAudioRTP(TS_CHANNEL_ID channel, const void* packet, unsigned length, void* user);
void TMEJni_GroupVideoRTP(TS_CHANNEL_ID channel, const void* packet, unsigned length, void* user);
void TMEJni_GroupVideoData(TS_CHANNEL_ID channel, const void* data, unsigned length, void* user);
void TMEJni_GroupAudioVAD(TS_CHANNEL_ID channel, void* user);

#endif
