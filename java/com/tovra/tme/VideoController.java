package com.tovra.tme;

import android.view.Surface;

/**
 * The application's camera and remote view as the media engine reaches them. The engine calls
 * the static methods below; a device (on a phone the camera and view code, on a host a test)
 * is plugged in with {@link #setDevice}. Camera frames (NV21) go back through
 * {@link #OnCAMInput}, the remote view's life through {@link #OnRxSurfaceViewState}.
 */
public final class VideoController {
  /** What the engine asks of the camera and the remote view. */
  public interface Device {
    int camStart(int width, int height);

    int camStop();

    int setCamera(int index);

    Surface remoteView(int width, int height);

    int rxFrame(byte[] y, byte[] u, byte[] v, int lumaSize);
  }

  private static volatile Device device;

  private VideoController() {}

  public static void setDevice(Device d) {
    device = d;
  }

  public static int VideoCAMStart(int width, int height) {
    Device d = device;
    return d == null ? 0 : d.camStart(width, height);
  }

  public static int VideoCAMStop() {
    Device d = device;
    return d == null ? 0 : d.camStop();
  }

  public static int SetCamera(int index) {
    Device d = device;
    return d == null ? 0 : d.setCamera(index);
  }

  public static Surface GetRemoteView(int width, int height) {
    Device d = device;
    return d == null ? null : d.remoteView(width, height);
  }

  public static int VideoRxCallBack(byte[] y, byte[] u, byte[] v, int lumaSize) {
    Device d = device;
    return d == null ? 0 : d.rxFrame(y, u, v, lumaSize);
  }

  /** A camera frame in NV21 of the size the engine started the camera with. */
  public static native int OnCAMInput(byte[] frame, int length);

  /** 0 created, 1 destroyed, anything else changed. */
  public static native int OnRxSurfaceViewState(int state, int detail);
}
