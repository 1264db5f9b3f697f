package com.tovra.tmetest;

/** Natives of the device probe library (jni/DeviceProbe.cpp). */
final class DeviceProbe {
  private DeviceProbe() {}

  static native int camStart(int width, int height);
  static native int camStop();
  static native int setCamera(int index);
  static native byte[] takeFrame(int timeoutMs);
  static native int displayStart(int width, int height);
  static native int displayStop();
  static native int renderFrame(byte[] i420, boolean onJavaThread, boolean window);
  static native byte[] postedPicture(int[] geometry);
  static native int windowsAlive();
  static native boolean micGroupStart(int rate, int frameMs);
  static native boolean micGroupStop();
  static native byte[] takeMicFrame(int timeoutMs);
  static native boolean spkGroupStart(int device, int rate, int frameMs);
  static native boolean spkGroupStop(int device);
  static native int badCallbackArgs();
  static native boolean logContains(String text);
  static native void logClear();
  static native void logOn();
}
