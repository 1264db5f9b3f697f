package com.tovra.tmetest;

import android.view.Surface;
import com.tovra.tme.AudioController;
import com.tovra.tme.VideoController;
import java.util.ArrayList;
import java.util.List;

/**
 * Drives the media engine's Java device bridges from a real JVM: plays the application's camera,
 * remote view, microphone and speaker, and checks what the engine asked of them and what came
 * out of the controller. Arguments: the probe library, the case. Prints "PASS case" and exits 0,
 * or prints the failure and exits 1.
 */
public final class DeviceBridgeCheck {
  private static final List<String> calls = new ArrayList<>();
  private static final List<byte[]> rxPlanes = new ArrayList<>();
  private static int micBufferBytes = 640;

  private static synchronized void call(String c) {
    calls.add(c);
  }

  private static synchronized boolean called(String c) {
    return calls.contains(c);
  }

  static final class FakeVideo implements VideoController.Device {
    public int camStart(int w, int h) {
      call("camStart " + w + "x" + h);
      return 1;
    }

    public int camStop() {
      call("camStop");
      return 1;
    }

    public int setCamera(int index) {
      call("setCamera " + index);
      return 1;
    }

    public Surface remoteView(int w, int h) {
      call("remoteView " + w + "x" + h);
      return new Surface(w, h);
    }

    public int rxFrame(byte[] y, byte[] u, byte[] v, int lumaSize) {
      call("rxFrame " + y.length + "/" + u.length + "/" + v.length + "/" + lumaSize);
      synchronized (DeviceBridgeCheck.class) {
        rxPlanes.clear();
        rxPlanes.add(y.clone());
        rxPlanes.add(u.clone());
        rxPlanes.add(v.clone());
      }
      return 0;
    }
  }

  static final class FakeAudio implements AudioController.Device {
    public int micStart(int rate) {
      call("micStart " + rate);
      return 1;
    }

    public int micStop() {
      call("micStop");
      return 1;
    }

    public int micBufferSize(int rate) {
      call("micBufferSize " + rate);
      return micBufferBytes;
    }

    public int spkStart(int device, int rate) {
      call("spkStart " + device + " " + rate);
      return 1;
    }

    public int spkStop(int device) {
      call("spkStop " + device);
      return 1;
    }
  }

  private static void check(boolean ok, String what) {
    if (!ok) {
      System.out.println("FAIL: " + what + "; calls " + calls);
      System.exit(1);
    }
  }

  // NV21 frame of w x h whose four quadrants (TL, TR, BL, BR) have the given Y, U and V.
  private static byte[] nv21(int w, int h, int[] y, int[] u, int[] v) {
    byte[] f = new byte[w * h * 3 / 2];
    for (int r = 0; r < h; ++r) {
      for (int c = 0; c < w; ++c) {
        f[r * w + c] = (byte) y[quadrant(c, r, w, h)];
      }
    }
    for (int r = 0; r < h / 2; ++r) {
      for (int c = 0; c < w / 2; ++c) {
        int q = quadrant(c, r, w / 2, h / 2);
        int at = w * h + r * w + 2 * c;
        f[at] = (byte) v[q];
        f[at + 1] = (byte) u[q];
      }
    }
    return f;
  }

  private static int quadrant(int x, int y, int w, int h) {
    return (y < h / 2 ? 0 : 2) + (x < w / 2 ? 0 : 1);
  }

  // Samples each quadrant of each I420 plane at its centre and 4 pixels inside its corners
  // next to the split lines.
  private static void checkQuadrants(byte[] f, int w, int h, int[] y, int[] u, int[] v, String what) {
    check(f != null, what + ": no frame");
    check(f.length == w * h * 3 / 2, what + ": frame of " + f.length + " bytes");
    checkPlane(f, 0, w, h, y, what + " Y");
    checkPlane(f, w * h, w / 2, h / 2, u, what + " U");
    checkPlane(f, w * h + w * h / 4, w / 2, h / 2, v, what + " V");
  }

