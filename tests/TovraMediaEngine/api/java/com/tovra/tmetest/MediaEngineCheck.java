package com.tovra.tmetest;

import android.view.Surface;
import com.tovra.tme.TovraMediaEngine;
import com.tovra.tme.VideoController;
import java.io.FileOutputStream;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * Drives the media engine through the natives of com.tovra.tme.TovraMediaEngine on a real JVM
 * and checks the results and the callbacks that come back. Arguments: the library to load, the
 * case, and for the file cases a scratch folder. Prints "PASS case" and exits 0, or the
 * failure and exits 1.
 */
public final class MediaEngineCheck implements TovraMediaEngine.Listener {
  static final class Event {
    final String kind;
    final int channel;
    final byte[] bytes;
    final int length;

    Event(String kind, int channel, byte[] bytes, int length) {
      this.kind = kind;
      this.channel = channel;
      this.bytes = bytes;
      this.length = length;
    }
  }

  private final List<Event> events = new ArrayList<>();

  private synchronized void add(String kind, int channel, byte[] bytes, int length) {
    events.add(new Event(kind, channel, bytes, length));
    notifyAll();
  }

  // Waits (at most 15 s) until n video RTP packets with the marker bit (a frame's last) have come.
  synchronized List<Event> awaitFrames(int n) throws InterruptedException {
    long end = System.currentTimeMillis() + 15000;
    while (System.currentTimeMillis() < end) {
      int marked = 0;
      for (Event e : of("vrtp")) if ((e.bytes[1] & 0x80) != 0) ++marked;
      if (marked >= n) break;
      wait(50);
    }
    return of("vrtp");
  }

  synchronized List<Event> of(String kind) {
    List<Event> out = new ArrayList<>();
    for (Event e : events) if (e.kind.equals(kind)) out.add(e);
    return out;
  }

  // Waits (at most 15 s) until n events of the kind have come.
  synchronized List<Event> await(String kind, int n) throws InterruptedException {
    long end = System.currentTimeMillis() + 15000;
    while (of(kind).size() < n && System.currentTimeMillis() < end) wait(50);
    return of(kind);
  }

  public void onReceiveDTMF(int channel, int key) {
    add("dtmf", channel, null, key);
  }

  public void onAudioRtp(int channel, byte[] packet, int length) {
    add("rtp", channel, packet, length);
  }

  public void onAudioRtcp(int channel, byte[] packet, int length) {
    add("rtcp", channel, packet, length);
  }

  public void onVideoRtp(int channel, byte[] packet, int length) {
    add("vrtp", channel, packet, length);
  }

  public void onVideoRtcp(int channel, byte[] packet, int length) {
    add("vrtcp", channel, packet, length);
  }

  public void onAudioSendUserData(int channel, byte[] frame, int length) {
    add("senddata", channel, frame, length);
  }

  public void onAudioPlayUserData(int channel, byte[] frame, int length) {
    add("playdata", channel, frame, length);
  }

  public void onSendUserEndOfFile(int channel) {
    add("sendeof", channel, null, 0);
  }

  public void onPlayUserEndOfFile(int channel) {
    add("playeof", channel, null, 0);
  }

  private static void check(boolean ok, String what) {
    if (!ok) {
      System.out.println("FAIL: " + what);
      System.exit(1);
    }
  }

  private static void negotiatePcmu(int ch, boolean send, boolean receive) {
    TovraMediaEngine.nMediaSetAudioNegoInfo(ch, 0, 0, 20, 101, 4, "", "", 0, 0, send, receive);
  }

  // RFC 4733 telephone event: payload type 101, event, end bit, duration.
  private static byte[] event(int seq, int key, boolean end, int duration) {
    byte[] p = new byte[16];
    p[0] = (byte) 0x80;
    p[1] = (byte) 101;
    p[2] = (byte) (seq >> 8);
    p[3] = (byte) seq;
    p[7] = 0x40;
    p[8] = 0x11;
    p[12] = (byte) key;
    p[13] = (byte) ((end ? 0x80 : 0) | 10);
    p[14] = (byte) (duration >> 8);
    p[15] = (byte) duration;
    return p;
  }

