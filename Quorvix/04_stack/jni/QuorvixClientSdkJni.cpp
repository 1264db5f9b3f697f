#include "QuorvixClientSdkJni.h"

#include <string.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "QxExport.h"
#include "QxJniText.h"
#include "android/log.h"
#include "qxQuorvixApi.h"

#define QV_JNI_LOG(...) __android_log_print(ANDROID_LOG_DEBUG, QX_QV_JNI_LOG_TAG, __VA_ARGS__)
#define QV_NATIVE(ret, name) QX_C_API ret JNICALL Java_com_tovra_quorvix_QuorvixClientSdk_##name

namespace {

std::atomic<JavaVM*> g_vm{nullptr};
// Global reference, kept for the life of the process.
std::atomic<jclass> g_class{nullptr};

jboolean Success(qx_return r) { return r == 0 ? JNI_TRUE : JNI_FALSE; }

using JText = QxJniText;

bool ClearException(JNIEnv* env) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionDescribe();
  env->ExceptionClear();
  return true;
}

// One callback's visit to Java: the thread's environment (attached for the visit when it was
// not), the static method, and the detach at the end.
class JavaVisit {
 public:
  JavaVisit(const char* method, const char* signature) {
    m_attached = qxqvjni::getEnv(&m_env) == 1;
    m_class = g_class.load();
    if (!m_env || !m_class) return;
    m_method = m_env->GetStaticMethodID(m_class, method, signature);
    if (ClearException(m_env) || !m_method) {
      QV_JNI_LOG("%s%s : Can't find method ID", method, signature);
      m_method = nullptr;
    }
  }
  ~JavaVisit() {
    if (m_env) ClearException(m_env);
    if (m_attached) {
      JavaVM* vm = g_vm.load();
      if (vm) vm->DetachCurrentThread();
    }
  }
  JavaVisit(const JavaVisit&) = delete;
  JavaVisit& operator=(const JavaVisit&) = delete;

  bool ready() const { return m_method != nullptr; }
  JNIEnv* env() const { return m_env; }
  template <class... A>
  void call(A... args) {
    m_env->CallStaticVoidMethod(m_class, m_method, args...);
    ClearException(m_env);
  }

 private:
  JNIEnv* m_env = nullptr;
  jclass m_class = nullptr;
  jmethodID m_method = nullptr;
  bool m_attached = false;
};

// Local references made for one call into Java.
class LocalRefs {
 public:
  explicit LocalRefs(JNIEnv* env) : m_env(env) {}
  ~LocalRefs() {
    for (jobject o : m_refs)
      if (o) m_env->DeleteLocalRef(o);
  }
  LocalRefs(const LocalRefs&) = delete;
  LocalRefs& operator=(const LocalRefs&) = delete;
  jstring text(const char* s) {
    jstring j = qxqvjni::newJavaString(m_env, s);
    m_refs.push_back(j);
    return j;
  }
  jbyteArray bytes(const void* data, jsize n) {
    jbyteArray a = m_env->NewByteArray(n);
    if (a && n > 0) m_env->SetByteArrayRegion(a, 0, n, static_cast<const jbyte*>(data));
    m_refs.push_back(a);
    return a;
  }

 private:
  JNIEnv* m_env;
  std::vector<jobject> m_refs;
};

// The next code point of a UTF-8 text (RFC 3629), advancing *p; -1 (one byte consumed) when
// the bytes there are not a well-formed sequence. Encoded surrogates are returned as they are:
// Java's own modified UTF-8 writes a supplementary character as a pair of them.
long NextCodePoint(const unsigned char** p, const unsigned char* end) {
  const unsigned char* s = *p;
  const unsigned char lead = *s++;
  *p = s;
  if (lead < 0x80) return lead;
  int more;
  long cp, least;
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1, cp = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2, cp = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3, cp = lead & 0x07, least = 0x10000;
  } else {
    return -1;
  }
  if (end - s < more) return -1;
  for (int i = 0; i < more; ++i) {
    if ((s[i] & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (s[i] & 0x3F);
  }
  if (cp < least || cp > 0x10FFFF) return -1;
  *p = s + more;
  return cp;
}

bool IsHighSurrogate(long cp) { return cp >= 0xD800 && cp <= 0xDBFF; }
bool IsLowSurrogate(long cp) { return cp >= 0xDC00 && cp <= 0xDFFF; }

// The callback installed by nRegister; on the first registration the call and message
// callbacks follow it.
void RegisterStateCB(int state) { qxqvjni::onRegisterState(state); }

}  // namespace

