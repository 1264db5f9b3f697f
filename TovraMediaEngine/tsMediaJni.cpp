#include "tsMediaJni.h"

#include <jni.h>
#include <stdint.h>

#include "QxExport.h"
#include "QxJniText.h"
#include "TMEJavaEnv.h"
#include "TMEJniThread.h"
#include "android/log.h"
#include "tsMediaApi.h"

namespace {

#define JNI_LOGE(...) __android_log_print(ANDROID_LOG_ERROR, TME_JNI_LOG_TAG, __VA_ARGS__)

// The interface result plus one, cut to 8 bits: true exactly for success (0).
jboolean Bool(TS_RESULT r) { return static_cast<jboolean>((r + 1) & 0xFF); }

void* ChannelUser(jint channel) { return reinterpret_cast<void*>(static_cast<intptr_t>(channel)); }

using JText = QxJniText;

// A Java array's elements pinned for a call, released with the given mode (0 copies back).
template <class A, class E>
class JPinned {
 public:
  JPinned(JNIEnv* env, A array, jint mode, E* (JNIEnv::*get)(A, jboolean*), void (JNIEnv::*rel)(A, E*, jint))
      : m_env(env), m_array(array), m_mode(mode), m_rel(rel),
        m_elems(array ? (env->*get)(array, nullptr) : nullptr), m_size(array ? env->GetArrayLength(array) : 0) {}
  ~JPinned() {
    if (m_elems) (m_env->*m_rel)(m_array, m_elems, m_mode);
  }
  JPinned(const JPinned&) = delete;
  JPinned& operator=(const JPinned&) = delete;
  E* get() const { return m_elems; }
  // True when n elements (n >= 0) lie inside the array.
  bool holds(jint n) const { return m_elems && n >= 0 && n <= m_size; }

 private:
  JNIEnv* m_env;
  A m_array;
  jint m_mode;
  void (JNIEnv::*m_rel)(A, E*, jint);
  E* m_elems;
  jsize m_size;
};

struct JBytes : JPinned<jbyteArray, jbyte> {
  JBytes(JNIEnv* env, jbyteArray a, jint mode)
      : JPinned(env, a, mode, &JNIEnv::GetByteArrayElements, &JNIEnv::ReleaseByteArrayElements) {}
};
struct JInts : JPinned<jintArray, jint> {
  JInts(JNIEnv* env, jintArray a, jint mode)
      : JPinned(env, a, mode, &JNIEnv::GetIntArrayElements, &JNIEnv::ReleaseIntArrayElements) {}
};

// Calls a static void method of the engine's class from whatever thread the engine runs the
// callback on; bytes (when given) go to Java as a new array of length n.
void CallJava(const char* method, const char* signature, jint channel, const void* bytes, unsigned n, jint key,
              bool withBytes) {
  if (!gJavaVM) {
    JNI_LOGE("JVM is NULL");
    return;
  }
  TMEJniAttach attach(TME_JNI_LOG_TAG);
  JNIEnv* env = attach.env();
  if (!env) return;
  jclass cls = g_TovraMediaEngine_jni;
  jmethodID mid = cls ? env->GetStaticMethodID(cls, method, signature) : nullptr;
  if (TMEClearJavaException(env) || !mid) {
    JNI_LOGE("%s : Can't find method ID", method);
    return;
  }
  if (!withBytes) {
    env->CallStaticVoidMethod(cls, mid, channel, key);
    TMEClearJavaException(env);
    return;
  }
  const jsize len = static_cast<jsize>(n);
  jbyteArray array = env->NewByteArray(len);
  if (!array) {
    TMEClearJavaException(env);
    return;
  }
  env->SetByteArrayRegion(array, 0, len, static_cast<const jbyte*>(bytes));
  env->CallStaticVoidMethod(cls, mid, channel, array, static_cast<jint>(len));
  TMEClearJavaException(env);
  env->DeleteLocalRef(array);
}

void CallWithBytes(const char* method, TS_CHANNEL_ID channel, const void* bytes, unsigned n) {
  CallJava(method, "(I[BI)V", channel, bytes, n, 0, true);
}

}  // namespace

