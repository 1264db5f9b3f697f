#!/usr/bin/env python3
"""Checks the dynamic symbols of the client SDK library.

Every function the platform headers mark QX_C_API must be a defined, unmangled text symbol;
the layer's internal helpers must not be visible at all; and no C++-mangled symbol may leak
except the C++ functions of the exported IMS service header and instantiations of the standard
library's own templates.

usage: check_exports.py LIBRARY HEADER_DIR
"""
import glob
import os
import re
import subprocess
import sys

# Helpers of the layer that stay inside the library.
INTERNAL = ["QH_NetError", "QH_FsGetError", "QH_ConvertToUnicode", "QH_ConvertToLocal",
            "QH_GuidCompose", "QH_SecureRandom", "QH_TestClockInstall", "QH_TestClockAdvance",
            "QH_TestClockRemove", "QH_TestClockInstalled"]

# Mangled prefixes of the standard library (namespace std, __gnu_cxx, operator new/delete).
STD_PREFIXES = ("_ZNSt", "_ZNKSt", "_ZSt", "_ZNSa", "_ZNKSa", "_ZN9__gnu_cxx", "_ZNK9__gnu_cxx",
                "_ZTISt", "_ZTSSt", "_ZTVSt", "_ZTINSt", "_ZTSNSt", "_ZTVNSt", "_ZGVNSt",
                "_Znwm", "_Znam", "_ZdlPv", "_ZdaPv")


# The C++ functions of the exported IMS service header (TsImsApiTypes.h): its call record's
# constructor (complete and base object forms) and the value texts.
EXPORTED_CXX = {"_ZN21TS_OUTGOING_CALL_INFOC1Ev", "_ZN21TS_OUTGOING_CALL_INFOC2Ev",
                "_Z18GetImsReturnStringi", "_Z17GetImsStateStringi", "_Z17GetCallTypeStringi",
                "_Z18GetCallStateStringi"}


def declared_exports(header_dir):
    names = set()
    for path in glob.glob(os.path.join(header_dir, "*.h")):
        text = open(path, encoding="utf-8").read()
        for decl in re.findall(r"QX_C_API\s[^;{]*?\(", text, re.S):
            names.add(re.search(r"(\w+)\s*\($", decl).group(1))
    return names


def main():
    library, header_dir = sys.argv[1], sys.argv[2]
    out = subprocess.run(["nm", "-D", "--defined-only", library], check=True,
                         capture_output=True, text=True).stdout
    symbols = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 3:
            symbols[parts[2]] = parts[1]

    errors = []
    expected = declared_exports(header_dir)
    if len(expected) < 100:
        errors.append("only %d exported declarations found in %s" % (len(expected), header_dir))
    for name in sorted(expected):
        kind = symbols.get(name)
        if kind is None:
            errors.append("missing export: %s" % name)
        elif kind not in ("T", "W"):
            errors.append("%s is exported as %s, expected a function (T)" % (name, kind))
    for name in INTERNAL:
        leaked = [s for s in symbols if name in s]
        if leaked:
            errors.append("internal helper visible: %s" % ", ".join(leaked))
    for name in sorted(symbols):
        if name.startswith("_Z") and not name.startswith(STD_PREFIXES) and name not in EXPORTED_CXX:
            errors.append("C++ symbol leaks: %s" % name)

    if errors:
        print("\n".join(errors))
        return 1
    print("%d platform functions exported unmangled" % len(expected))
    return 0


if __name__ == "__main__":
    sys.exit(main())
