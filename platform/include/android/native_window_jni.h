// Native window stand-in: a window for a Java surface object (any non-null object).
#ifndef QX_PLATFORM_ANDROID_NATIVE_WINDOW_JNI_H
#define QX_PLATFORM_ANDROID_NATIVE_WINDOW_JNI_H

#include <jni.h>

#include "android/native_window.h"

#ifdef __cplusplus
extern "C" {
#endif

ANativeWindow* ANativeWindow_fromSurface(JNIEnv* env, jobject surface);

#ifdef __cplusplus
}
#endif

#endif