void TMEJni_DTMFDetected(TS_CHANNEL_ID channel, TS_MEDIA_DTMF_KEY key, void*) {
  CallJava("cbonReceiveDTMF", "(II)V", channel, nullptr, 0, key, false);
}
void TMEJni_AudioRTP(TS_CHANNEL_ID channel, const void* packet, unsigned length, void*) {
  CallWithBytes("cbonAudioRTPExtTransportCallback", channel, packet, length);
}
void TMEJni_AudioRTCP(TS_CHANNEL_ID channel, const void* packet, unsigned length, void*) {
  CallWithBytes("cbonAudioRTCPExtTransportCallback", channel, packet, length);
}
void TMEJni_VideoRTP(TS_CHANNEL_ID channel, const void* packet, unsigned length, void*) {
  CallWithBytes("cbonVideoRTPExtTransportCallback", channel, packet, length);
}
void TMEJni_VideoRTCP(TS_CHANNEL_ID channel, const void* packet, unsigned length, void*) {
  CallWithBytes("cbonVideoRTCPExtTransportCallback", channel, packet, length);
}
void TMEJni_AudioSendUserData(TS_CHANNEL_ID channel, void* data, unsigned length, void*) {
  CallWithBytes("cbonAudioSendUserDataCallback", channel, data, length);
}
void TMEJni_AudioPlayUserData(TS_CHANNEL_ID channel, void* data, unsigned length, void*) {
  CallWithBytes("cbonAudioPlayUserDataCallback", channel, data, length);
}
void TMEJni_UserEndOfFile(TS_CHANNEL_ID channel, int direction, void*) {
  CallJava(direction ? "cbonPlayUserEndoffile" : "cbonSendUserEndoffile", "(I)V", channel, nullptr, 0, 0, false);
}
void TMEJni_GroupAudioRTP(TS_CHANNEL_ID channel, const void* packet, unsigned length, void*) {
  CallWithBytes("cbonGroupAudioRTPExtTransportCallback", channel, packet, length);
}
void TMEJni_GroupVideoRTP(TS_CHANNEL_ID channel, const void* packet, unsigned length, void*) {
  CallWithBytes("cbonGroupVideoRTPExtTransportCallback", channel, packet, length);
}
void TMEJni_GroupVideoData(TS_CHANNEL_ID channel, const void* data, unsigned length, void*) {
  CallWithBytes("cbonGroupVideoDataCallback", channel, data, length);
}
void TMEJni_GroupAudioVAD(TS_CHANNEL_ID channel, void*) {
  CallJava("cbonGroupAudioVADCallback", "(I)V", channel, nullptr, 0, 0, false);
}

#define TME_NATIVE(ret, name) QX_C_API ret JNICALL Java_com_tovra_tme_TovraMediaEngine_##name

// ---- Settings ----

TME_NATIVE(void, nMediaSetLog)(JNIEnv* env, jclass, jint level, jstring path) {
  JText p(env, path);
  tsMediaSetLog(level, p.get());
}

TME_NATIVE(jboolean, nMediaCompressLog)(JNIEnv* env, jclass, jstring source, jstring target) {
  JText s(env, source), t(env, target);
  return Bool(tsMediaCompressLog(s.get(), t.get()));
}

TME_NATIVE(jboolean, nMediaSetProperty)(JNIEnv*, jclass, jint key, jlong value) {
  return Bool(tsMediaSetProperty(static_cast<unsigned>(key), static_cast<long>(static_cast<int32_t>(value))));
}

TME_NATIVE(jlong, nMediaGetProperty)(JNIEnv*, jclass, jint key) {
  return static_cast<jlong>(static_cast<int32_t>(tsMediaGetProperty(static_cast<unsigned>(key))));
}

TME_NATIVE(jboolean, nMediaSetAudioPath)(JNIEnv*, jclass, jint path) { return Bool(tsMediaSetAudioPath(path)); }

TME_NATIVE(jboolean, nMediaTuneAudio)(JNIEnv* env, jclass, jint key, jint path, jintArray values, jint count) {
  JInts v(env, values, JNI_ABORT);
  // The count Java gives must lie inside the array it gives.
  if (!v.holds(count)) {
    JNI_LOGE("nMediaTuneAudio count %d beyond the values", static_cast<int>(count));
    return JNI_FALSE;
  }
  return Bool(tsMediaTuneAudio(static_cast<unsigned>(key), path, reinterpret_cast<const int*>(v.get()),
                               static_cast<unsigned>(count)));
}

// ---- Engine ----