namespace qxqvjni {

int getEnv(JNIEnv** env) {
  *env = nullptr;
  JavaVM* vm = g_vm.load();
  if (!vm) return 0;
  const jint res = vm->GetEnv(reinterpret_cast<void**>(env), JNI_VERSION_1_6);
  if (res == JNI_OK) return 0;
  *env = nullptr;
  if (res == JNI_EDETACHED) {
    if (vm->AttachCurrentThread(reinterpret_cast<void**>(env), nullptr) == JNI_OK && *env) return 1;
    *env = nullptr;
    QV_JNI_LOG("Failed to AttachCurrentThread()");
    return 0;
  }
  QV_JNI_LOG("Failed to GetEnv() res=%d", res);
  return 0;
}

jstring newJavaString(JNIEnv* env, const char* text) {
  if (!text) text = "";
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = p + strlen(text);
  std::vector<jchar> units;
  units.reserve(end - p);
  while (p < end) {
    long cp = NextCodePoint(&p, end);
    if (IsHighSurrogate(cp)) {
      // Only a high surrogate followed by a low one stands for a character.
      const unsigned char* q = p;
      const long low = q < end ? NextCodePoint(&q, end) : -1;
      if (IsLowSurrogate(low)) {
        units.push_back(static_cast<jchar>(cp));
        units.push_back(static_cast<jchar>(low));
        p = q;
        continue;
      }
      cp = -1;
    } else if (IsLowSurrogate(cp)) {
      cp = -1;
    }
    if (cp < 0) cp = 0xFFFD;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      units.push_back(static_cast<jchar>(0xD800 + (cp >> 10)));
      units.push_back(static_cast<jchar>(0xDC00 + (cp & 0x3FF)));
    } else {
      units.push_back(static_cast<jchar>(cp));
    }
  }
  return env->NewString(units.data(), static_cast<jsize>(units.size()));
}

void onRegisterState(int state) {
  JavaVisit v("cbOnRegisterState", "(I)V");
  if (!v.env()) return;
  if (v.ready()) v.call(static_cast<jint>(state));
  if (state == 0) {
    qxQuorvixSetCallStateCB(onCallState);
    qxQuorvixSetIncomingCallCB(onCallIncoming);
    qxQuorvixSetRecvMessageCB(onRecvMessage);
  }
}

void onRecvMessage(const char* from, const char* text) {
  JavaVisit v("cbOnRecvMessage", "(Ljava/lang/String;Ljava/lang/String;)V");
  if (!v.ready()) return;
  LocalRefs refs(v.env());
  v.call(refs.text(from), refs.text(text));
}

void onCallIncoming(const char* remoteId, int callId, int callType) {
  JavaVisit v("cbOnCallIncoming", "(Ljava/lang/String;II)V");
  if (!v.ready()) return;
  LocalRefs refs(v.env());
  v.call(refs.text(remoteId), static_cast<jint>(callId), static_cast<jint>(callType));
}

void onCallState(const char* remoteUri, int callId, int state, int errorCode) {
  JavaVisit v("cbOnCallState", "(Ljava/lang/String;III)V");
  if (!v.ready()) return;
  LocalRefs refs(v.env());
  v.call(refs.text(remoteUri), static_cast<jint>(callId), static_cast<jint>(state), static_cast<jint>(errorCode));
}

