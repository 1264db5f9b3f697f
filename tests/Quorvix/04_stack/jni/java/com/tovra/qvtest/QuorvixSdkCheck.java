package com.tovra.qvtest;

import com.tovra.quorvix.QuorvixClientSdk;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * Drives the peer-call engine through the natives of com.tovra.quorvix.QuorvixClientSdk on a
 * real JVM and checks the results and the callbacks that reach its static methods. Arguments:
 * the library to load, the case, and for "register" the registrar's configuration values.
 * Prints "PASS case" and exits 0, or the failure and exits 1.
 */
public final class QuorvixSdkCheck implements QuorvixClientSdk.Listener {
  private final Thread main = Thread.currentThread();
  private final List<String> events = new ArrayList<>();

  // Each event with "@java" when it came on the main thread, "@native" otherwise.
  private synchronized void add(String e) {
    events.add(e + (Thread.currentThread() == main ? " @java" : " @native"));
    notifyAll();
  }

  synchronized List<String> await(String prefix, int n) throws InterruptedException {
    long end = System.currentTimeMillis() + 20000;
    while (of(prefix).size() < n && System.currentTimeMillis() < end) wait(50);
    return of(prefix);
  }

  synchronized List<String> of(String prefix) {
    List<String> out = new ArrayList<>();
    for (String e : events) if (e.startsWith(prefix)) out.add(e);
    return out;
  }

  public void onRegisterState(int state) {
    add("reg " + state);
  }

  public void onRecvMessage(String from, String text) {
    add("recv " + from + "|" + text);
  }

  public void onCallIncoming(String remoteId, int callId, int callType) {
    add("incoming " + remoteId + " " + callId + " " + callType);
  }

  public void onCallState(String remoteUri, int callId, int state, int errorCode) {
    add("state " + remoteUri + " " + callId + " " + state + " " + errorCode);
  }

  public void onData(int callId, int direction, int channel, byte[] data, int length) {
    add("data " + callId + " " + direction + " " + channel + " " + Arrays.toString(data) + " " + length);
  }

  public void onSendMessageResult(String to, String text, int result) {
    add("result " + to + "|" + text + "|" + result);
  }

  private static void check(boolean ok, String what) {
    if (!ok) {
      System.out.println("FAIL: " + what);
      System.exit(1);
    }
  }

  private static void expect(Object got, Object want, String what) {
    check(want.equals(got), what + ": got " + got + ", want " + want);
  }

  // The natives' results over an engine that is not started, then started but not registered.
  static void natives() {
    check(QuorvixClientSdk.nSetLogger(2, null), "logger, system log only");
    check(!QuorvixClientSdk.nSetLogger(5, "x.log"), "log level 5 refused");
    check(!QuorvixClientSdk.nSetICEConfig(7, 1), "ICE key 7 refused");
    check(QuorvixClientSdk.nSetICEConfig(3, 0), "ICE key 3");
    check(!QuorvixClientSdk.nSetStunServerAddr(null, 3478), "null STUN address");
    // The port is cut to 16 bits: 65536 + 3478 is 3478, 65536 is 0.
    check(QuorvixClientSdk.nSetStunServerAddr("127.0.0.1", 65536 + 3478), "STUN port cut to 3478");
    check(!QuorvixClientSdk.nSetStunServerAddr("127.0.0.1", 65536), "STUN port cut to 0");
    check(!QuorvixClientSdk.nSetTurnServerAddr("", 3478), "empty TURN address");
    check(!QuorvixClientSdk.nSetTurnServerAddr("127.0.0.1", 65536), "TURN port cut to 0");
    check(QuorvixClientSdk.nSetTurnServerAddr("127.0.0.1", 3478), "TURN address");
    check(!QuorvixClientSdk.nSetIMSConfiguration(new String[] {"HomeDomain", "Expires"}, new String[] {"x"}),
        "fewer values than keys");
    check(!QuorvixClientSdk.nSetIMSConfiguration(null, null), "no arrays");
    expect(QuorvixClientSdk.nStop(), 0, "stop when never started");
    check(!QuorvixClientSdk.nRegister(), "register when not started");
    check(QuorvixClientSdk.nDeregister(), "deregister when not started");
    expect(QuorvixClientSdk.nCreateCall(), -1, "call when not started");
    check(!QuorvixClientSdk.nSetDataListener(0), "data listener when not started");
    check(!QuorvixClientSdk.nDialUp(0, null, 1), "dial when not started");
    check(!QuorvixClientSdk.nAlerting(0, 180), "alerting when not started");
    check(!QuorvixClientSdk.nAccept(0), "accept when not started");
    check(!QuorvixClientSdk.nHangup(0), "hang-up when not started");
    expect(QuorvixClientSdk.nGetDataTransferPath(0), "", "path when not started");
    check(!QuorvixClientSdk.nMediaStart(0, 1, true), "media start when not started");
    check(!QuorvixClientSdk.nMediaHandling(0, 0x10, 0x20), "media handling when not started");
    check(QuorvixClientSdk.nMediaStop(0), "media stop without a media session");
    check(!QuorvixClientSdk.nSendMessage("sip:bob@example.com", "hi"), "text when not started");
    QuorvixClientSdk.nPutData(0, 5, new byte[4], 4);
    QuorvixClientSdk.nPutData(0, 5, new byte[4], 9);
    QuorvixClientSdk.nPutData(0, 5, null, 0);

    check(QuorvixClientSdk.nStart("127.0.0.1"), "start");
    check(QuorvixClientSdk.nStart("127.0.0.1"), "second start");
    expect(QuorvixClientSdk.nCreateCall(), -1, "call before registration");
    expect(QuorvixClientSdk.nGetDataTransferPath(3), "NONE", "path of a call id without a record");
    // Only audio 1 asks for audio: (2, false) asks for nothing, which needs no call and succeeds;
    // (1, false) and (2, true) each ask for a medium of call 0, which does not exist.
    check(QuorvixClientSdk.nMediaStart(0, 2, false), "media start of nothing");
    check(!QuorvixClientSdk.nMediaStart(0, 1, false), "audio start without a call");
    check(!QuorvixClientSdk.nMediaStart(0, 2, true), "video start without a call");
    check(!QuorvixClientSdk.nSendMessage("sip:bob@example.com", null), "null text");
    check(QuorvixClientSdk.nDeregister(), "deregister when not registered");
    expect(QuorvixClientSdk.nStop(), 0, "stop");
    expect(QuorvixClientSdk.nCreateCall(), -1, "call after stop");
  }

