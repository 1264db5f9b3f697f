package com.tovra.qvtest;

/** Natives of the SDK probe library (jni/SdkProbe.cpp). */
final class SdkProbe {
  private SdkProbe() {}

  static native boolean fireAll(boolean onNativeThread);

  static native void fireRegisterState(int state);

  static native int logPriority(String tag, String text);

  static native void logClear();
}
