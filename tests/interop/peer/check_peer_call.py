#!/usr/bin/env python3
"""A peer call between two engines in two processes, as applications of the installed SDK:
inside a network namespace of its own (ICE gathers only off loopback) with a veth pair
(10.77.0.1 and 10.77.0.2), kamailio (tools/demo's registrar and proxy) on 127.0.0.1 and coturn
with a long-term user on 10.77.0.1; alice on 10.77.0.1 calls bob on 10.77.0.2 over real SIP
through kamailio, both with the TURN credential set ("TurnUser"/"TurnPassword"). The first
selection datagram (the 16-byte ICE user fragment the controlling side sends to nominate the
pair) is lost on its way in (nftables in the namespace), so the controlled side takes the pair
only when it comes again, while the controlling side already sends. Checks that the call
connects, each side receives every numbered application data message the other sent from the
moment it was connected (none missing from the first to the last that came), audio RTP flows
both ways on the selected pair, the DTMF keys each side sends on it reach the other's media
engine as RFC 4733 events, the answers to the last requests (the caller's BYE, both
de-REGISTERs) reach open SIP sockets (no ICMP port unreachable for kamailio's datagrams, no
refused TCP connection in kamailio's log), and that coturn took the credential (its log shows a
successful allocation for the user).

usage: check_peer_call.py BUILD_DIR
"""
import importlib.machinery
import importlib.util
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
loader = importlib.machinery.SourceFileLoader("demo", os.path.join(TOP, "tools", "demo"))
demo = importlib.util.module_from_spec(importlib.util.spec_from_loader("demo", loader))
loader.exec_module(demo)

TURN_USER, TURN_PASSWORD = "turn-user", "turn-secret"
errors = []


def check(ok, text):
    print("%s: %s" % ("ok" if ok else "FAILED", text), flush=True)
    if not ok:
        errors.append(text)


# The first UDP datagram of 24 bytes (8 of header, a 16-byte user fragment) between the two
# addresses, either way (or relayed by coturn), is dropped as it arrives: the selection the
# controlling side sends.
LOSE_FIRST_SELECTION = """table inet qxlose {
  set seen { type inet_proto; flags dynamic; }
  chain in {
    type filter hook input priority 0; policy accept;
    ip saddr { 10.77.0.1, 10.77.0.2 } ip daddr { 10.77.0.1, 10.77.0.2 } udp length 24 meta l4proto @seen accept
    ip saddr { 10.77.0.1, 10.77.0.2 } ip daddr { 10.77.0.1, 10.77.0.2 } udp length 24 add @seen { meta l4proto } counter drop
  }
}
"""


def lost_selections():
    r = subprocess.run(["nft", "list", "chain", "inet", "qxlose", "in"], capture_output=True, text=True)
    m = re.search(r"counter packets (\d+)", r.stdout)
    return int(m.group(1)) if m else -1


