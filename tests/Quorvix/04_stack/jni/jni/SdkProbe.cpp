// Natives of the Java bridge check: fire the bridge's six callbacks with fixed values from a
// thread of their own (as the engine's threads do) or from the calling Java thread, and read
// the log. The library carries its own copy of the whole SDK, so the natives are found in it.
#include <jni.h>

#include <string>
#include <thread>

#include "QuorvixClientSdkJni.h"
#include "android/log_capture.h"

#define PROBE(ret, name) extern "C" JNIEXPORT ret JNICALL Java_com_tovra_qvtest_SdkProbe_##name

namespace {

JavaVM* Vm(JNIEnv* env) {
  JavaVM* vm = nullptr;
  env->GetJavaVM(&vm);
  return vm;
}

void FireAll() {
  qxqvjni::onRegisterState(3);
  qxqvjni::onRecvMessage("sip:alice@example.com", "hi \xC3\xA9");
  qxqvjni::onCallIncoming("alice", 2, 3);
  qxqvjni::onCallState("sip:alice@example.com", 2, 64, -1);
  const unsigned char bytes[] = {0x00, 0x01, 0x7F, 0x80, 0xFF};
  qxqvjni::onData(2, 1, 5, bytes, sizeof bytes);
  qxqvjni::onSendMessageResult("sip:bob@example.com", "text", -1);
  // Null texts and empty data.
  qxqvjni::onRecvMessage(nullptr, "x");
  qxqvjni::onData(1, 0, 1, nullptr, 0);
  // Malformed UTF-8: a stray byte, an overlong "/", a lone surrogate, a cut sequence; and one
  // character in four bytes and as Java's surrogate pair.
  qxqvjni::onRecvMessage("a\xFF" "b", "\xC0\xAF|\xED\xA0\x80|\xF0\x9F\x98\x80|\xED\xA0\xBD\xED\xB8\x80|\xE2\x82");
}

}  // namespace

// Fires every callback; on a native thread when asked. True when the thread is in the state it
// must be in afterwards: a native thread detached again, the Java thread still attached.
PROBE(jboolean, fireAll)(JNIEnv* env, jclass, jboolean onNativeThread) {
  JavaVM* vm = Vm(env);
  if (!onNativeThread) {
    FireAll();
    JNIEnv* e = nullptr;
    return vm->GetEnv(reinterpret_cast<void**>(&e), JNI_VERSION_1_6) == JNI_OK ? JNI_TRUE : JNI_FALSE;
  }
  jint after = JNI_OK;
  std::thread t([&] {
    FireAll();
    JNIEnv* e = nullptr;
    after = vm->GetEnv(reinterpret_cast<void**>(&e), JNI_VERSION_1_6);
  });
  t.join();
  return after == JNI_EDETACHED ? JNI_TRUE : JNI_FALSE;
}

PROBE(void, fireRegisterState)(JNIEnv*, jclass, jint state) {
  std::thread t([state] { qxqvjni::onRegisterState(state); });
  t.join();
}

// The priority of the last captured line with the tag that contains the text; -1 when none.
PROBE(jint, logPriority)(JNIEnv* env, jclass, jstring tag, jstring text) {
  const char* t = env->GetStringUTFChars(tag, nullptr);
  const char* x = env->GetStringUTFChars(text, nullptr);
  int prio = -1;
  for (const auto& l : qxplatform::LogCaptureLines())
    if ((!*t || l.tag == t) && l.text.find(x) != std::string::npos) prio = l.prio;
  env->ReleaseStringUTFChars(tag, t);
  env->ReleaseStringUTFChars(text, x);
  return prio;
}

PROBE(void, logClear)(JNIEnv*, jclass) { qxplatform::LogCaptureClear(); }
