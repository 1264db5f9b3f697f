package com.tovra.tme;

/**
 * The Java side of the media engine. The native library asks it once, while loading, for the
 * device model and brand. On a device these come from the platform's build record; on a host
 * (tests, the demo) from the system properties "tovra.device.model" and "tovra.device.brand".
 *
 * <p>The natives drive the media engine (a boolean result is true for success); the engine's
 * events come back through the static cbon* methods, on engine threads, to the {@link Listener}
 * set with {@link #setListener}. Byte arrays handed to the listener are copies it may keep.
 */
public final class TovraMediaEngine {
  private TovraMediaEngine() {}

  /** What the engine reports. Every method is called on an engine thread and must return soon. */
  public interface Listener {
    void onReceiveDTMF(int channel, int key);

    void onAudioRtp(int channel, byte[] packet, int length);

    void onAudioRtcp(int channel, byte[] packet, int length);

    void onVideoRtp(int channel, byte[] packet, int length);

    void onVideoRtcp(int channel, byte[] packet, int length);

    void onAudioSendUserData(int channel, byte[] frame, int length);

    void onAudioPlayUserData(int channel, byte[] frame, int length);

    void onSendUserEndOfFile(int channel);

    void onPlayUserEndOfFile(int channel);
  }

  private static volatile Listener listener;

  public static void setListener(Listener l) {
    listener = l;
  }

  public static String fnGetAndroidModel() {
    return System.getProperty("tovra.device.model", "");
  }

  public static String fnGetAndroidBrand() {
    return System.getProperty("tovra.device.brand", "");
  }

  // ---- Callbacks from the engine ----

  public static void cbonReceiveDTMF(int channel, int key) {
    Listener l = listener;
    if (l != null) l.onReceiveDTMF(channel, key);
  }

  public static void cbonAudioRTPExtTransportCallback(int channel, byte[] packet, int length) {
    Listener l = listener;
    if (l != null) l.onAudioRtp(channel, packet, length);
  }

  public static void cbonAudioRTCPExtTransportCallback(int channel, byte[] packet, int length) {
    Listener l = listener;
    if (l != null) l.onAudioRtcp(channel, packet, length);
  }

  public static void cbonVideoRTPExtTransportCallback(int channel, byte[] packet, int length) {
    Listener l = listener;
    if (l != null) l.onVideoRtp(channel, packet, length);
  }

  public static void cbonVideoRTCPExtTransportCallback(int channel, byte[] packet, int length) {
    Listener l = listener;
    if (l != null) l.onVideoRtcp(channel, packet, length);
  }

  public static void cbonAudioSendUserDataCallback(int channel, byte[] frame, int length) {
    Listener l = listener;
    if (l != null) l.onAudioSendUserData(channel, frame, length);
  }

  public static void cbonAudioPlayUserDataCallback(int channel, byte[] frame, int length) {
    Listener l = listener;
    if (l != null) l.onAudioPlayUserData(channel, frame, length);
  }

  public static void cbonSendUserEndoffile(int channel) {
    Listener l = listener;
    if (l != null) l.onSendUserEndOfFile(channel);
  }

  public static void cbonPlayUserEndoffile(int channel) {
    Listener l = listener;
    if (l != null) l.onPlayUserEndOfFile(channel);
  }

  // ---- Settings ----

  public static native void nMediaSetLog(int level, String path);

  public static native boolean nMediaCompressLog(String source, String target);

  public static native boolean nMediaSetProperty(int key, long value);

  public static native long nMediaGetProperty(int key);

  public static native boolean nMediaSetAudioPath(int path);

  public static native boolean nMediaTuneAudio(int key, int path, int[] values, int count);

  // ---- Engine and listeners ----

  public static native boolean nMediaCreateEngine();

  public static native boolean nMediaDestroyEngine();

  public static native int nMediaSetDTMFListener(int channel);

  public static native int nMediaSetAudioExtTransportListener(int channel);

  public static native int nMediaSetVideoExtTransportListener(int channel);

  public static native int nMediaStartAudioSendUserCallback(int channel);

  public static native int nMediaStartAudioPlayUserCallback(int channel);

  public static native int nMediaStopAudioSendUserCallback(int channel);

  public static native int nMediaStopAudioPlayUserCallback(int channel);

  public static native boolean nMediaStartAudioSendUserFile(int channel, String path, int format, boolean loop);

  public static native boolean nMediaStartAudioPlayUserFile(int channel, String path, int format, boolean loop);

  public static native boolean nMediaStopAudioSendUserFile(int channel);

  public static native boolean nMediaStopAudioPlayUserFile(int channel);

  // ---- Channels ----

  public static native int nMediaCreateAudio();

  public static native int nMediaCreateVideo();

  public static native boolean nMediaDestroyAudio(int channel);

