#!/usr/bin/env python3
"""SRTP H.264 video between two processes of the media engine (tests/interop/video/video_peer):
each on its own loopback RTP and RTCP ports, keyed as the two ends of a call (each one's send
key the other's receive key), sends 75 camera frames at 15 frames/s while the other shows what
it decodes. The two start as a call's ends do: both engines made first, then the callee's
channel, then the caller's as soon as the callee's runs (the answer reaching the caller); the
cameras start once both channels run, so that how fast this script and a loaded machine pass
the word on cannot cost the first pictures. In every second run the callee's send side starts
again before its 40th frame (a new SSRC, sequence number and timestamp, a key frame first), as
an application restarts a call's media once it is negotiated again. In the other runs the
caller's channel starts only after the callee's first frame, a key frame, went by (as when the
caller takes the answer just after the callee's media started); the callee's next frames wait for
it. Ten runs by default, each checked: both sides' first picture is of a frame less than 0.5 s
into the other's stream (15 frames/s: counted in frames, whatever the machine's load), and each
side showed at least 95 % of the frames the other sent from that one on. Plain RTP runs first as
the yardstick.

usage: check_srtp_video.py VIDEO_PEER [RUNS]
"""
import importlib.machinery
import importlib.util
import os
import secrets
import subprocess
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
loader = importlib.machinery.SourceFileLoader("demo", os.path.join(TOP, "tools", "demo"))
demo = importlib.util.module_from_spec(importlib.util.spec_from_loader("demo", loader))
loader.exec_module(demo)

FRAMES = 75
FPS = 15
RESTART_AT = 40
errors = []


def check(ok, text):
    print("%s: %s" % ("ok" if ok else "FAILED", text), flush=True)
    if not ok:
        errors.append(text)


class Peer:
    """One video_peer process; its lines are read on a thread of their own."""

    def __init__(self, name, cmd):
        self.name = name
        self.proc = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     text=True)
        self.lines = []
        self.changed = threading.Condition()
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        for line in self.proc.stdout:
            with self.changed:
                self.lines.append(line.rstrip("\n"))
                self.changed.notify_all()
        with self.changed:
            self.lines.append(None)
            self.changed.notify_all()

    def wait_for(self, step, seconds):
        """The peer's own line of the step ("NAME: step" or "NAME: step N"), waited for at most the
        given seconds; None when it ended or the time ran out first."""
        mine = "%s: %s" % (self.name, step)
        with self.changed:
            found = []

            def seen():
                found[:] = [l for l in self.lines if l is not None and (l == mine or l.startswith(mine + " "))]
                return found or None in self.lines

            self.changed.wait_for(seen, seconds)
            return found[0] if found else None

    def said(self, text):
        with self.changed:
            return any(l is not None and l == "%s: %s" % (self.name, text) for l in self.lines)

    def say(self, text):
        try:
            self.proc.stdin.write(text + "\n")
            self.proc.stdin.flush()
        except OSError:
            pass  # it ended; its lines say why

    def end(self):
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        try:
            self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def number(line):
    return int(line.rsplit(" ", 1)[1]) if line else -1


def attempt(peer, srtp, label, restart_at=-1, late=False):
    """One call; False when a side could not bind the free ports it was given (another program
    took one in between), so that the call is made again on others."""
    ports = [demo.free_port(pair=True) for _ in range(2)]
    keys = [secrets.token_hex(30) for _ in range(2)]
    sides = []
    for i, name in enumerate(("caller", "callee")):
        cmd = [peer, name, str(ports[i]), str(ports[1 - i]), str(FRAMES)]
        if srtp:
            cmd += [keys[i], keys[1 - i]]
        sides.append(Peer(name, cmd))
    try:
        for s in sides:
            check(s.wait_for("engine", 30) is not None, "%s: %s engine made" % (label, s.name))
        caller, callee = sides
        for s in (callee, caller):
            if s is caller and late:
                # The callee's first frame, a key frame, goes by before the caller's channel runs.
                callee.say("go hold")
                if callee.wait_for("first sent", 30) is None:
                    check(False, "%s: callee sent its first frame" % label)
                    return True
            s.say("start")
            if s.wait_for("ready", 30) is None:
                if s.said("start failed"):
                    print("%s: %s could not start on its ports, again on others" % (label, s.name))
                    return False
                check(False, "%s: %s started" % (label, s.name))
                return True
        callee.say("more" if late else "go %d" % restart_at if restart_at >= 0 else "go")
        caller.say("go")
        sent = [number(s.wait_for("sent", 60)) for s in sides]
        # Each side stops once it has shown what the other sent (some still on its way) or
        # after its own bound.
        for i, s in enumerate(sides):
            s.say("stop %d" % max(sent[1 - i], 0))
        shown = [number(s.wait_for("shown", 40)) for s in sides]
        first = [number(s.wait_for("first picture", 1)) for s in sides]
        for i, s in enumerate(sides):
            other = sent[1 - i]
            check(0 <= first[i] and first[i] * 1000 < 500 * FPS,
                  "%s: %s's first picture is of frame %d of the other's stream (%d ms in)" %
                  (label, s.name, first[i], first[i] * 1000 // FPS))
            check(other > 0 and shown[i] * 100 >= (other - max(first[i], 0)) * 95,
                  "%s: %s showed %d of the %d pictures sent to it from that one on" %
                  (label, s.name, shown[i], other - max(first[i], 0)))
        return True
    finally:
        for s in sides:
            s.end()
        for s in sides:
            print("\n".join("  " + l for l in s.lines if l is not None and "OpenH264" not in l))


def run(peer, srtp, label, restart_at=-1, late=False):
    for _ in range(3):
        if attempt(peer, srtp, label, restart_at, late):
            return
    check(False, "%s: no two free port pairs in three tries" % label)


def main():
    peer = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    run(peer, False, "plain RTP")
    for r in range(runs):
        # Every second run the callee's send side starts again halfway, a new source to the caller;
        # in the others the caller's channel starts after the callee's first key frame.
        restart = r % 2 == 1
        run(peer, True, "SRTP run %d%s" % (r + 1, ", the callee's sending restarted" if restart else
                                           ", the caller started after the callee's first frame"),
            RESTART_AT if restart else -1, not restart)
    print("%d errors" % len(errors))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