  private static void natives() {
    check(TovraMediaEngine.nMediaCreateEngine(), "engine created");
    check(TovraMediaEngine.nMediaCreateAudio() == 0 && TovraMediaEngine.nMediaCreateAudio() == 1, "ids 0 and 1");
    check(TovraMediaEngine.nMediaDestroyAudio(1), "destroy is true for success");
    // The data taps take a native function's address: an int from Java is never one.
    check(!TovraMediaEngine.nMediaSetAudioProperty(0, 20000, 0x1234), "send tap refused from Java");
    check(!TovraMediaEngine.nMediaSetAudioProperty(0, 20001, 0x1234), "receive tap refused from Java");
    check(!TovraMediaEngine.nMediaDestroyAudio(5), "destroy of a missing channel is false");
    check(TovraMediaEngine.nMediaSetAudioExtTransportListener(5) == -1, "listener result is the int -1");
    check(TovraMediaEngine.nMediaGetAudioCodecCnt() == 2 && TovraMediaEngine.nGetVideoCodecCount() == 1, "counts");
    check("G.711u".equals(TovraMediaEngine.nMediaGetAudioCodecName(0)), "codec 0");
    check(TovraMediaEngine.nMediaGetAudioCodecName(5) == null, "codec 5 is null");
    check("H.264".equals(TovraMediaEngine.nGetVideoCodecName(0)), "video codec 0");
    check(!TovraMediaEngine.nMediaSetVideoParameterSets(9, "Z0LAHtkA"), "parameter sets of a missing channel: false");
    check(!TovraMediaEngine.nMediaSetLocalDisplayPosition(0, 1, 2, 3, 4), "display position is false");
    check(!TovraMediaEngine.nMediaSetRemoteDisplayPosition(0, 1, 2, 3, 4), "display position is false");
    check(TovraMediaEngine.nMediaGetCamera() == 0 && TovraMediaEngine.nMediaGetCameraCnt() == 0, "camera stubs");
    check(TovraMediaEngine.nMediaGetProperty(7) == 0, "engine property 0");
    check(TovraMediaEngine.nMediaSetProperty(7, 0x100000005L), "engine property set");
    check(TovraMediaEngine.nMediaTuneAudio(0x1004, 0, new int[] {157}, 1), "volume 157");
    check(!TovraMediaEngine.nMediaTuneAudio(0x1004, 0, new int[] {158}, 1), "volume 158");
    check(!TovraMediaEngine.nMediaTuneAudio(0x1002, 0, new int[] {1, 2}, 6), "count past the array refused");
    check(TovraMediaEngine.nMediaSetAudioPath(1), "audio path");
    check(!TovraMediaEngine.nMediaCompressLog("", "x"), "empty source");
    check(TovraMediaEngine.nMediaPutAudioData(0, 0, new byte[4], 40), "put is always true");
    check(TovraMediaEngine.nMediaGetAudioChannelState(6) == 0, "state of a missing channel");
    check(TovraMediaEngine.nMediaGetAudioRTCPStatistics(6, 0) == -1, "statistics 0xFFFFFFFF as int");
    check(TovraMediaEngine.nMediaGetAudioProperty(6, 0x100000000L + 20000) == 0, "property of a missing channel");
    check(TovraMediaEngine.nMediaDestroyEngine(), "engine destroyed");
    check(TovraMediaEngine.nMediaGetProperty(7) == -1L, "no engine: -1, sign-extended");
    check(TovraMediaEngine.nMediaCreateAudio() == -1, "no engine: no channel");
  }

