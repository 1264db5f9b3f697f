// Natives of the Java engine check: play the audio hardware of the OpenSL ES stand-in from a
// thread of their own (as the platform's audio threads would), and read the engine's log. The
// library carries its own copy of the whole engine, so the engine's natives are found in it.
#include <jni.h>
#include <math.h>
#include <stdint.h>

#include <chrono>
#include <thread>
#include <vector>

#include "SLES/sles_test.h"
#include "ZTLogger.h"
#include "android/log_capture.h"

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
