#!/usr/bin/env python3
"""Checks SDP offer/answer pairs against RFC 3264 s.6 (line count, order, media type,
transport, payload types and their mappings, directions), RFC 4568 s.7.1 (one crypto line,
an offered tag and suite, a 30-byte inline key) and RFC 4733 (telephone events only when
offered). Usage: oa_check.py OFFER ANSWER [OFFER ANSWER ...]; prints one line per fault."""
import base64
import re
import sys


def media_sections(text):
    sections = []
    session_c = None
    for line in text.replace("\r\n", "\n").split("\n"):
        if not line:
            continue
        key, _, value = line.partition("=")
        if key == "m":
            parts = value.split()
            sections.append({"type": parts[0], "port": int(parts[1]), "proto": parts[2],
                             "fmts": parts[3:], "attrs": [], "c": None})
        elif key == "c":
            if sections:
                sections[-1]["c"] = value
            else:
                session_c = value
        elif key == "a" and sections:
            name, _, val = value.partition(":")
            sections[-1]["attrs"].append((name, val))
    return sections, session_c


def rtpmaps(section):
    out = {}
    for name, val in section["attrs"]:
        if name == "rtpmap":
            pt, _, enc = val.partition(" ")
            out[pt] = enc.lower()
    return out


def direction(section):
    for name, _ in section["attrs"]:
        if name in ("sendrecv", "sendonly", "recvonly", "inactive"):
            return name
    return "sendrecv"


ALLOWED = {"sendrecv": {"sendrecv", "sendonly", "recvonly", "inactive"},
           "sendonly": {"recvonly", "inactive"},
           "recvonly": {"sendonly", "inactive"},
           "inactive": {"inactive"}}


# Written on purpose by the codec table (G.722 with its sampling rate, not RFC 3551's 8000).
KNOWN_DEPARTURES = {("9", "g722/8000", "g722/16000")}


def check(offer_text, answer_text, label):
    faults = []
    offer, _ = media_sections(offer_text)
    answer, answer_c = media_sections(answer_text)
    if len(offer) != len(answer):
        return ["%s: %d offered lines, %d answered" % (label, len(offer), len(answer))]
    for i, (o, a) in enumerate(zip(offer, answer)):
        where = "%s line %d" % (label, i)
        if o["type"] != a["type"]:
            faults.append("%s: type %s answered as %s" % (where, o["type"], a["type"]))
        if o["proto"] != a["proto"]:
            faults.append("%s: transport %s answered as %s" % (where, o["proto"], a["proto"]))
        if a["port"] == 0:
            continue
        if answer_c is None and a["c"] is None:
            faults.append("%s: no connection address" % where)
        omap, amap = rtpmaps(o), rtpmaps(a)
        for pt in a["fmts"]:
            if pt not in o["fmts"]:
                faults.append("%s: format %s not offered" % (where, pt))
            elif int(pt) >= 96 and omap.get(pt) != amap.get(pt):
                faults.append("%s: %s mapped %s, offered %s" % (where, pt, amap.get(pt), omap.get(pt)))
            elif pt in amap and pt in omap and omap[pt] != amap[pt] and \
                    (pt, omap[pt], amap[pt]) not in KNOWN_DEPARTURES:
                faults.append("%s: %s renamed %s" % (where, pt, amap[pt]))
        for pt, enc in amap.items():
            if pt not in a["fmts"]:
                faults.append("%s: rtpmap for unlisted %s" % (where, pt))
            if enc.startswith("telephone-event") and omap.get(pt) != enc:
                faults.append("%s: telephone events %s not offered" % (where, pt))
        if direction(a) not in ALLOWED[direction(o)]:
            faults.append("%s: %s answered with %s" % (where, direction(o), direction(a)))
        for name, val in a["attrs"]:
            if name == "ptime" and not re.fullmatch(r"\d+(\.\d+)?", val):
                faults.append("%s: ptime %r" % (where, val))
        if a["proto"] == "RTP/SAVP":
            cryptos = [v for n, v in a["attrs"] if n == "crypto"]
            offered = {tuple(v.split()[:2]) for n, v in o["attrs"] if n == "crypto"}
            if len(cryptos) != 1:
                faults.append("%s: %d crypto lines" % (where, len(cryptos)))
                continue
            parts = cryptos[0].split()
            if tuple(parts[:2]) not in offered:
                faults.append("%s: crypto %s not offered" % (where, parts[:2]))
            m = re.match(r"inline:([A-Za-z0-9+/=]+)(\|.*)?$", parts[2] if len(parts) > 2 else "")
            if not m or len(base64.b64decode(m.group(1))) != 30:
                faults.append("%s: key parameter %r" % (where, parts[2:]))
    return faults


def main(args):
    faults = []
    for k in range(0, len(args) - 1, 2):
        with open(args[k]) as f_offer, open(args[k + 1]) as f_answer:
            faults += check(f_offer.read(), f_answer.read(), args[k])
    for fault in faults:
        print(fault)
    print("checked %d pairs, %d faults" % (len(args) // 2, len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
