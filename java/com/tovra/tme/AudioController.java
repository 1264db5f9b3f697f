package com.tovra.tme;

/**
 * The application's Java-side microphone and speaker as the media engine reaches them. The
 * engine calls the static methods below; a device is plugged in with {@link #setDevice}.
 * Recorded buffers go back through {@link #OnMICInput}; speaker frames are asked for with
 * {@link #OnSPKInput}.
 */
public final class AudioController {
  /** What the engine asks of the Java audio devices. */
  public interface Device {
    int micStart(int rate);

    int micStop();

    /** Bytes of one recorded buffer at this rate. */
    int micBufferSize(int rate);

    int spkStart(int device, int rate);

    int spkStop(int device);
  }

  private static volatile Device device;

  private AudioController() {}

  public static void setDevice(Device d) {
    device = d;
  }

  public static int AudioMICStart(int rate) {
    Device d = device;
    return d == null ? 0 : d.micStart(rate);
  }

  public static int AudioMICStop() {
    Device d = device;
    return d == null ? 0 : d.micStop();
  }

  public static int AudioMICBuffersize(int rate) {
    Device d = device;
    return d == null ? 0 : d.micBufferSize(rate);
  }

  public static int AudioSPKStart(int dev, int rate) {
    Device d = device;
    return d == null ? 0 : d.spkStart(dev, rate);
  }

  public static int AudioSPKStop(int dev) {
    Device d = device;
    return d == null ? 0 : d.spkStop(dev);
  }

  /** One recorded buffer of the size AudioMICBuffersize gave. */
  public static native int OnMICInput(byte[] buffer, int size);

  /** Fills buffer with one speaker frame of the device; the bytes written. */
  public static native int OnSPKInput(int device, byte[] buffer);
}