  private static void checkPlane(byte[] f, int off, int w, int h, int[] want, String what) {
    int[][] points = {
      {w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4},
      {w / 2 - 4, h / 2 - 4}, {w / 2 + 4, h / 2 - 4}, {w / 2 - 4, h / 2 + 4}, {w / 2 + 4, h / 2 + 4},
      {2, 2}, {w - 3, 2}, {2, h - 3}, {w - 3, h - 3}
    };
    for (int[] p : points) {
      int got = f[off + p[1] * w + p[0]] & 0xFF;
      int q = quadrant(p[0], p[1], w, h);
      check(got == want[q], what + " at " + p[0] + "," + p[1] + ": " + got + ", expected " + want[q]);
    }
  }

  private static final int[] Y = {40, 80, 120, 160};
  private static final int[] U = {50, 60, 70, 80};
  private static final int[] V = {150, 160, 170, 180};

  private static int[] pick(int[] a, int tl, int tr, int bl, int br) {
    return new int[] {a[tl], a[tr], a[bl], a[br]};
  }

  private static void cameraLandscape() {
    check(DeviceProbe.camStart(640, 480) == 1, "camera start");
    check(called("setCamera 1") && called("camStart 640x480"), "Java camera started at 640x480 on camera 1");
    byte[] cam = nv21(640, 480, Y, U, V);
    check(VideoController.OnCAMInput(cam, cam.length) == 0, "OnCAMInput result");
    // Camera 1 turns the frame a quarter counter-clockwise (480 x 640), the centre 320 x 240
    // is cut out and doubled: top-left shows the camera's top-right, and so on.
    byte[] f = DeviceProbe.takeFrame(10000);
    checkQuadrants(f, 640, 480, pick(Y, 1, 3, 0, 2), pick(U, 1, 3, 0, 2), pick(V, 1, 3, 0, 2), "landscape");
    check(DeviceProbe.camStop() == 1 && called("camStop"), "camera stop");
    VideoController.OnCAMInput(cam, cam.length);
    check(DeviceProbe.takeFrame(300) == null, "frame after stop was ignored");
    check(DeviceProbe.badCallbackArgs() == 0, "callback arguments");
  }

  private static void cameraPortrait() {
    DeviceProbe.setCamera(0);
    check(called("setCamera 0"), "camera switch reached Java");
    check(DeviceProbe.camStart(480, 640) == 1, "camera start");
    check(called("camStart 480x640"), "Java camera started at 480x640");
    byte[] cam = nv21(640, 480, Y, U, V);
    VideoController.OnCAMInput(cam, cam.length);
    // Camera 0 turns the landscape frame a quarter clockwise, nothing more.
    byte[] f = DeviceProbe.takeFrame(10000);
    checkQuadrants(f, 480, 640, pick(Y, 2, 0, 3, 1), pick(U, 2, 0, 3, 1), pick(V, 2, 0, 3, 1), "portrait");
    DeviceProbe.camStop();
  }

  private static byte[] flat(int w, int h, int y) {
    int[] q = {y, y, y, y};
    int[] c = {128, 128, 128, 128};
    return nv21(w, h, q, c, c);
  }

  private static void cameraSkip() {
    check(DeviceProbe.camStart(320, 240) == 1, "camera start");
    check(DeviceProbe.logContains("Device Name : DEV-F05X"), "model logged");
    for (int y = 10; y <= 40; y += 10) {
      byte[] cam = flat(320, 240, y);
      VideoController.OnCAMInput(cam, cam.length);
    }
    int[] want = {10, 30};
    for (int w : want) {
      byte[] f = DeviceProbe.takeFrame(10000);
      check(f != null && (f[320 * 120 + 160] & 0xFF) == w, "kept frame with luma " + w);
    }
    check(DeviceProbe.takeFrame(300) == null, "second and fourth frames dropped");
    DeviceProbe.camStop();
  }