  private void transport() throws InterruptedException {
    check(TovraMediaEngine.nMediaCreateEngine(), "engine");
    for (int i = 0; i < 3; ++i) check(TovraMediaEngine.nMediaCreateAudio() == i, "channel " + i);
    negotiatePcmu(2, true, true);
    check(TovraMediaEngine.nMediaSetAudioExtTransportListener(2) == 0, "listener set: 0");
    check(TovraMediaEngine.nMediaSetDTMFListener(2) == 0, "DTMF listener set: 0");
    check(TovraMediaEngine.nMediaStartAudio(2), "started");
    check(TovraMediaEngine.nMediaGetAudioChannelState(2) == 0x11, "both sides started");
    check(EngineProbe.micFrames(200) == 200, "200 microphone frames taken");
    List<Event> rtp = await("rtp", 200);
    check(rtp.size() == 200, "200 RTP packets in Java, got " + rtp.size());
    for (Event e : rtp) {
      check(e.channel == 2, "channel 2");
      check(e.length == 172 && e.bytes.length == 172, "a new array of the packet's length");
      check((e.bytes[0] & 0xC0) == 0x80 && (e.bytes[1] & 0x7F) == 0, "RTP version 2, PCMU");
    }
    // The 200th sent packet is followed by a sender report.
    List<Event> rtcp = await("rtcp", 1);
    check(!rtcp.isEmpty(), "an RTCP packet");
    check(rtcp.get(0).channel == 2 && (rtcp.get(0).bytes[1] & 0xFF) == 200, "a sender report on channel 2");
    for (int i = 0; i < 3; ++i) {
      byte[] p = event(300 + i, 9, i == 2, 160 * (i + 1));
      check(TovraMediaEngine.nMediaPutAudioData(2, 0, p, p.length), "put");
    }
    List<Event> dtmf = await("dtmf", 1);
    check(dtmf.size() == 1 && dtmf.get(0).channel == 2 && dtmf.get(0).length == 9, "key 9 once on channel 2");
    check(!EngineProbe.logContains("Fail to Detach") && !EngineProbe.logContains("Fail to Attach"),
        "attach and detach clean");
    check(!EngineProbe.logContains("Can't find method ID"), "every callback method found");
    check(EngineProbe.stopWithPlayer(2), "stopped");
    check(TovraMediaEngine.nMediaDestroyEngine(), "engine destroyed");
  }

  // SRTP packets handed in from Java are decrypted in the engine's own buffer: the Java array
  // comes back as it was given.
  private void srtpArray() {
    check(TovraMediaEngine.nMediaCreateEngine(), "engine");
    check(TovraMediaEngine.nMediaCreateAudio() == 0, "channel");
    negotiatePcmu(0, false, true);
    check(TovraMediaEngine.nMediaSetAudioExtTransportListener(0) == 0, "listener");
    String key = "0f1e2d3c4b5a69788796a5b4c3d2e1f00112233445566778899aabbccddeeff";
    key = key.substring(0, 60);
    check(TovraMediaEngine.nMediaSetAudioSecurity(0, 0, false, false, key, key), "SRTP keyed");
    check(TovraMediaEngine.nMediaStartAudio(0), "started receive-only");
    for (int i = 1; i <= 5; ++i) {
      byte[] plain = new byte[172];
      Arrays.fill(plain, (byte) 0x55);
      plain[0] = (byte) 0x80;
      plain[1] = 0;
      plain[2] = 0;
      plain[3] = (byte) i;
      plain[4] = plain[5] = plain[6] = 0;
      plain[7] = (byte) (i * 16);
      plain[8] = plain[9] = plain[10] = 0;
      plain[11] = 7;
      byte[] p = EngineProbe.protect(key, plain);
      check(p != null && p.length == 182, "protected with an 80-bit tag");
      byte[] given = p.clone();
      check(TovraMediaEngine.nMediaPutAudioData(0, 0, p, p.length), "put");
      check(Arrays.equals(p, given), "the array is left as it was given");
    }
    check(TovraMediaEngine.nMediaGetAudioRTCPStatistics(0, 3) == 5, "all five decrypted and counted");
    check(!EngineProbe.logContains("Fail to decrypt an RTP packet"), "no decryption failure");
    check(EngineProbe.stopWithPlayer(0), "stopped");
    check(TovraMediaEngine.nMediaDestroyEngine(), "engine destroyed");
  }

