#include "TME_AudioController_jni.h"

#include "TMEJniThread.h"
#include "TME_VideoController_jni.h"
#include "android/log.h"
#include "tdController_Android.h"

namespace {

#define TA_LOGI(...) __android_log_print(ANDROID_LOG_INFO, TME_BRIDGE_LOG_TAG, __VA_ARGS__)

// Calls the static int method with up to two int arguments; false when a Java step is missing.
bool CallInt(const char* method, const char* signature, int argc, int a, int b, int* result) {
  TMEJavaMethod m;
  if (!TMEFindJavaStatic(TME_AUDIO_JAVA_CLASS, method, signature, &m)) return false;
  jint r;
  if (argc == 0) {
    r = m.env->CallStaticIntMethod(m.cls, m.mid);
  } else if (argc == 1) {
    r = m.env->CallStaticIntMethod(m.cls, m.mid, static_cast<jint>(a));
  } else {
    r = m.env->CallStaticIntMethod(m.cls, m.mid, static_cast<jint>(a), static_cast<jint>(b));
  }
  if (TMEClearJavaException(m.env)) r = 0;
  m.env->DeleteLocalRef(m.cls);
  *result = r;
  return true;
}

}  // namespace

int TA_MIC_Start(int rate) {
  TA_LOGI("TA_MIC_Start %d", rate);
  int r = 0;
  return CallInt("AudioMICStart", "(I)I", 1, rate, 0, &r) ? 1 : 0;
}

int TA_MIC_Stop() {
  TA_LOGI("TA_MIC_Stop");
  int r = 0;
  return CallInt("AudioMICStop", "()I", 0, 0, 0, &r) ? r : 0;
}

int TA_Get_MIC_Buffersize(int rate) {
  TA_LOGI("TA_Get_MIC_Buffersize %d", rate);
  int r = 0;
  return CallInt("AudioMICBuffersize", "(I)I", 1, rate, 0, &r) ? r : 0;
}

int TA_SPK_Start(int device, int rate) {
  TA_LOGI("TA_SPK_Start %d %d", device, rate);
  int r = 0;
  return CallInt("AudioSPKStart", "(II)I", 2, device, rate, &r) ? 1 : 0;
}

int TA_SPK_Stop(int device) {
  TA_LOGI("TA_SPK_Stop");
  int r = 0;
  return CallInt("AudioSPKStop", "(I)I", 1, device, 0, &r) ? r : 0;
}

QX_C_API jint JNICALL Java_com_tovra_tme_AudioController_OnMICInput(JNIEnv* env, jclass, jbyteArray buffer,
                                                                    jint size) {
  if (!env || !buffer) return 0;
  jbyte* data = env->GetByteArrayElements(buffer, nullptr);
  if (!data) return 0;
  tdController_Android* controller = tdController_Android::Existing();
  // The size Java gives must lie inside the array it gives.
  if (controller && size >= 0 && size <= env->GetArrayLength(buffer)) {
    controller->bqRecorderCallback_Android(data, size);
  }
  env->ReleaseByteArrayElements(buffer, data, JNI_ABORT);
  return 0;
}

QX_C_API jint JNICALL Java_com_tovra_tme_AudioController_OnSPKInput(JNIEnv* env, jclass, jint device,
                                                                    jbyteArray buffer) {
  tdController_Android* controller = tdController_Android::Existing();
  if (!controller) return 320;
  if (!env || !buffer) return 0;
  jbyte* data = env->GetByteArrayElements(buffer, nullptr);
  if (!data) return 0;
  const int written = controller->GetSPKBuffer(device, data, env->GetArrayLength(buffer));
  env->ReleaseByteArrayElements(buffer, data, 0);
  return written;
}