  private static void cameraBadFrames() {
    byte[] cam = flat(320, 240, 99);
    VideoController.OnCAMInput(cam, cam.length);
    check(DeviceProbe.camStart(320, 240) == 1, "camera start");
    check(DeviceProbe.takeFrame(300) == null, "frame before start ignored");
    VideoController.OnCAMInput(new byte[100], 100);
    check(DeviceProbe.logContains("OnCAMInput size 100, expected 115200"), "short frame refused");
    VideoController.OnCAMInput(cam, cam.length + 1);
    check(DeviceProbe.logContains("beyond the frame"), "length past the array refused");
    check(DeviceProbe.takeFrame(300) == null, "no frame from refused input");
    VideoController.OnCAMInput(cam, cam.length);
    check(DeviceProbe.takeFrame(10000) != null, "good frame after refused ones");
    DeviceProbe.camStop();
  }

  private static byte[] i420(int w, int h) {
    byte[] f = new byte[w * h * 3 / 2];
    for (int i = 0; i < f.length; ++i) f[i] = (byte) (i * 7 + 3);
    return f;
  }

  private static void display() {
    check(DeviceProbe.displayStart(320, 240) == 1, "display start");
    check(called("remoteView 320x240"), "remote view asked at 320x240");
    check(DeviceProbe.logContains("MethodID Call OK"), "surface kept");
    byte[] f = i420(320, 240);
    check(DeviceProbe.renderFrame(f, false, false) == 0, "no render before the view exists");
    check(!called("rxFrame 76800/19200/19200/76800"), "nothing reached Java");
    VideoController.OnRxSurfaceViewState(0, 0);
    check(DeviceProbe.logContains("RxView is Created"), "created logged");
    check(DeviceProbe.renderFrame(f, false, false) == 1, "render from an engine thread");
    check(called("rxFrame 76800/19200/19200/76800"), "three planes and the luma size");
    synchronized (DeviceBridgeCheck.class) {
      for (int i = 0; i < f.length; ++i) {
        int plane = i < 76800 ? 0 : (i < 96000 ? 1 : 2);
        int at = plane == 0 ? i : (plane == 1 ? i - 76800 : i - 96000);
        check(rxPlanes.get(plane)[at] == f[i], "plane byte " + i);
      }
    }
    check(DeviceProbe.renderFrame(f, true, false) == 1, "render from a Java thread");
    check(!DeviceProbe.logContains("Fail to Detach") && !DeviceProbe.logContains("Fail to Attach"),
        "attach and detach clean");
    VideoController.OnRxSurfaceViewState(2, 0);
    check(DeviceProbe.logContains("RxView is Changed"), "changed logged");
    VideoController.OnRxSurfaceViewState(1, 0);
    check(DeviceProbe.renderFrame(f, false, false) == 0, "no render after the view is destroyed");
    DeviceProbe.displayStop();
  }

  private static void displayWindow() {
    check(DeviceProbe.displayStart(20, 4) == 1, "display start");
    VideoController.OnRxSurfaceViewState(0, 0);
    byte[] f = new byte[20 * 4 * 3 / 2];
    java.util.Arrays.fill(f, (byte) 128);
    // Top-left 2 x 2 block white-ish with saturated chroma.
    f[0] = f[1] = f[20] = f[21] = (byte) 255;
    f[80] = (byte) 255;
    f[100] = (byte) 255;
    check(DeviceProbe.renderFrame(f, false, true) == 1, "render to the window");
    int[] g = new int[4];
    byte[] p = DeviceProbe.postedPicture(g);
    check(p != null, "picture posted");
    check(g[0] == 20 && g[1] == 4 && g[2] == 32 && g[3] == 4, "geometry 20x4 RGB565, stride 32");
    // Y = U = V = 128 is grey 128: 0x8410. Y = U = V = 255: R 255, G 121, B 255: 0xFBDF.
    check((p[0] & 0xFF) == 0xDF && (p[1] & 0xFF) == 0xFB, "saturated pixel " + (p[1] & 0xFF) + "," + (p[0] & 0xFF));
    check((p[4] & 0xFF) == 0x10 && (p[5] & 0xFF) == 0x84, "grey pixel");
    int row1 = 32 * 2;
    check((p[row1] & 0xFF) == 0xDF && (p[row1 + 4] & 0xFF) == 0x10, "second row uses the same chroma row");
    check(p[40] == 0 && p[41] == 0, "padding past the width untouched");
    DeviceProbe.displayStop();
    check(DeviceProbe.windowsAlive() == 0, "window released");
  }