  private void keepAlive() throws InterruptedException {
    check(TovraMediaEngine.nMediaCreateEngine(), "engine");
    check(TovraMediaEngine.nMediaCreateAudio() == 0, "channel");
    negotiatePcmu(0, false, true);
    check(TovraMediaEngine.nMediaSetAudioKeepAlive(0, 1, 20), "keep-alive every 20 ms");
    check(TovraMediaEngine.nMediaSetAudioExtTransportListener(0) == 0, "listener");
    check(TovraMediaEngine.nMediaStartAudio(0), "started receive-only");
    List<Event> ka = await("rtp", 3);
    check(ka.size() >= 3, "keep-alive packets from the engine's thread");
    for (Event e : ka) {
      check(e.length == 20 && e.bytes.length == 20 && (e.bytes[0] & 0xFF) == 0x80, "20-byte keep-alive");
      for (int i = 1; i < 20; ++i) check(e.bytes[i] == 0, "zero bytes after 0x80");
    }
    byte[] p = new byte[172];
    p[0] = (byte) 0x80;
    p[3] = 1;
    p[11] = 7;
    check(TovraMediaEngine.nMediaPutAudioData(0, 0, p, p.length), "first packet in");
    Thread.sleep(100);
    int before = of("rtp").size();
    Thread.sleep(200);
    check(of("rtp").size() == before, "keep-alive stopped by the first packet");
    check(!EngineProbe.logContains("Fail to Detach") && !EngineProbe.logContains("Fail to Attach"),
        "attach and detach clean");
    check(EngineProbe.stopWithPlayer(0), "stopped");
    check(TovraMediaEngine.nMediaDestroyEngine(), "engine destroyed");
  }

  private void userData() throws InterruptedException {
    check(TovraMediaEngine.nMediaCreateEngine(), "engine");
    check(TovraMediaEngine.nMediaCreateAudio() == 0, "channel");
    negotiatePcmu(0, true, true);
    check(TovraMediaEngine.nMediaSetAudioExtTransportListener(0) == 0, "listener");
    check(TovraMediaEngine.nMediaStartAudio(0), "started");
    check(TovraMediaEngine.nMediaStartAudioSendUserCallback(0) == 0, "send user callback");
    check(TovraMediaEngine.nMediaStartAudioPlayUserCallback(0) == 0, "play user callback");
    check(EngineProbe.micFrames(3) == 3, "microphone frames");
    List<Event> send = await("senddata", 3);
    check(send.size() >= 3, "three sent frames offered, got " + send.size());
    for (Event e : send) check(e.channel == 0 && e.length == 320 && e.bytes.length == 320, "320-byte frames");
    EngineProbe.speakerFinish(3);
    List<Event> play = await("playdata", 1);
    check(!play.isEmpty(), "a played frame offered");
    check(play.get(0).channel == 0 && play.get(0).length == 320, "320-byte played frame");
    check(TovraMediaEngine.nMediaStopAudioSendUserCallback(0) == 0, "send user callback stopped");
    check(TovraMediaEngine.nMediaStopAudioPlayUserCallback(0) == 0, "play user callback stopped");
    check(EngineProbe.stopWithPlayer(0), "stopped");
    check(TovraMediaEngine.nMediaDestroyEngine(), "engine destroyed");
  }

  // 8-kHz mono 16-bit WAV of n samples of silence.
  private static void writeWav(String path, int n) throws IOException {
    byte[] f = new byte[44 + 2 * n];
    String[] tags = {"RIFF", "WAVE", "fmt ", "data"};
    int[] at = {0, 8, 12, 36};
    for (int t = 0; t < 4; ++t) for (int i = 0; i < 4; ++i) f[at[t] + i] = (byte) tags[t].charAt(i);
    int[][] fields = {{4, 36 + 2 * n, 4}, {16, 16, 4}, {20, 1, 2}, {22, 1, 2}, {24, 8000, 4}, {28, 16000, 4},
        {32, 2, 2}, {34, 16, 2}, {40, 2 * n, 4}};
    for (int[] fl : fields) for (int i = 0; i < fl[2]; ++i) f[fl[0] + i] = (byte) (fl[1] >> (8 * i));
    try (FileOutputStream out = new FileOutputStream(path)) {
      out.write(f);
    }
  }