def inside(build, work):
    subprocess.run("ip link set lo up && ip link add v0 type veth peer name v1 && "
                   "ip addr add 10.77.0.1/24 dev v0 && ip addr add 10.77.0.2/24 dev v1 && "
                   "ip link set v0 up && ip link set v1 up", shell=True, check=True)
    subprocess.run(["nft", "-f", "-"], input=LOSE_FIRST_SELECTION, text=True, check=True)
    prefix = os.path.join(work, "prefix")
    subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True, stdout=subprocess.DEVNULL)
    app_build = os.path.join(work, "app-build")
    for cmd in (["cmake", "-S", os.path.join(HERE, "app"), "-B", app_build, "-DCMAKE_PREFIX_PATH=" + prefix],
                ["cmake", "--build", app_build]):
        r = subprocess.run(cmd, capture_output=True, text=True)
        check(r.returncode == 0, " ".join(cmd[:2]) + r.stdout[-2000:] + r.stderr[-2000:])
        if r.returncode:
            return
    app = os.path.join(app_build, "peer_call")

    run = demo.Run(work)
    try:
        proxy = demo.free_port()
        with open(os.path.join(work, "kamailio.cfg"), "w") as f:
            f.write(demo.kamailio_config(proxy))
        run.start("kamailio", ["kamailio", "-f", os.path.join(work, "kamailio.cfg"), "-DD", "-E", "-Y", work,
                               "-P", os.path.join(work, "kamailio.pid")])
        turn_port = demo.free_port()
        turn_log = os.path.join(work, "turnserver.log")
        run.start("turnserver", ["turnserver", "-n", "-L", "10.77.0.1", "-p", str(turn_port), "--relay-ip",
                                 "10.77.0.1", "--no-tls", "--no-dtls", "--no-cli", "-a", "-u",
                                 TURN_USER + ":" + TURN_PASSWORD, "-r", "example.com", "--log-file", "stdout",
                                 "--simple-log", "-v", "--pidfile", os.path.join(work, "turn.pid"), "--userdb",
                                 os.path.join(work, "turndb"), "--no-software-attribute", "--fingerprint"])
        # ICMP on the loopback, where the SIP traffic with kamailio goes: a port unreachable
        # answering one of kamailio's datagrams means an answer found the SIP socket closed.
        pcap = os.path.join(work, "icmp.pcap")
        capture = run.start("tshark", ["tshark", "-i", "lo", "-f", "icmp", "-w", pcap])
        time.sleep(1.0)
        apps, lines = {}, {}
        for user, role, peer, ip in (("bob", "callee", "alice", "10.77.0.2"), ("alice", "caller", "bob", "10.77.0.1")):
            env = dict(os.environ)
            env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
            cmd = [app, role, user, demo.PASSWORDS[user], ip, str(demo.free_port()), str(proxy), peer, "10.77.0.1",
                   str(turn_port), TURN_USER, TURN_PASSWORD, "5"]
            apps[user] = run.start(user, cmd, env=env, stdout=subprocess.PIPE)
            lines[user] = []
            if not demo.wait_for_line(apps[user], ": registered", 20, lines[user]):
                check(False, user + " registered")
                return
        done = {}

        def follow(user):
            demo.wait_for_line(apps[user], ": done", 90, lines[user])
            try:
                apps[user].wait(timeout=30)
            except subprocess.TimeoutExpired:
                pass
            done[user] = apps[user].returncode

        threads = [threading.Thread(target=follow, args=(u,)) for u in apps]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        check(lost_selections() == 1, "the first selection datagram was lost (%d dropped)" % lost_selections())
        for user, peer in (("alice", "bob"), ("bob", "alice")):
            m = re.search(r"peer's messages up to #(\d+), (\d+) of them missing", "\n".join(lines[user]))
            highest, missing = (int(m.group(1)), int(m.group(2))) if m else (0, -1)
            check(highest > 0 and missing == 0,
                  "%s received every message %s sent, from the first: up to #%d, %d missing" %
                  (user, peer, highest, missing))
        for user, peer in (("alice", "bob"), ("bob", "alice")):
            text = "\n".join(lines[user])
            check(done.get(user) == 0, "%s's application ended with every step seen" % user)
            check("state %d" % 64 in text, "%s's call connected (state 64)" % user)
            # Each side's keys reach the other's media engine as RFC 4733 events.
            keys = {"alice": "15#", "bob": "20*"}[peer]
            check('DTMF detected: "%s"' % keys in text, "%s's media engine detected %s's DTMF keys %s" % (user, peer, keys))
            # Host and relayed pairs both work here: the host pair outranks the relayed ones.
            check("connected over P2P" in text, "%s's call took the host pair" % user)
            check('data received: "data from %s"' % peer in text, "%s received %s's application data" % (user, peer))
            counts = re.search(r"audio RTP sent (\d+), received (\d+)", text)
            sent, received = (int(counts.group(1)), int(counts.group(2))) if counts else (0, 0)
            check(sent >= 50 and received >= 50,
                  "%s's audio on the selected pair: %d RTP packets sent, %d received (at least 50 each)" %
                  (user, sent, received))
        capture.send_signal(signal.SIGINT)
        capture.wait(timeout=10)
        r = subprocess.run(["tshark", "-r", pcap, "-Y", "icmp.type == 3 && udp.srcport == %d" % proxy, "-T", "fields",
                            "-e", "frame.number"], capture_output=True, text=True)
        unreachable = len(r.stdout.split())
        check(r.returncode == 0 and unreachable == 0,
              "no answer from kamailio met a closed SIP port (%d ICMP port unreachable)" % unreachable)
        # Nor one sent over TCP: kamailio opens no new connection to a client that closed its own.
        kamailio_log = open(os.path.join(work, "kamailio.log")).read()
        check("tcp_send failed" not in kamailio_log,
              "kamailio sent every answer on the SDK's own TCP connection (a BYE's 200 after a hang-up)")
        log = open(turn_log).read() if os.path.exists(turn_log) else ""
        check("user <%s>" % TURN_USER in log and "ALLOCATE processed, success" in log,
              "coturn allocated a relay for the long-term user")
    finally:
        time.sleep(0.5)
        run.stop_all()
        if errors:
            for name in ("kamailio", "alice", "bob"):
                path = os.path.join(work, name + ".log")
                if os.path.exists(path):
                    sys.stdout.write("---- %s\n%s\n" % (name, open(path).read()[-4000:]))


def main():
    build = sys.argv[1]
    if len(sys.argv) > 3 and sys.argv[2] == "--inside":
        work = sys.argv[3]
        inside(build, work)
        print("%d errors" % len(errors))
        return 1 if errors else 0
    work = tempfile.mkdtemp(prefix="qx-sdk-peer-")
    # The namespace holds this run alone: its loopback and veth pair reach no other host.
    r = subprocess.run(["unshare", "--net", sys.executable, os.path.abspath(__file__), build, "--inside", work])
    if r.returncode == 0:
        shutil.rmtree(work, ignore_errors=True)
    else:
        print("work kept in " + work)
    return r.returncode


if __name__ == "__main__":
    sys.exit(main())