  public static native boolean nMediaDestroyVideo(int channel);

  public static native void nMediaSetAudioNegoInfo(int channel, int codec, int payloadType, int ptime,
      int dtmfPayloadType, int ipVersion, String localAddress, String remoteAddress, int localPort,
      int remotePort, boolean send, boolean receive);

  public static native void nMediaSetVideoNegoInfo(int channel, int codec, int payloadType, int width, int height,
      int frameRate, int bitRate, int ipVersion, String localAddress, String remoteAddress, int localPort,
      int remotePort, boolean send, boolean receive);

  /**
   * The peer's H.264 sprop-parameter-sets value (RFC 6184 8.1), decoded before the received
   * stream from the next receive start; null or empty forgets them.
   */
  public static native boolean nMediaSetVideoParameterSets(int channel, String spropParameterSets);

  public static native boolean nMediaSetAudioSecurity(int channel, int algorithm, boolean protectSentRtcp,
      boolean protectReceivedRtcp, String sendKey, String receiveKey);

  public static native boolean nMediaSetVideoSecurity(int channel, int algorithm, boolean protectSentRtcp,
      boolean protectReceivedRtcp, String sendKey, String receiveKey);

  public static native boolean nMediaStartAudio(int channel);

  public static native boolean nMediaStartAudioTx(int channel);

  public static native boolean nMediaStartAudioRx(int channel);

  public static native boolean nMediaStopAudio(int channel);

  public static native boolean nMediaStopAudioTx(int channel);

  public static native boolean nMediaStopAudioRx(int channel);

  public static native boolean nMediaPauseAudioTx(int channel);

  public static native boolean nMediaPauseAudioRx(int channel);

  public static native boolean nMediaResumeAudioTx(int channel);

  public static native boolean nMediaResumeAudioRx(int channel);

  public static native boolean nMediaStartVideo(int channel);

  public static native boolean nMediaStartVideoTx(int channel);

  public static native boolean nMediaStartVideoRx(int channel);

  public static native boolean nMediaStopVideo(int channel);

  public static native boolean nMediaStopVideoTx(int channel);

  public static native boolean nMediaStopVideoRx(int channel);

  public static native boolean nMediaPauseVideoTx(int channel);

  public static native boolean nMediaPauseVideoRx(int channel);

  public static native boolean nMediaResumeVideoTx(int channel);

  public static native boolean nMediaResumeVideoRx(int channel);

  public static native boolean nMediaDumpAudio(int channel, String pathPrefix);

  public static native boolean nMediastartAudioRecord(int channel, String path, int format);

  public static native boolean nMediastopAudioRecord(int channel);

  public static native boolean nMediaSendDTMF(int channel, int key);

  public static native boolean nMediaSetVADMode(int channel, int type, int hangOver);

  public static native boolean nMediaSetMute(int channel, int mute);

  public static native boolean nMediaPutAudioData(int channel, int isRtcp, byte[] packet, int length);

  public static native boolean nMediaPutVideoData(int channel, int isRtcp, byte[] packet, int length);

  public static native int nMediaGetAudioRTCPStatistics(int channel, int selector);

  public static native int nMediaGetVideoRTCPStatistics(int channel, int selector);

  public static native boolean nMediaSetAudioKeepAlive(int channel, int enable, int interval);

  public static native boolean nMediaSetVideoKeepAlive(int channel, int enable, int interval);

  public static native boolean nMediaSetAudioRTCPSend(int channel, int on);

  public static native boolean nMediaSetVideoRTCPSend(int channel, int on);

  public static native boolean nMediaSetAudioSocketOption(int channel, int protocol, int option, byte[] value,
      int length);

  public static native boolean nMediaSetVideoSocketOption(int channel, int protocol, int option, byte[] value,
      int length);

  public static native boolean nMediaSetAudioProperty(int channel, int key, int value);

  public static native boolean nMediaSetVideoProperty(int channel, int key, int value);

  public static native long nMediaGetAudioProperty(int channel, long key);

  public static native long nMediaGetVideoProperty(int channel, int key);

  public static native int nMediaGetAudioChannelState(int channel);

  public static native int nMediaGetVideoChannelState(int channel);

  // ---- Codecs and devices ----

  public static native int nMediaGetAudioCodecCnt();

  public static native int nGetVideoCodecCount();

  public static native String nMediaGetAudioCodecName(int index);

  public static native String nGetVideoCodecName(int index);

  public static native boolean nMediaSetCamera(int camera);

  public static native int nMediaGetCamera();

  public static native int nMediaGetCameraCnt();

  public static native boolean nMediaSetLocalDisplayPosition(int channel, int a, int b, int c, int d);

  public static native boolean nMediaSetRemoteDisplayPosition(int channel, int a, int b, int c, int d);
}