  private void userFiles(String dir) throws Exception {
    String wav = dir + "/three-frames.wav";
    writeWav(wav, 480);
    check(TovraMediaEngine.nMediaCreateEngine(), "engine");
    check(TovraMediaEngine.nMediaCreateAudio() == 0 && TovraMediaEngine.nMediaCreateAudio() == 1, "channels");
    negotiatePcmu(1, true, true);
    check(TovraMediaEngine.nMediaSetAudioExtTransportListener(1) == 0, "listener");
    check(TovraMediaEngine.nMediaStartAudio(1), "started");
    check(TovraMediaEngine.nMediaStartAudioSendUserFile(1, wav, 0, false), "send file");
    check(TovraMediaEngine.nMediaStartAudioPlayUserFile(1, wav, 0, false), "play file");
    EngineProbe.micFrames(8);
    List<Event> sendEof = await("sendeof", 1);
    check(sendEof.size() == 1 && sendEof.get(0).channel == 1, "end of the sent file on channel 1");
    EngineProbe.speakerFinish(8);
    List<Event> playEof = await("playeof", 1);
    check(playEof.size() == 1 && playEof.get(0).channel == 1, "end of the played file on channel 1");
    check(EngineProbe.stopWithPlayer(1), "stopped");
    check(TovraMediaEngine.nMediaDestroyEngine(), "engine destroyed");
  }

  // The application's camera and remote view: the camera starts, the view is a surface, each
  // picture shown is kept with its mean luma.
  final class Camera implements VideoController.Device {
    public int camStart(int w, int h) {
      add("camstart", w, null, h);
      return 1;
    }

    public int camStop() {
      add("camstop", 0, null, 0);
      return 1;
    }

    public int setCamera(int index) {
      return 1;
    }

    public Surface remoteView(int w, int h) {
      add("view", w, null, h);
      return new Surface(w, h);
    }

    public int rxFrame(byte[] y, byte[] u, byte[] v, int lumaSize) {
      long sum = 0;
      for (byte b : y) sum += b & 0xFF;
      add("shown", (int) (sum / Math.max(1, y.length)), null, lumaSize);
      return 0;
    }
  }

  // NV21 frame of one luma value, grey chroma.
  private static byte[] flatNv21(int w, int h, int luma) {
    byte[] f = new byte[w * h * 3 / 2];
    java.util.Arrays.fill(f, 0, w * h, (byte) luma);
    java.util.Arrays.fill(f, w * h, f.length, (byte) 128);
    return f;
  }

  // A video call whose camera and display are Java's: camera frames in through
  // VideoController.OnCAMInput, H.264 RTP out to Java, put back in, decoded and shown in Java.
  private void videoCall() throws InterruptedException {
    final int w = 320, h = 240;
    VideoController.setDevice(new Camera());
    check(TovraMediaEngine.nMediaCreateEngine(), "engine");
    int ch = TovraMediaEngine.nMediaCreateVideo();
    check(ch == 0, "video channel 0");
    TovraMediaEngine.nMediaSetVideoNegoInfo(ch, 2, 96, w, h, 15, 500000, 4, "", "", 0, 0, true, true);
    check(TovraMediaEngine.nMediaSetVideoExtTransportListener(ch) == 0, "video listener");
    check(TovraMediaEngine.nMediaStartVideo(ch), "video started");
    check(!of("camstart").isEmpty() && of("camstart").get(0).channel == w && of("camstart").get(0).length == h,
        "Java camera started at 320x240");
    check(!of("view").isEmpty(), "remote view asked for");
    VideoController.OnRxSurfaceViewState(0, 0);
    int[] lumas = {60, 190, 120};
    int sent = 0;
    int frames = 0;
    for (int luma : lumas) {
      byte[] f = flatNv21(w, h, luma);
      VideoController.OnCAMInput(f, f.length);
      ++frames;
      List<Event> rtp = awaitFrames(frames);
      check(rtp.size() > sent, "RTP for the frame of luma " + luma);
      for (int i = sent; i < rtp.size(); ++i) {
        Event e = rtp.get(i);
        check(e.channel == ch && (e.bytes[1] & 0x7F) == 96 && e.length == e.bytes.length, "H.264 RTP on channel 0");
        TovraMediaEngine.nMediaPutVideoData(ch, 0, e.bytes, e.length);
      }
      sent = rtp.size();
    }
    List<Event> shown = await("shown", 3);
    check(shown.size() >= 3, "three pictures shown in Java, got " + shown.size());
    for (int i = 0; i < 3; ++i) {
      check(shown.get(i).length == w * h, "luma size " + shown.get(i).length);
      check(Math.abs(shown.get(i).channel - lumas[i]) <= 4, "picture " + i + " luma " + shown.get(i).channel);
    }
    check(!EngineProbe.logContains("Fail to Detach") && !EngineProbe.logContains("Fail to Attach"),
        "attach and detach clean");
    check(TovraMediaEngine.nMediaStopVideo(ch), "video stopped");
    check(!of("camstop").isEmpty(), "Java camera stopped");
    check(TovraMediaEngine.nMediaDestroyEngine(), "engine destroyed");
  }