  // Every callback with its values, from a native thread and from this Java thread.
  void callbacks() {
    for (boolean onNative : new boolean[] {true, false}) {
      synchronized (this) {
        events.clear();
      }
      check(SdkProbe.fireAll(onNative), onNative ? "native thread detached again" : "Java thread still attached");
      String t = onNative ? " @native" : " @java";
      List<String> want = Arrays.asList(
          "reg 3" + t,
          "recv sip:alice@example.com|hi \u00e9" + t,
          "incoming alice 2 3" + t,
          "state sip:alice@example.com 2 64 -1" + t,
          "data 2 1 5 [0, 1, 127, -128, -1] 5" + t,
          "result sip:bob@example.com|text|-1" + t,
          "recv |x" + t,
          "data 1 0 1 [] 0" + t,
          "recv a\ufffdb|\ufffd\ufffd|\ufffd|\ud83d\ude00|\ud83d\ude00|\ufffd\ufffd" + t);
      synchronized (this) {
        for (int i = 0; i < want.size(); ++i) {
          expect(i < events.size() ? events.get(i) : "<none>", want.get(i), "event " + i);
        }
        expect(events.size(), want.size(), "events");
      }
    }
  }

  // The call, incoming-call and message callbacks are installed by the first registration
  // state 0, and only by it.
  static void install() {
    check(QuorvixClientSdk.nSetLogger(0, null), "logger");
    String[] setters = {"qxQuorvixSetCallStateCB(", "qxQuorvixSetIncomingCallCB(", "qxQuorvixSetRecvMessageCB("};
    SdkProbe.logClear();
    SdkProbe.fireRegisterState(1);
    for (String s : setters) expect(SdkProbe.logPriority("", s), -1, s + " after state 1");
    SdkProbe.fireRegisterState(0);
    for (String s : setters) check(SdkProbe.logPriority("ZTRT", s) >= 0, s + " after state 0");
    // The bridge's own lines: debug priority, its tag.
    SdkProbe.logClear();
    QuorvixClientSdk.nPutData(0, 5, new byte[4], 9);
    expect(SdkProbe.logPriority("QuorvixClientSdk_JNI", "nPutData: length 9 outside the array"), 3, "bridge line");
  }

  // Registration through kamailio, then a text that kamailio answers 404.
  void register(String[] values) throws InterruptedException {
    String[] keys = {"LocalPort", "HomeDomain", "OutboundProxy", "PublicUri", "PrivateUri", "Password", "RegistrarUri",
        "TscpPassword"};
    check(QuorvixClientSdk.nSetLogger(0, null), "logger");
    check(QuorvixClientSdk.nSetIMSConfiguration(keys, values), "configuration");
    check(QuorvixClientSdk.nSetTurnServerAddr("127.0.0.1", 3478), "TURN address");
    check(QuorvixClientSdk.nStart("127.0.0.1"), "start");
    check(QuorvixClientSdk.nRegister(), "register");
    expect(await("reg", 1), Arrays.asList("reg 0 @native"), "registration state");
    check(QuorvixClientSdk.nSendMessage("sip:bob@example.com", "hello \u00e9"), "text sent");
    expect(await("result", 1), Arrays.asList("result sip:bob@example.com|hello \u00e9|404 @native"), "text result");
    expect(QuorvixClientSdk.nCreateCall(), 0, "first call slot");
    // Nothing is written for a call whose path is not up; a slot without a call says "NONE".
    expect(QuorvixClientSdk.nGetDataTransferPath(0), "", "path before the call is up");
    expect(QuorvixClientSdk.nGetDataTransferPath(1), "NONE", "path of a free slot");
    check(QuorvixClientSdk.nDeregister(), "deregister");
    expect(QuorvixClientSdk.nStop(), 0, "stop");
  }

  public static void main(String[] args) throws Exception {
    System.load(args[0]);
    String c = args[1];
    QuorvixSdkCheck check = new QuorvixSdkCheck();
    QuorvixClientSdk.setListener(check);
    switch (c) {
      case "natives": natives(); break;
      case "callbacks": check.callbacks(); break;
      case "install": install(); break;
      case "register": check.register(Arrays.copyOfRange(args, 2, args.length)); break;
      default: check(false, "unknown case " + c);
    }
    System.out.println("PASS " + c);
    System.exit(0);
  }
}
