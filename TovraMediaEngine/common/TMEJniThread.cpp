#include "TMEJniThread.h"

#include <stdint.h>

#include "TMEJavaEnv.h"
#include "android/log.h"

namespace {
const char kTag[] = "TDCONTROLLER_JNI";
}

JNIEnv* getMediaJNIEnv() {
  JNIEnv* env = nullptr;
  JavaVM* vm = gJavaVM;
  const jint rc = vm ? vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4) : JNI_ERR;
  if (rc != JNI_OK || !env) {
    __android_log_print(ANDROID_LOG_ERROR, kTag, "Get env Error %x  %x", static_cast<unsigned>(rc),
                        static_cast<unsigned>(reinterpret_cast<uintptr_t>(env)));
    return nullptr;
  }
  return env;
}

bool TMEClearJavaException(JNIEnv* env) {
  if (env && env->ExceptionCheck()) {
    env->ExceptionClear();
    return true;
  }
  return false;
}

jclass getMediaJNIClass(JNIEnv* env, const char* name) {
  if (!env || !name) return nullptr;
  jclass cls = env->FindClass(name);
  if (TMEClearJavaException(env) || !cls) {
    __android_log_print(ANDROID_LOG_ERROR, kTag, "Get Class Error");
    return nullptr;
  }
  return cls;
}

TMEJniAttach::TMEJniAttach(const char* logTag) : m_tag(logTag), m_env(nullptr), m_attached(false) {
  JavaVM* vm = gJavaVM;
  if (!vm) return;
  if (vm->GetEnv(reinterpret_cast<void**>(&m_env), JNI_VERSION_1_4) == JNI_OK && m_env) return;
  m_env = nullptr;
  if (vm->AttachCurrentThread(reinterpret_cast<void**>(&m_env), nullptr) != JNI_OK || !m_env) {
    __android_log_print(ANDROID_LOG_ERROR, m_tag, "Fail to Attach Current Thread to JVM!");
    m_env = nullptr;
    return;
  }
  m_attached = true;
}

TMEJniAttach::~TMEJniAttach() {
  if (!m_attached) return;
  TMEClearJavaException(m_env);
  JavaVM* vm = gJavaVM;
  if (!vm || vm->DetachCurrentThread() != JNI_OK) {
    __android_log_print(ANDROID_LOG_ERROR, m_tag, "Fail to Detach Current Thread from JVM!");
  }
}

bool TMEFindJavaStatic(const char* className, const char* method, const char* signature, TMEJavaMethod* out) {
  out->env = getMediaJNIEnv();
  out->cls = nullptr;
  out->mid = nullptr;
  if (!out->env) {
    __android_log_print(ANDROID_LOG_ERROR, kTag, "env is null");
    return false;
  }
  out->cls = getMediaJNIClass(out->env, className);
  if (!out->cls) {
    __android_log_print(ANDROID_LOG_ERROR, kTag, "Can't find class");
    return false;
  }
  out->mid = out->env->GetStaticMethodID(out->cls, method, signature);
  if (TMEClearJavaException(out->env) || !out->mid) {
    __android_log_print(ANDROID_LOG_ERROR, kTag, "%s : Can't find method ID", method);
    out->env->DeleteLocalRef(out->cls);
    out->cls = nullptr;
    out->mid = nullptr;
    return false;
  }
  return true;
}