TME_NATIVE(jboolean, nMediaCreateEngine)(JNIEnv*, jclass) { return Bool(tsMediaCreateEngine(nullptr)); }
TME_NATIVE(jboolean, nMediaDestroyEngine)(JNIEnv*, jclass) { return Bool(tsMediaDestroyEngine()); }

// ---- Listeners ----

TME_NATIVE(jint, nMediaSetDTMFListener)(JNIEnv*, jclass, jint channel) {
  return tsMediaSetAudioDTMFDetectCallback(channel, TMEJni_DTMFDetected, ChannelUser(channel));
}

TME_NATIVE(jint, nMediaSetAudioExtTransportListener)(JNIEnv*, jclass, jint channel) {
  return tsMediaSetAudioExtTransportCallback(channel, TMEJni_AudioRTP, ChannelUser(channel), TMEJni_AudioRTCP,
                                             ChannelUser(channel));
}

TME_NATIVE(jint, nMediaSetVideoExtTransportListener)(JNIEnv*, jclass, jint channel) {
  return tsMediaSetVideoExtTransportCallback(channel, TMEJni_VideoRTP, ChannelUser(channel), TMEJni_VideoRTCP,
                                             ChannelUser(channel));
}

TME_NATIVE(jint, nMediaStartAudioSendUserCallback)(JNIEnv*, jclass, jint channel) {
  return tsMediaStartAudioSendUserCallback(channel, TMEJni_AudioSendUserData, ChannelUser(channel));
}
TME_NATIVE(jint, nMediaStartAudioPlayUserCallback)(JNIEnv*, jclass, jint channel) {
  return tsMediaStartAudioPlayUserCallback(channel, TMEJni_AudioPlayUserData, ChannelUser(channel));
}
TME_NATIVE(jint, nMediaStopAudioSendUserCallback)(JNIEnv*, jclass, jint channel) {
  return tsMediaStopAudioSendUserCallback(channel);
}
TME_NATIVE(jint, nMediaStopAudioPlayUserCallback)(JNIEnv*, jclass, jint channel) {
  return tsMediaStopAudioPlayUserCallback(channel);
}

TME_NATIVE(jboolean, nMediaStartAudioSendUserFile)(JNIEnv* env, jclass, jint channel, jstring path, jint format,
                                                   jboolean loop) {
  JText p(env, path);
  return Bool(tsMediaStartAudioSendUserFile(channel, p.get(), format, loop ? 1 : 0, TMEJni_UserEndOfFile,
                                            ChannelUser(channel)));
}
TME_NATIVE(jboolean, nMediaStartAudioPlayUserFile)(JNIEnv* env, jclass, jint channel, jstring path, jint format,
                                                   jboolean loop) {
  JText p(env, path);
  return Bool(tsMediaStartAudioPlayUserFile(channel, p.get(), format, loop ? 1 : 0, TMEJni_UserEndOfFile,
                                            ChannelUser(channel)));
}
TME_NATIVE(jboolean, nMediaStopAudioSendUserFile)(JNIEnv*, jclass, jint channel) {
  return Bool(tsMediaStopAudioSendUserFile(channel));
}
TME_NATIVE(jboolean, nMediaStopAudioPlayUserFile)(JNIEnv*, jclass, jint channel) {
  return Bool(tsMediaStopAudioPlayUserFile(channel));
}

// ---- Channels ----

TME_NATIVE(jint, nMediaCreateAudio)(JNIEnv*, jclass) { return tsMediaCreateAudio(); }
TME_NATIVE(jint, nMediaCreateVideo)(JNIEnv*, jclass) { return tsMediaCreateVideo(); }
TME_NATIVE(jboolean, nMediaDestroyAudio)(JNIEnv*, jclass, jint channel) { return Bool(tsMediaDestroyAudio(channel)); }
TME_NATIVE(jboolean, nMediaDestroyVideo)(JNIEnv*, jclass, jint channel) { return Bool(tsMediaDestroyVideo(channel)); }

TME_NATIVE(void, nMediaSetAudioNegoInfo)(JNIEnv* env, jclass, jint channel, jint codec, jint payloadType, jint ptime,
                                         jint dtmfPayloadType, jint ipVersion, jstring local, jstring remote,
                                         jint localPort, jint remotePort, jboolean send, jboolean receive) {
  JText l(env, local), r(env, remote);
  tsMediaSetAudioNegoInfo(channel, codec, static_cast<unsigned short>(payloadType), static_cast<unsigned>(ptime),
                          static_cast<unsigned>(dtmfPayloadType), ipVersion, l.get(), r.get(),
                          static_cast<unsigned short>(localPort), static_cast<unsigned short>(remotePort), send,
                          receive);
}

