package com.tovra.quorvix;

/**
 * The Java side of the peer-call engine of libqxQuorvixClientSDK. A boolean result of a native
 * is true for success. The engine's events come back through the static cbOn* methods, on engine
 * threads, to the {@link Listener} set with {@link #setListener}; call, incoming-call and
 * message events only after the first successful registration (state 0), a call's data only
 * after {@link #nSetDataListener} for that call.
 */
public final class QuorvixClientSdk {
  private QuorvixClientSdk() {}

  /** What the engine reports. Every method is called on an engine thread and must return soon. */
  public interface Listener {
    /** 0 registered, 1 logged out, 2 authentication failed, 3 time-out, 4 network or protocol error, -1 other. */
    void onRegisterState(int state);

    void onRecvMessage(String from, String text);

    void onCallIncoming(String remoteId, int callId, int callType);

    /** States 32 answered, 48 disconnected, 64 connected, 80 closed. */
    void onCallState(String remoteUri, int callId, int state, int errorCode);

    /** direction 1 received, 0 sent media; the array is a copy the listener may keep. */
    void onData(int callId, int direction, int channel, byte[] data, int length);

    /** result -1 delivered, else the failure code. */
    void onSendMessageResult(String to, String text, int result);
  }

  private static volatile Listener listener;

  public static void setListener(Listener l) {
    listener = l;
  }

  // ---- Natives ----

  public static native boolean nSetLogger(int level, String logFile);

  /** keys[i] takes values[i]; the section follows from the key. */
  public static native boolean nSetIMSConfiguration(String[] keys, String[] values);

  public static native boolean nSetStunServerAddr(String address, int port);

  public static native boolean nSetTurnServerAddr(String address, int port);

  public static native boolean nSetICEConfig(int key, int value);

  public static native boolean nStart(String localIp);

  public static native int nStop();

  public static native boolean nRegister();

  public static native boolean nDeregister();

  /** The new call's id, or -1. */
  public static native int nCreateCall();

  public static native boolean nSetDataListener(int callId);

  public static native boolean nDialUp(int callId, String uri, int type);

  public static native boolean nAlerting(int callId, int code);

  public static native boolean nAccept(int callId);

  public static native boolean nHangup(int callId);

  /** "NONE", "P2P" or "RELAY"; empty when the engine wrote nothing. */
  public static native String nGetDataTransferPath(int callId);

  /** audio 1 starts audio; video true starts video. */
  public static native boolean nMediaStart(int callId, int audio, boolean video);

  public static native boolean nMediaHandling(int callId, int audio, int video);

  public static native boolean nMediaStop(int callId);

  public static native void nPutData(int callId, int channel, byte[] data, int length);

  public static native boolean nSendMessage(String to, String text);

  // ---- Callbacks from the engine ----

  public static void cbOnRegisterState(int state) {
    Listener l = listener;
    if (l != null) l.onRegisterState(state);
  }

  public static void cbOnRecvMessage(String from, String text) {
    Listener l = listener;
    if (l != null) l.onRecvMessage(from, text);
  }

  public static void cbOnCallIncoming(String remoteId, int callId, int callType) {
    Listener l = listener;
    if (l != null) l.onCallIncoming(remoteId, callId, callType);
  }

  public static void cbOnCallState(String remoteUri, int callId, int state, int errorCode) {
    Listener l = listener;
    if (l != null) l.onCallState(remoteUri, callId, state, errorCode);
  }

  public static void cbOnData(int callId, int direction, int channel, byte[] data, int length) {
    Listener l = listener;
    if (l != null) l.onData(callId, direction, channel, data, length);
  }

  public static void cbOnSendMessageResult(String to, String text, int result) {
    Listener l = listener;
    if (l != null) l.onSendMessageResult(to, text, result);
  }
}
