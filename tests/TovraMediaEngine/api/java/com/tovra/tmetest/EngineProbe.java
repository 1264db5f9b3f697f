package com.tovra.tmetest;

/** Natives of the engine probe library (jni/EngineProbe.cpp). */
final class EngineProbe {
  private EngineProbe() {}

  static native int micFrames(int n);
  static native int speakerFinish(int n);
  static native boolean stopWithPlayer(int channel);
  static native boolean logContains(String text);
  static native void logOn();
  static native byte[] protect(String keyHex, byte[] packet);
}