TME_NATIVE(void, nMediaSetVideoNegoInfo)(JNIEnv* env, jclass, jint channel, jint codec, jint payloadType, jint width,
                                         jint height, jint frameRate, jint bitRate, jint ipVersion, jstring local,
                                         jstring remote, jint localPort, jint remotePort, jboolean send,
                                         jboolean receive) {
  JText l(env, local), r(env, remote);
  tsMediaSetVideoNegoInfo(channel, codec, static_cast<unsigned short>(payloadType), static_cast<unsigned>(width),
                          static_cast<unsigned>(height), static_cast<unsigned>(frameRate),
                          static_cast<unsigned>(bitRate), ipVersion, l.get(), r.get(),
                          static_cast<unsigned short>(localPort), static_cast<unsigned short>(remotePort), send,
                          receive);
}

TME_NATIVE(jboolean, nMediaSetVideoParameterSets)(JNIEnv* env, jclass, jint channel, jstring sprop) {
  JText s(env, sprop);
  return Bool(tsMediaSetVideoParameterSets(channel, s.get()));
}

TME_NATIVE(jboolean, nMediaSetAudioSecurity)(JNIEnv* env, jclass, jint channel, jint algorithm, jboolean sentRtcp,
                                             jboolean receivedRtcp, jstring sendKey, jstring receiveKey) {
  JText s(env, sendKey), r(env, receiveKey);
  return Bool(tsMediaSetAudioSecurity(channel, algorithm, sentRtcp, receivedRtcp, s.get(), r.get()));
}

TME_NATIVE(jboolean, nMediaSetVideoSecurity)(JNIEnv* env, jclass, jint channel, jint algorithm, jboolean sentRtcp,
                                             jboolean receivedRtcp, jstring sendKey, jstring receiveKey) {
  JText s(env, sendKey), r(env, receiveKey);
  return Bool(tsMediaSetVideoSecurity(channel, algorithm, sentRtcp, receivedRtcp, s.get(), r.get()));
}

#define TME_CHANNEL_NATIVE(name, call) \
  TME_NATIVE(jboolean, name)(JNIEnv*, jclass, jint channel) { return Bool(call(channel)); }

TME_CHANNEL_NATIVE(nMediaStartAudio, tsMediaStartAudio)
TME_CHANNEL_NATIVE(nMediaStartAudioTx, tsMediaStartAudioTx)
TME_CHANNEL_NATIVE(nMediaStartAudioRx, tsMediaStartAudioRx)
TME_CHANNEL_NATIVE(nMediaStopAudio, tsMediaStopAudio)
TME_CHANNEL_NATIVE(nMediaStopAudioTx, tsMediaStopAudioTx)
TME_CHANNEL_NATIVE(nMediaStopAudioRx, tsMediaStopAudioRx)
TME_CHANNEL_NATIVE(nMediaPauseAudioTx, tsMediaPauseAudioTx)
TME_CHANNEL_NATIVE(nMediaPauseAudioRx, tsMediaPauseAudioRx)
TME_CHANNEL_NATIVE(nMediaResumeAudioTx, tsMediaResumeAudioTx)
TME_CHANNEL_NATIVE(nMediaResumeAudioRx, tsMediaResumeAudioRx)
TME_CHANNEL_NATIVE(nMediaStartVideo, tsMediaStartVideo)
TME_CHANNEL_NATIVE(nMediaStartVideoTx, tsMediaStartVideoTx)
TME_CHANNEL_NATIVE(nMediaStartVideoRx, tsMediaStartVideoRx)
TME_CHANNEL_NATIVE(nMediaStopVideo, tsMediaStopVideo)
TME_CHANNEL_NATIVE(nMediaStopVideoTx, tsMediaStopVideoTx)
TME_CHANNEL_NATIVE(nMediaStopVideoRx, tsMediaStopVideoRx)
TME_CHANNEL_NATIVE(nMediaPauseVideoTx, tsMediaPauseVideoTx)
TME_CHANNEL_NATIVE(nMediaPauseVideoRx, tsMediaPauseVideoRx)
TME_CHANNEL_NATIVE(nMediaResumeVideoTx, tsMediaResumeVideoTx)
TME_CHANNEL_NATIVE(nMediaResumeVideoRx, tsMediaResumeVideoRx)
TME_CHANNEL_NATIVE(nMediastopAudioRecord, tsMediaStopAudioRecord)