void onData(int callId, int direction, int channel, const void* data, unsigned int length) {
  // A Java array holds at most 2^31 - 1 bytes.
  if (length > 0x7FFFFFFFu || (!data && length > 0)) {
    QV_JNI_LOG("cbOnData: bad data (length %u)", length);
    return;
  }
  JavaVisit v("cbOnData", "(III[BI)V");
  if (!v.ready()) return;
  LocalRefs refs(v.env());
  const jsize n = static_cast<jsize>(length);
  v.call(static_cast<jint>(callId), static_cast<jint>(direction), static_cast<jint>(channel), refs.bytes(data, n),
         static_cast<jint>(n));
}

void onSendMessageResult(const char* to, const char* text, int result) {
  JavaVisit v("cbOnSendMessageResult", "(Ljava/lang/String;Ljava/lang/String;I)V");
  if (!v.ready()) return;
  LocalRefs refs(v.env());
  v.call(refs.text(to), refs.text(text), static_cast<jint>(result));
}

}  // namespace qxqvjni

QX_C_API jint JNI_OnLoad(JavaVM* vm, void* reserved) {
  JNIEnv* env = nullptr;
  if (!vm || vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4) != JNI_OK || !env) return -1;
  g_vm.store(vm);
  jclass cls = env->FindClass(QX_QV_JAVA_CLASS);
  if (ClearException(env) || !cls) {
    // The natives still work; only the callbacks to Java are lost.
    QV_JNI_LOG("class %s not found; no Java callbacks", QX_QV_JAVA_CLASS);
    return JNI_VERSION_1_4;
  }
  jclass old = g_class.exchange(static_cast<jclass>(env->NewGlobalRef(cls)));
  if (old) env->DeleteGlobalRef(old);
  env->DeleteLocalRef(cls);
  return JNI_VERSION_1_4;
}

QX_C_API void JNI_OnUnload(JavaVM* vm, void* reserved) { g_vm.store(nullptr); }

QV_NATIVE(jboolean, nSetLogger)(JNIEnv* env, jclass, jint level, jstring logFile) {
  JText file(env, logFile, "");
  return Success(qxQuorvixSetLogger(level, file.get()));
}

QV_NATIVE(jboolean, nSetIMSConfiguration)(JNIEnv* env, jclass, jobjectArray keys, jobjectArray values) {
  if (!keys || !values) {
    QV_JNI_LOG("nSetIMSConfiguration: keys or values is null");
    return JNI_FALSE;
  }
  const jsize count = env->GetArrayLength(keys);
  if (env->GetArrayLength(values) < count) {
    QV_JNI_LOG("nSetIMSConfiguration: %d keys, %d values", count, env->GetArrayLength(values));
    return JNI_FALSE;
  }
  // The texts are copied: the API and the IMS layer keep none of them after the call.
  std::vector<std::string> texts(2 * static_cast<size_t>(count));
  for (jsize i = 0; i < count; ++i) {
    for (int k = 0; k < 2; ++k) {
      jstring s = static_cast<jstring>(env->GetObjectArrayElement(k == 0 ? keys : values, i));
      {
        JText t(env, s, "");
        texts[2 * i + k] = t.get();
      }
      if (s) env->DeleteLocalRef(s);
    }
  }
  std::unique_ptr<const char* [][3]> table(new const char*[count > 0 ? count : 1][3]);
  for (jsize i = 0; i < count; ++i) {
    const std::string& key = texts[2 * i];
    const char* section = "SIP";
    if (key == "Level" || key == "Enable" || key == "EnableDebugWindow") section = "LOGGER";
    else if (key == "Expires") section = "REGISTER";
    table[i][0] = section;
    table[i][1] = key.c_str();
    table[i][2] = texts[2 * i + 1].c_str();
  }
  return Success(qxQuorvixSetIMSConfiguration(table.get(), count));
}

QV_NATIVE(jboolean, nSetStunServerAddr)(JNIEnv* env, jclass, jstring address, jint port) {
  JText a(env, address);
  return Success(qxQuorvixSetStunServerAddr(a.get(), static_cast<unsigned short>(port)));
}