  private static void micGroup() {
    check(DeviceProbe.micGroupStart(8000, 20), "Java microphone start");
    check(called("micBufferSize 8000") && called("micStart 8000"), "Java asked for its buffer and started");
    byte[][] bufs = new byte[3][640];
    for (int b = 0; b < 3; ++b) {
      for (int i = 0; i < 640; ++i) bufs[b][i] = (byte) (b * 7 + i);
      AudioController.OnMICInput(bufs[b], 640);
    }
    for (int k = 0; k < 6; ++k) {
      byte[] f = DeviceProbe.takeMicFrame(10000);
      check(f != null && f.length == 320, "frame " + k + " of 320 bytes");
      for (int i = 0; i < 320; ++i) {
        check(f[i] == bufs[k / 2][(k % 2) * 320 + i], "frame " + k + " byte " + i);
      }
    }
    AudioController.OnMICInput(new byte[640], 600);
    check(DeviceProbe.logContains("bqRecorderCallback_Android size = 600, Buffersize = 640"), "odd size refused");
    check(DeviceProbe.takeMicFrame(300) == null, "nothing from the refused buffer");
    check(DeviceProbe.micGroupStop() && called("micStop"), "Java microphone stop");
    check(DeviceProbe.badCallbackArgs() == 0, "callback arguments");
  }

  private static void micGroupOddBuffer() {
    micBufferBytes = 500;
    check(!DeviceProbe.micGroupStart(8000, 20), "a buffer of no whole frames refused");
    check(DeviceProbe.logContains("MIC_Start FAIL"), "failure logged");
    check(!called("micStart 8000"), "Java microphone not started");
  }

  private static void spkGroup() {
    byte[] buf = new byte[640];
    check(AudioController.OnSPKInput(0, buf) == 320, "320 without a controller");
    check(DeviceProbe.spkGroupStart(3, 16000, 20), "Java speaker start");
    check(called("spkStart 3 16000"), "Java speaker started for device 3 at 16 kHz");
    for (int n = 0; n < 2; ++n) {
      check(AudioController.OnSPKInput(3, buf) == 640, "one 640-byte frame");
      for (int i = 0; i < 640; ++i) check((buf[i] & 0xFF) == ((n + i) & 0xFF), "frame " + n + " byte " + i);
    }
    check(AudioController.OnSPKInput(4, buf) == 0, "device not started gives 0");
    check(AudioController.OnSPKInput(3, new byte[100]) == 0, "short array gives 0");
    check(DeviceProbe.spkGroupStop(3) && called("spkStop 3"), "Java speaker stop");
    check(AudioController.OnSPKInput(3, buf) == 0, "stopped device gives 0");
  }

  public static void main(String[] args) {
    System.load(args[0]);
    DeviceProbe.logOn();
    String c = args[1];
    VideoController.setDevice(new FakeVideo());
    AudioController.setDevice(new FakeAudio());
    switch (c) {
      case "camera-landscape": cameraLandscape(); break;
      case "camera-portrait": cameraPortrait(); break;
      case "camera-skip": cameraSkip(); break;
      case "camera-bad": cameraBadFrames(); break;
      case "display": display(); break;
      case "display-window": displayWindow(); break;
      case "mic-group": micGroup(); break;
      case "mic-group-odd": micGroupOddBuffer(); break;
      case "spk-group": spkGroup(); break;
      default: check(false, "unknown case " + c);
    }
    System.out.println("PASS " + c);
    System.exit(0);
  }
}