  // A stream whose parameter sets come only in the SDP's sprop-parameter-sets: the value handed
  // to the receive-only channel through nMediaSetVideoParameterSets, all 30 pictures of the
  // packets put in are decoded and shown in Java. Input: the folder's files "packets" (each
  // with its length, 4 bytes big-endian) and "sprop".
  private void spropOnly(String dir) throws Exception {
    final int w = 320, h = 240;
    ByteBuffer packets = ByteBuffer.wrap(Files.readAllBytes(Paths.get(dir, "packets")));
    String sprop = new String(Files.readAllBytes(Paths.get(dir, "sprop")), StandardCharsets.US_ASCII);
    VideoController.setDevice(new Camera());
    check(TovraMediaEngine.nMediaCreateEngine(), "engine");
    int ch = TovraMediaEngine.nMediaCreateVideo();
    check(ch == 0, "video channel 0");
    TovraMediaEngine.nMediaSetVideoNegoInfo(ch, 2, 96, w, h, 30, 500000, 4, "", "", 0, 0, false, true);
    check(TovraMediaEngine.nMediaSetVideoExtTransportListener(ch) == 0, "video listener");
    check(!TovraMediaEngine.nMediaSetVideoParameterSets(ch, "Z0LAHtkA,!!"), "a value that is no base64 refused");
    check(!TovraMediaEngine.nMediaSetVideoParameterSets(7, sprop), "refused for a missing channel");
    check(TovraMediaEngine.nMediaSetVideoParameterSets(ch, sprop), "the SDP's parameter sets taken: " + sprop);
    check(TovraMediaEngine.nMediaStartVideo(ch), "video started");
    VideoController.OnRxSurfaceViewState(0, 0);
    int put = 0;
    while (packets.remaining() >= 4) {
      byte[] p = new byte[packets.getInt()];
      packets.get(p);
      check(TovraMediaEngine.nMediaPutVideoData(ch, 0, p, p.length), "packet " + put + " taken");
      ++put;
    }
    List<Event> shown = await("shown", 30);
    check(shown.size() == 30, "30 pictures shown in Java, got " + shown.size() + " of " + put + " packets");
    for (Event e : shown) check(e.length == w * h, "luma size " + e.length);
    check(TovraMediaEngine.nMediaStopVideo(ch), "video stopped");
    check(TovraMediaEngine.nMediaDestroyEngine(), "engine destroyed");
  }

  public static void main(String[] args) throws Exception {
    System.load(args[0]);
    String c = args[1];
    MediaEngineCheck check = new MediaEngineCheck();
    TovraMediaEngine.setListener(check);
    if (!c.equals("natives")) EngineProbe.logOn();
    switch (c) {
      case "natives": natives(); break;
      case "transport": check.transport(); break;
      case "keepalive": check.keepAlive(); break;
      case "srtparray": check.srtpArray(); break;
      case "userdata": check.userData(); break;
      case "userfiles": check.userFiles(args[2]); break;
      case "videocall": check.videoCall(); break;
      case "sprop": check.spropOnly(args[2]); break;
      default: check(false, "unknown case " + c);
    }
    System.out.println("PASS " + c);
    System.exit(0);
  }
}
