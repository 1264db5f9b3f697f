#!/usr/bin/env python3
"""A call over SIP over TLS through kamailio, between two applications of the installed SDK
(tools/demo-app) in two processes: kamailio (tools/demo's registrar and proxy, with a TLS
listener) on 127.0.0.1; both users register and call over TLS. The callee (bob) takes its
certificate, its encrypted key and the key's password, and the CA from its configuration rows
(TlsCertFile, TlsKeyFile, TlsKeyPassword, TlsCaFile) and registers its listening port as its
Contact (REGISTER Received 0), so kamailio opens a TLS connection of its own to bob's port and
checks bob's certificate against the test CA. The caller (alice) has only the CA, and connects
from its own SIP port (UseSamePort 1). Checks that both register, the call, its MESSAGE and
its BYE complete, that the kernel shows alice's connection from her SIP port and kamailio's
connection to bob's, and that bob's key password is in no log. The test CA, certificates and
keys are made here with openssl, in a fresh folder removed when every check passed.

usage: check_tls_call.py BUILD_DIR
"""
import importlib.machinery
import importlib.util
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
loader = importlib.machinery.SourceFileLoader("demo", os.path.join(TOP, "tools", "demo"))
demo = importlib.util.module_from_spec(importlib.util.spec_from_loader("demo", loader))
loader.exec_module(demo)

KEY_PASSWORD = "bob-key-pass-7"
errors = []


def check(ok, text):
    print("%s: %s" % ("ok" if ok else "FAILED", text), flush=True)
    if not ok:
        errors.append(text)


def openssl(*args):
    subprocess.run(["openssl"] + list(args), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certs(d):
    """A test CA, and a certificate for 127.0.0.1 issued by it for kamailio and for bob; bob's
    key encrypted under KEY_PASSWORD."""
    ca = os.path.join(d, "ca.pem")
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", os.path.join(d, "ca.key"), "-out", ca, "-days", "2", "-subj", "/CN=Qx TLS Call CA",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    files = {"ca": ca}
    for who in ("kamailio", "bob"):
        key, csr, pem, ext = (os.path.join(d, who + e) for e in (".key", ".csr", ".pem", ".ext"))
        with open(ext, "w") as f:
            f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                    "extendedKeyUsage=serverAuth,clientAuth\n")
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr, "-subj", "/CN=" + who)
        openssl("x509", "-req", "-in", csr, "-CA", ca, "-CAkey", os.path.join(d, "ca.key"), "-CAcreateserial",
                "-days", "2", "-out", pem, "-extfile", ext)
        files[who] = (pem, key)
    encrypted = os.path.join(d, "bob-enc.key")
    openssl("pkey", "-in", files["bob"][1], "-aes256", "-passout", "pass:" + KEY_PASSWORD, "-out", encrypted)
    files["bob"] = (files["bob"][0], encrypted)
    return files


def established(local_port, remote_port=None):
    """The kernel's table of TCP connections holds an established one from 127.0.0.1:local_port
    (to 127.0.0.1:remote_port, or to any port of 127.0.0.1)."""
    with open("/proc/net/tcp") as f:
        for line in f.readlines()[1:]:
            fields = line.split()
            local, remote, state = fields[1], fields[2], fields[3]
            if state != "01" or local != "0100007F:%04X" % local_port or not remote.startswith("0100007F:"):
                continue
            if remote_port is None or remote == "0100007F:%04X" % remote_port:
                return True
    return False


def wait_listen(port, seconds):
    end = time.time() + seconds
    while time.time() < end:
        with socket.socket() as s:
            if s.connect_ex(("127.0.0.1", port)) == 0:
                return True
        time.sleep(0.05)
    return False