TME_NATIVE(jboolean, nMediaDumpAudio)(JNIEnv* env, jclass, jint channel, jstring path) {
  JText p(env, path);
  return Bool(tsMediaDumpAudio(channel, p.get()));
}

TME_NATIVE(jboolean, nMediastartAudioRecord)(JNIEnv* env, jclass, jint channel, jstring path, jint format) {
  JText p(env, path);
  return Bool(tsMediaStartAudioRecord(channel, p.get(), format));
}

TME_NATIVE(jboolean, nMediaSendDTMF)(JNIEnv*, jclass, jint channel, jint key) {
  return Bool(tsMediaSendDTMF(channel, key));
}

TME_NATIVE(jboolean, nMediaSetVADMode)(JNIEnv*, jclass, jint channel, jint type, jint hangOver) {
  return Bool(tsMediaSetVADMode(channel, static_cast<unsigned short>(type), static_cast<unsigned>(hangOver)));
}

TME_NATIVE(jboolean, nMediaSetMute)(JNIEnv*, jclass, jint channel, jint mute) {
  return Bool(tsMediaSetMute(channel, mute));
}

namespace {

// The packet stays the caller's, unchanged (released without copying back); a length past its
// array is refused.
void PutData(JNIEnv* env, jint channel, jint isRtcp, jbyteArray packet, jint length, bool video) {
  JBytes p(env, packet, JNI_ABORT);
  if (!p.holds(length)) {
    if (packet) JNI_LOGE("put length %d beyond the packet", static_cast<int>(length));
    return;
  }
  if (video) {
    tsMediaPutVideoData(channel, isRtcp, p.get(), static_cast<unsigned>(length));
  } else {
    tsMediaPutAudioData(channel, isRtcp, p.get(), static_cast<unsigned>(length));
  }
}

// The option value stays the caller's; a length past its array is refused.
TS_RESULT SocketOption(JNIEnv* env, jint channel, jint protocol, jint option, jbyteArray value, jint length,
                       bool video) {
  JBytes v(env, value, JNI_ABORT);
  if (!v.holds(length)) {
    JNI_LOGE("socket option length %d beyond the value", static_cast<int>(length));
    return -1;
  }
  return video ? tsMediaSetVideoSocketOption(channel, protocol, option, v.get(), static_cast<unsigned>(length))
               : tsMediaSetAudioSocketOption(channel, protocol, option, v.get(), static_cast<unsigned>(length));
}

}  // namespace

TME_NATIVE(jboolean, nMediaPutAudioData)(JNIEnv* env, jclass, jint channel, jint isRtcp, jbyteArray packet,
                                         jint length) {
  PutData(env, channel, isRtcp, packet, length, false);
  return JNI_TRUE;
}

TME_NATIVE(jboolean, nMediaPutVideoData)(JNIEnv* env, jclass, jint channel, jint isRtcp, jbyteArray packet,
                                         jint length) {
  PutData(env, channel, isRtcp, packet, length, true);
  return JNI_TRUE;
}

TME_NATIVE(jint, nMediaGetAudioRTCPStatistics)(JNIEnv*, jclass, jint channel, jint selector) {
  return static_cast<jint>(tsMediaGetAudioRTCPStatistics(channel, selector));
}
TME_NATIVE(jint, nMediaGetVideoRTCPStatistics)(JNIEnv*, jclass, jint channel, jint selector) {
  return static_cast<jint>(tsMediaGetVideoRTCPStatistics(channel, selector));
}

TME_NATIVE(jboolean, nMediaSetAudioKeepAlive)(JNIEnv*, jclass, jint channel, jint enable, jint interval) {
  return Bool(tsMediaSetAudioKeepAlive(channel, enable, static_cast<unsigned>(interval)));
}
TME_NATIVE(jboolean, nMediaSetVideoKeepAlive)(JNIEnv*, jclass, jint channel, jint enable, jint interval) {
  return Bool(tsMediaSetVideoKeepAlive(channel, enable, static_cast<unsigned>(interval)));
}

