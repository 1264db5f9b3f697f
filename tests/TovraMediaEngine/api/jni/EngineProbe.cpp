// Natives of the Java engine check: play the audio hardware of the OpenSL ES stand-in from a
// thread of their own (as the platform's audio threads would), read the engine's log, and
// protect an RTP packet with SRTP as a peer would. The
// library carries its own copy of the whole engine, so the engine's natives are found in it.
#include <jni.h>
#include <math.h>
#include <srtp2/srtp.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <thread>
#include <vector>

#include "SLES/sles_test.h"
#include "ZTLogger.h"
#include "android/log_capture.h"

// The Java check plays the hardware itself, from its first call.
static const bool g_byHand = (qxplatform::SlesDriveByHand(true), true);

#define PROBE(ret, name) extern "C" JNIEXPORT ret JNICALL Java_com_tovra_tmetest_EngineProbe_##name

// n microphone frames of a 1-kHz tone (20 ms at 8 kHz); the frames the recorder took.
PROBE(jint, micFrames)(JNIEnv*, jclass, jint n) {
  int taken = 0;
  std::thread t([&] {
    for (int f = 0; f < n; ++f) {
      int16_t s[160];
      for (int i = 0; i < 160; ++i) s[i] = static_cast<int16_t>(lrint(8000.0 * sin(2.0 * M_PI * 1000.0 * (f * 160 + i) / 8000.0)));
      if (qxplatform::SlesRecorderFill(s, sizeof s) == static_cast<int>(sizeof s)) ++taken;
    }
  });
  t.join();
  return taken;
}

// n speaker buffers finished; the buffers that were queued.
PROBE(jint, speakerFinish)(JNIEnv*, jclass, jint n) {
  int done = 0;
  std::thread t([&] {
    std::vector<uint8_t> buf(3840);
    for (int f = 0; f < n; ++f) {
      if (qxplatform::SlesPlayerFinish(buf.data(), static_cast<uint32_t>(buf.size())) > 0) ++done;
    }
  });
  t.join();
  return done;
}

// Keeps finishing speaker buffers on a thread while a channel stops (its speaker waits for one).
PROBE(jboolean, stopWithPlayer)(JNIEnv* env, jclass cls, jint channel) {
  jmethodID stop = env->GetStaticMethodID(env->FindClass("com/tovra/tme/TovraMediaEngine"), "nMediaStopAudio", "(I)Z");
  bool done = false;
  std::thread player([&done] {
    while (!__atomic_load_n(&done, __ATOMIC_ACQUIRE)) {
      qxplatform::SlesPlayerFinish(nullptr, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const jboolean r = env->CallStaticBooleanMethod(env->FindClass("com/tovra/tme/TovraMediaEngine"), stop, channel);
  __atomic_store_n(&done, true, __ATOMIC_RELEASE);
  player.join();
  (void)cls;
  return r;
}

PROBE(jboolean, logContains)(JNIEnv* env, jclass, jstring text) {
  const char* t = env->GetStringUTFChars(text, nullptr);
  const bool found = qxplatform::LogCaptureContains("", t);
  env->ReleaseStringUTFChars(text, t);
  return found ? JNI_TRUE : JNI_FALSE;
}

PROBE(void, logOn)(JNIEnv*, jclass) {
  ZTLogger::getSingleton().setLevel(ZT_LOG_VBS);
  ZTLogger::getSingleton().start();
}

// The packet protected with SRTP (AES_CM_128_HMAC_SHA1_80, RFC 3711) under a master key and salt
// of 60 hexadecimal digits; null on failure. Called after a channel was keyed.
PROBE(jbyteArray, protect)(JNIEnv* env, jclass, jstring keyHex, jbyteArray packet) {
  unsigned char key[30];
  const char* hex = env->GetStringUTFChars(keyHex, nullptr);
  bool ok = hex && strlen(hex) == 60;
  for (int i = 0; ok && i < 30; ++i) {
    unsigned v = 0;
    ok = sscanf(hex + 2 * i, "%2x", &v) == 1;
    key[i] = static_cast<unsigned char>(v);
  }
  if (hex) env->ReleaseStringUTFChars(keyHex, hex);
  srtp_policy_t policy;
  memset(&policy, 0, sizeof policy);
  srtp_crypto_policy_set_rtp_default(&policy.rtp);
  srtp_crypto_policy_set_rtcp_default(&policy.rtcp);
  policy.ssrc.type = ssrc_any_outbound;
  policy.key = key;
  srtp_t ctx = nullptr;
  // libsrtp was initialised by the engine when the channel was keyed (a second srtp_init fails).
  if (!ok || srtp_create(&ctx, &policy) != srtp_err_status_ok) return nullptr;
  const jsize n = env->GetArrayLength(packet);
  std::vector<jbyte> buf(static_cast<size_t>(n) + SRTP_MAX_TRAILER_LEN);
  env->GetByteArrayRegion(packet, 0, n, buf.data());
  int len = static_cast<int>(n);
  ok = srtp_protect(ctx, buf.data(), &len) == srtp_err_status_ok;
  srtp_dealloc(ctx);
  if (!ok) return nullptr;
  jbyteArray out = env->NewByteArray(len);
  env->SetByteArrayRegion(out, 0, len, buf.data());
  return out;
}