def run(build, work):
    prefix = os.path.join(work, "prefix")
    subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True, stdout=subprocess.DEVNULL)
    app = demo.build_app(prefix, work)
    certs = make_certs(work)
    proxy = demo.free_port()
    tls_port = demo.free_port(socket.SOCK_STREAM)
    ports = {user: (demo.free_port(), demo.free_port(pair=True)) for user in ("bob", "alice")}
    tls_cfg = os.path.join(work, "tls.cfg")
    with open(tls_cfg, "w") as f:
        f.write("[server:default]\nmethod = TLSv1.2+\nverify_certificate = no\nrequire_certificate = no\n"
                "certificate = %s\nprivate_key = %s\n\n"
                "[client:default]\nmethod = TLSv1.2+\nverify_certificate = yes\nrequire_certificate = yes\n"
                "ca_list = %s\n" % (certs["kamailio"][0], certs["kamailio"][1], certs["ca"]))
    with open(os.path.join(work, "kamailio.cfg"), "w") as f:
        f.write(demo.kamailio_config(proxy, (tls_port, tls_cfg)))
    r = demo.Run(work)
    apps, seen = {}, {}
    try:
        r.start("kamailio", ["kamailio", "-f", os.path.join(work, "kamailio.cfg"), "-DD", "-E", "-Y", work,
                             "-P", os.path.join(work, "kamailio.pid")])
        check(wait_listen(tls_port, 10), "kamailio listens for TLS on %d" % tls_port)
        over_tls = ["SIP:UseTls=1", "SIP:OutboundProxy=sip:127.0.0.1:%d;transport=tls;lr" % tls_port,
                    "SIP:TlsCaFile=" + certs["ca"]]
        rows = {"bob": over_tls + ["SIP:TlsCertFile=" + certs["bob"][0], "SIP:TlsKeyFile=" + certs["bob"][1],
                                   "SIP:TlsKeyPassword=" + KEY_PASSWORD, "REGISTER:Received=0",
                                   "LOGGER:Enable=1", "LOGGER:Level=VERBOSE"],
                "alice": over_tls + ["SIP:UseSamePort=1"]}
        for user, role, peer in (("bob", "callee", "alice"), ("alice", "caller", "bob")):
            apps[user] = demo.start_user(r, app, user, role, peer, ports[user][0], proxy, 1, ports[user][1],
                                         rows[user])
            seen[user] = []
            registered = demo.wait_for_line(apps[user], "IMS_STATE_REGISTERED", 15, seen[user])
            check(registered, user + " registers over TLS")
            if not registered:
                return
        check(established(ports["alice"][0], tls_port), "alice's connection to kamailio leaves from her SIP port")
        check(demo.wait_for_line(apps["bob"], "incoming call", 15, seen["bob"]), "bob is called")
        check(established(ports["bob"][0]), "kamailio has a TLS connection of its own to bob's port")
        for user in ("alice", "bob"):
            check(demo.wait_for_line(apps[user], ": done", 40, seen[user]), user + " saw every step")
            apps[user].wait(timeout=20)
            check(apps[user].returncode == 0, user + " ends with status 0")
    finally:
        r.stop_all()
        logs = {name: open(os.path.join(work, name + ".log"), errors="replace").read()
                for name in ("kamailio", "alice", "bob") if os.path.exists(os.path.join(work, name + ".log"))}
        check("TLS is ON" in logs.get("bob", ""), "bob's log is written (at its most verbose level)")
        shown = list(logs.values()) + ["\n".join(lines) for lines in seen.values()]
        check(all(KEY_PASSWORD not in text for text in shown),
              "bob's key password is in no log")
        check("handshake failure" not in logs.get("kamailio", ""), "kamailio saw no TLS handshake failure")
        if errors:
            for name, text in logs.items():
                sys.stdout.write("---- %s\n%s\n" % (name, text[-6000:]))


def main():
    work = tempfile.mkdtemp(prefix="qx-tls-call-")
    try:
        run(sys.argv[1], work)
    except (RuntimeError, subprocess.SubprocessError, OSError) as e:
        check(False, "run: %s" % e)
    if errors:
        print("work kept in " + work)
        return 1
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