TME_NATIVE(jboolean, nMediaSetAudioRTCPSend)(JNIEnv*, jclass, jint channel, jint on) {
  return Bool(tsMediaSetAudioRTCPSend(channel, on));
}
TME_NATIVE(jboolean, nMediaSetVideoRTCPSend)(JNIEnv*, jclass, jint channel, jint on) {
  return Bool(tsMediaSetVideoRTCPSend(channel, on));
}

TME_NATIVE(jboolean, nMediaSetAudioSocketOption)(JNIEnv* env, jclass, jint channel, jint protocol, jint option,
                                                 jbyteArray value, jint length) {
  return Bool(SocketOption(env, channel, protocol, option, value, length, false));
}
TME_NATIVE(jboolean, nMediaSetVideoSocketOption)(JNIEnv* env, jclass, jint channel, jint protocol, jint option,
                                                 jbyteArray value, jint length) {
  return Bool(SocketOption(env, channel, protocol, option, value, length, true));
}

TME_NATIVE(jboolean, nMediaSetAudioProperty)(JNIEnv*, jclass, jint channel, jint key, jint value) {
  // These two take a function address: one never comes from Java, where it would be any int.
  if (key == TS_MEDIA_AUDIO_PROPERTY_TX_DATA_CB || key == TS_MEDIA_AUDIO_PROPERTY_RX_DATA_CB) {
    JNI_LOGE("audio property %d takes a native function, refused from Java", static_cast<int>(key));
    return JNI_FALSE;
  }
  return Bool(tsMediaSetAudioProperty(channel, key, value));
}
TME_NATIVE(jboolean, nMediaSetVideoProperty)(JNIEnv*, jclass, jint channel, jint key, jint value) {
  return Bool(tsMediaSetVideoProperty(channel, key, value));
}

TME_NATIVE(jlong, nMediaGetAudioProperty)(JNIEnv*, jclass, jint channel, jlong key) {
  return static_cast<jlong>(
      static_cast<int32_t>(tsMediaGetAudioProperty(channel, static_cast<TS_MEDIA_AUDIO_PROPERTY>(key))));
}
TME_NATIVE(jlong, nMediaGetVideoProperty)(JNIEnv*, jclass, jint channel, jint key) {
  return static_cast<jlong>(static_cast<int32_t>(tsMediaGetVideoProperty(channel, key)));
}

TME_NATIVE(jint, nMediaGetAudioChannelState)(JNIEnv*, jclass, jint channel) {
  return tsMediaGetAudioChannelState(channel);
}
TME_NATIVE(jint, nMediaGetVideoChannelState)(JNIEnv*, jclass, jint channel) {
  return tsMediaGetVideoChannelState(channel);
}

// ---- Codecs and devices ----

TME_NATIVE(jint, nMediaGetAudioCodecCnt)(JNIEnv*, jclass) { return static_cast<jint>(tsMediaGetAudioCodecCnt()); }
TME_NATIVE(jint, nGetVideoCodecCount)(JNIEnv*, jclass) { return static_cast<jint>(tsMediaGetVideoCodecCnt()); }

TME_NATIVE(jstring, nMediaGetAudioCodecName)(JNIEnv* env, jclass, jint index) {
  const char* name = tsMediaGetAudioCodecName(static_cast<unsigned>(index));
  return name ? env->NewStringUTF(name) : nullptr;
}
TME_NATIVE(jstring, nGetVideoCodecName)(JNIEnv* env, jclass, jint index) {
  const char* name = tsMediaGetVideoCodecName(static_cast<unsigned>(index));
  return name ? env->NewStringUTF(name) : nullptr;
}

TME_NATIVE(jboolean, nMediaSetCamera)(JNIEnv*, jclass, jint camera) {
  return Bool(tsMediaSetCamera(static_cast<unsigned>(camera)));
}
TME_NATIVE(jint, nMediaGetCamera)(JNIEnv*, jclass) { return tsMediaGetCamera(); }
TME_NATIVE(jint, nMediaGetCameraCnt)(JNIEnv*, jclass) { return static_cast<jint>(tsMediaGetCameraCnt()); }

// The display positions are not passed on.
TME_NATIVE(jboolean, nMediaSetLocalDisplayPosition)(JNIEnv*, jclass, jint, jint, jint, jint, jint) {
  return JNI_FALSE;
}
TME_NATIVE(jboolean, nMediaSetRemoteDisplayPosition)(JNIEnv*, jclass, jint, jint, jint, jint, jint) {
  return JNI_FALSE;
}