QV_NATIVE(jboolean, nSetTurnServerAddr)(JNIEnv* env, jclass, jstring address, jint port) {
  JText a(env, address);
  return Success(qxQuorvixSetTurnServerAddr(a.get(), static_cast<unsigned short>(port)));
}

QV_NATIVE(jboolean, nSetICEConfig)(JNIEnv*, jclass, jint key, jint value) {
  return Success(qxQuorvixSetICEConfig(key, value));
}

QV_NATIVE(jboolean, nStart)(JNIEnv* env, jclass, jstring localIp) {
  JText ip(env, localIp);
  return Success(qxQuorvixStart(ip.get()));
}

QV_NATIVE(jint, nStop)(JNIEnv*, jclass) { return qxQuorvixStop(); }

QV_NATIVE(jboolean, nRegister)(JNIEnv*, jclass) { return Success(qxQuorvixRegister(RegisterStateCB)); }

QV_NATIVE(jboolean, nDeregister)(JNIEnv*, jclass) { return Success(qxQuorvixDeregister()); }

QV_NATIVE(jint, nCreateCall)(JNIEnv*, jclass) { return qxQuorvixCreateCall(); }

QV_NATIVE(jboolean, nSetDataListener)(JNIEnv*, jclass, jint callId) {
  return Success(qxQuorvixSetDataCB(callId, qxqvjni::onData));
}

QV_NATIVE(jboolean, nDialUp)(JNIEnv* env, jclass, jint callId, jstring uri, jint type) {
  JText u(env, uri);
  return Success(qxQuorvixDialUp(callId, u.get(), type));
}

QV_NATIVE(jboolean, nAlerting)(JNIEnv*, jclass, jint callId, jint code) {
  return Success(qxQuorvixAlerting(callId, code));
}

QV_NATIVE(jboolean, nAccept)(JNIEnv*, jclass, jint callId) { return Success(qxQuorvixAccept(callId)); }

QV_NATIVE(jboolean, nHangup)(JNIEnv*, jclass, jint callId) { return Success(qxQuorvixHangup(callId)); }

QV_NATIVE(jstring, nGetDataTransferPath)(JNIEnv* env, jclass, jint callId) {
  // Empty when the API wrote nothing (not started, or no record).
  char path[128] = {0};
  qxQuorvixGetDataTransferPath(callId, path);
  path[sizeof path - 1] = 0;
  return qxqvjni::newJavaString(env, path);
}

QV_NATIVE(jboolean, nMediaStart)(JNIEnv*, jclass, jint callId, jint audio, jboolean video) {
  qx_qv_media_start_info info;
  info.audio = audio == 1;
  info.video = (video & 0xFF) == 1;
  info.reserved1 = 0;
  info.reserved2 = 0;
  return Success(qxQuorvixMediaStart(callId, &info));
}

QV_NATIVE(jboolean, nMediaHandling)(JNIEnv*, jclass, jint callId, jint audio, jint video) {
  return Success(qxQuorvixMediaHandling(callId, audio, video));
}

QV_NATIVE(jboolean, nMediaStop)(JNIEnv*, jclass, jint callId) { return Success(qxQuorvixMediaStop(callId)); }

QV_NATIVE(void, nPutData)(JNIEnv* env, jclass, jint callId, jint channel, jbyteArray data, jint length) {
  if (!data || length < 0 || length > env->GetArrayLength(data)) {
    QV_JNI_LOG("nPutData: length %d outside the array", length);
    return;
  }
  jbyte* elems = env->GetByteArrayElements(data, nullptr);
  if (!elems) return;
  qxQuorvvixPutData(callId, channel, elems, static_cast<unsigned>(length));
  env->ReleaseByteArrayElements(data, elems, JNI_ABORT);
}

QV_NATIVE(jboolean, nSendMessage)(JNIEnv* env, jclass, jstring to, jstring text) {
  JText t(env, to, "");
  JText m(env, text, "");
  return Success(qxQuorvixSendMessage(t.get(), m.get(), qxqvjni::onSendMessageResult));
}
