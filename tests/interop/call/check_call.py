#!/usr/bin/env python3
"""The demo's call as a test: installs the build tree into a fresh prefix, runs tools/demo
against it with the loopback traffic recorded, and checks the recording with tshark: each
user's REGISTER answered 401 then 200, the INVITE ladder through the proxy (INVITE, 100, 180,
200, ACK on both legs), RTP both ways for the call's 5 s (at least 200 packets each way, no
sequence number missing), the MESSAGE and the BYE answered 200; and checks that what each side's
speaker played holds the other side's tone.

usage: check_call.py BUILD_DIR

The run's files (the installed SDK, the recording, the logs and WAV files) go to a fresh folder
under /tmp, removed when every check passed.
"""
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
TONES = {"alice": 500, "bob": 1200}
errors = []


def check(ok, text):
    print("%s: %s" % ("ok" if ok else "FAILED", text))
    if not ok:
        errors.append(text)


def tshark(pcap, decode, display, fields):
    cmd = ["tshark", "-r", pcap, "-n", "-Y", display, "-T", "fields", "-E", "separator=|"]
    for d in decode:
        cmd += ["-d", d]
    for f in fields:
        cmd += ["-e", f]
    r = subprocess.run(cmd, capture_output=True, text=True)
    if r.returncode != 0:
        check(False, "tshark: " + r.stderr[-2000:])
    return [line.split("|") for line in r.stdout.splitlines() if line]


def goertzel(samples, hz, rate=8000):
    k = 2 * math.cos(2 * math.pi * hz / rate)
    s1 = s2 = 0.0
    for x in samples:
        s1, s2 = x + k * s1 - s2, s1
    return s1 * s1 + s2 * s2 - k * s1 * s2


