#!/usr/bin/env python3
"""Checks with nm -D that the client SDK library exports the 24 peer-call functions, the
natives of com/tovra/quorvix/QuorvixClientSdk, the load hooks and native_ExecuteApp as plain
text symbols, and that the bridge's own helpers stay hidden.

usage: check_qv_exports.py LIBRARY
"""
import subprocess
import sys

API = ["SetLogger", "SetIMSConfiguration", "SetStunServerAddr", "SetTurnServerAddr", "SetICEConfig",
       "Start", "Stop", "Register", "Deregister", "SetIncomingCallCB", "SetCallStateCB", "SetDataCB",
       "CreateCall", "DialUp", "Alerting", "Accept", "Hangup", "GetDataTransferPath", "MediaStart",
       "MediaHandling", "MediaStop", "SendMessage", "SetRecvMessageCB"]
NATIVES = ["nSetLogger", "nSetIMSConfiguration", "nSetStunServerAddr", "nSetTurnServerAddr", "nSetICEConfig",
           "nStart", "nStop", "nRegister", "nDeregister", "nCreateCall", "nSetDataListener", "nDialUp",
           "nAlerting", "nAccept", "nHangup", "nGetDataTransferPath", "nMediaStart", "nMediaHandling",
           "nMediaStop", "nPutData", "nSendMessage"]


def main():
    out = subprocess.run(["nm", "-D", "--defined-only", sys.argv[1]], check=True, capture_output=True,
                         text=True).stdout
    symbols = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 3:
            symbols[parts[2]] = parts[1]
    # One of the 24 is spelt with a double v.
    expected = ["qxQuorvix" + n for n in API] + ["qxQuorvvixPutData"]
    expected += ["Java_com_tovra_quorvix_QuorvixClientSdk_" + n for n in NATIVES]
    expected += ["JNI_OnLoad", "JNI_OnUnload", "native_ExecuteApp"]
    errors = []
    if len(API) + 1 != 24 or len(NATIVES) != 21:
        errors.append("the lists above are wrong")
    for name in expected:
        if symbols.get(name) != "T":
            errors.append("%s: %s, expected a text symbol" % (name, symbols.get(name, "missing")))
    others = [s for s in symbols if (s.startswith("qxQuorv") or s.startswith("Java_com_tovra_quorvix")) and
              s not in expected]
    if others:
        errors.append("unexpected exports: " + ", ".join(sorted(others)))
    hidden = [s for s in symbols if "qxqvjni" in s]
    if hidden:
        errors.append("bridge helpers visible: " + ", ".join(hidden))
    for e in errors:
        print(e)
    print("%d exports checked, %d errors" % (len(expected), len(errors)))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