def wav_samples(path):
    data = open(path, "rb").read()
    if len(data) < 44 or data[:4] != b"RIFF":
        return []
    n = struct.unpack("<I", data[40:44])[0]
    pcm = data[44:44 + n]
    return list(struct.unpack("<%dh" % (len(pcm) // 2), pcm[:len(pcm) // 2 * 2]))


def main():
    build = sys.argv[1]
    work = tempfile.mkdtemp(prefix="qx-sdk-call-")
    failed = run(build, work)
    if failed:
        print("work kept in " + work)
    else:
        shutil.rmtree(work, ignore_errors=True)
    return failed


def run(build, work):
    prefix = os.path.join(work, "prefix")
    subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True, stdout=subprocess.DEVNULL)
    pcap = os.path.join(work, "call.pcapng")
    demo = subprocess.run([os.path.join(TOP, "tools", "demo"), "--sdk", prefix, "--work", os.path.join(work, "run"),
                           "--seconds", "5", "--capture", pcap], capture_output=True, text=True, timeout=240,
                          env=dict(os.environ, DEMO_LOG="1"))
    print(demo.stdout)
    check(demo.returncode == 0, "tools/demo ends with every step seen")
    out = demo.stdout
    check('bob: MESSAGE from sip:alice@example.com: "hello bob, this is alice"' in out, "bob read the MESSAGE")
    if not os.path.exists(pcap):
        check(False, "a recording of the run")
        return 1

    # The proxy's port, from its configuration.
    port = None
    for line in open(os.path.join(work, "run", "kamailio.cfg")):
        if line.startswith("listen=udp:127.0.0.1:"):
            port = line.strip().rsplit(":", 1)[1]
    check(port is not None, "the proxy's port from its configuration")
    decode = ["udp.port==%s,sip" % port, "tcp.port==%s,sip" % port]
    # Only this run's signalling: what went to or came from its proxy (other programs may use
    # the loopback meanwhile).
    ours = "(udp.port == %s || tcp.port == %s)" % (port, port)
    sip = tshark(pcap, decode, "sip && " + ours, ["frame.number", "udp.srcport", "tcp.srcport", "udp.dstport", "tcp.dstport",
                                      "sip.Method", "sip.Status-Code", "sip.CSeq.method", "sip.from.user"])

    def legs(method=None, status=None, cseq=None):
        """(source port, destination port) of each matching message, in order."""
        found = []
        for f in sip:
            src = f[1] or f[2]
            dst = f[3] or f[4]
            if method and f[5] != method:
                continue
            if status and f[6] != status:
                continue
            if cseq and f[7] != cseq:
                continue
            found.append((src, dst, f[8]))
        return found

    for user in ("alice", "bob"):
        answers = [f[6] for f in sip if f[7] == "REGISTER" and f[6] and f[8] == user]
        check(answers[:2] == ["401", "200"], "%s's REGISTER answered 401 then 200 (saw %s)" % (user, answers))
    # The INVITE ladder: every message once towards the proxy and once from it.
    for what, kw in (("INVITE", {"method": "INVITE"}), ("100", {"status": "100", "cseq": "INVITE"}),
                     ("180", {"status": "180", "cseq": "INVITE"}), ("200", {"status": "200", "cseq": "INVITE"}),
                     ("ACK", {"method": "ACK"}), ("MESSAGE", {"method": "MESSAGE"}),
                     ("MESSAGE 200", {"status": "200", "cseq": "MESSAGE"}), ("BYE", {"method": "BYE"}),
                     ("BYE 200", {"status": "200", "cseq": "BYE"})):
        found = legs(**kw)
        to_proxy = [f for f in found if f[1] == port]
        from_proxy = [f for f in found if f[0] == port]
        # kamailio answers the INVITE with 100 itself: that one only comes from the proxy.
        need_to = 0 if what == "100" else 1
        check(len(to_proxy) >= need_to and len(from_proxy) >= 1,
              "%s through the proxy (%d to it, %d from it)" % (what, len(to_proxy), len(from_proxy)))

    # RTP on the ports the SDP bodies named.
    media = sorted({p for f in tshark(pcap, decode, "sdp && " + ours, ["sdp.media.port"]) for p in f[0].split(",") if p})
    check(len(media) == 2, "two audio ports in the SDP bodies: %s" % media)
    rtp_decode = decode + ["udp.port==%s,rtp" % p for p in media]
    rtp = tshark(pcap, rtp_decode, "rtp", ["udp.srcport", "udp.dstport", "rtp.seq", "rtp.p_type", "frame.time_relative"])
    for a, b in ((media[0], media[1]), (media[1], media[0])) if len(media) == 2 else ():
        way = [f for f in rtp if f[0] == a and f[1] == b]
        seqs = [int(f[2]) for f in way]
        check(len(way) >= 200, "RTP %s -> %s: %d packets (at least 200)" % (a, b, len(way)))
        if seqs:
            # 16-bit sequence numbers counted on from the first (RFC 3550 A.1).
            unwrapped, base = [], 0
            for i, s in enumerate(seqs):
                if i and s < seqs[i - 1] - 30000:
                    base += 65536
                unwrapped.append(s + base)
            missing = (max(unwrapped) - min(unwrapped) + 1) - len(set(unwrapped))
            check(missing == 0, "RTP %s -> %s: no sequence number missing (%d missing)" % (a, b, missing))
            check(all(f[3] == "0" for f in way), "RTP %s -> %s: PCMU (payload type 0)" % (a, b))
            span = float(way[-1][4]) - float(way[0][4])
            check(span >= 4.5, "RTP %s -> %s for %.1f s" % (a, b, span))

    # Each speaker played the other side's tone: its power stands far above the own tone's.
    for user, peer in (("alice", "bob"), ("bob", "alice")):
        samples = wav_samples(os.path.join(work, "run", user + "-speaker.wav"))
        check(len(samples) >= 8000 * 4, "%s's speaker played %.1f s" % (user, len(samples) / 8000.0))
        middle = samples[8000:8000 * 4]
        heard = goertzel(middle, TONES[peer]) if middle else 0.0
        own = goertzel(middle, TONES[user]) if middle else 0.0
        check(heard > 100 * max(own, 1.0), "%s heard %s's %d Hz tone (power %.3g against %.3g at %d Hz)" %
              (user, peer, TONES[peer], heard, own, TONES[user]))

    check_logs(os.path.join(work, "run"))
    print("%d errors" % len(errors))
    return 1 if errors else 0


def check_logs(run):
    """What each side logged (DEMO_LOG=1: standard error and a log file): a normal call writes
    no error or warning line, no digest response, and the log file is its owner's alone."""
    for user in ("alice", "bob"):
        texts = {user + ".log": open(os.path.join(run, user + ".log"), errors="replace").read()}
        home = os.path.join(run, user)
        files = [f for f in os.listdir(home) if f.endswith(".log")] if os.path.isdir(home) else []
        check(len(files) == 1, "%s wrote one log file (%s)" % (user, files))
        for f in files:
            path = os.path.join(home, f)
            mode = os.stat(path).st_mode & 0o777
            check(mode == 0o600, "%s's log file %s is 0600 (it is %o)" % (user, f, mode))
            texts[user + "/" + f] = open(path, errors="replace").read()
        for name, text in texts.items():
            lines = text.splitlines()
            # "E/" and "W/" on standard error, "*ERROR*" and "<WARN>" in the file
            bad = [l for l in lines if l.startswith(("E/", "W/")) or "|*ERROR* " in l or "|<WARN> " in l]
            check(not bad, "%s: no error or warning line (%d: %s)" % (name, len(bad), bad[:5]))
            check("Authorization: Digest" in text, "%s holds the REGISTER's credentials" % name)
            digests = re.findall(r'response\s*=\s*"?[0-9a-fA-F]{32}', text)
            check(not digests, "%s: no digest response value (%s)" % (name, digests[:3]))
            check("password in regApi=********, len" not in text, "%s: no password length" % name)


if __name__ == "__main__":
    sys.exit(main())
