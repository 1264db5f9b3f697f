#!/usr/bin/env python3
"""The SDK as an application team takes it: installs the build tree into a fresh prefix, checks
that the installed headers stand alone, builds one small application per exported API from the
installed tree alone (find_package, no build-tree path, no internal archive), runs each, and
checks that each library's dynamic symbols are exactly what its exported headers declare, the
natives of its Java classes, the JNI load hooks and the names the README lists for it, and that
no dynamic relocation of a library is resolved against a function or data it defines itself.

usage: check_install.py BUILD_DIR C_COMPILER CXX_COMPILER

The work happens in a fresh folder under /tmp, away from the source and build trees (so that a
path of either in an application's build means the application reached into it); it is removed
when every check passed.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

errors = []


def fail(text):
    print("FAILED: " + text)
    errors.append(text)


def run(cmd, **kw):
    try:
        r = subprocess.run(cmd, capture_output=True, text=True, **kw)
    except (OSError, subprocess.TimeoutExpired) as e:
        fail("%s: %s" % (" ".join(cmd), e))
        return subprocess.CompletedProcess(cmd, 1, "", "")
    if r.returncode != 0:
        fail("%s: exit %d\n%s%s" % (" ".join(cmd), r.returncode, r.stdout[-4000:], r.stderr[-4000:]))
    return r


# What the libraries export besides their headers' functions, their Java natives and the JNI
# load hooks: the names the README lists per library (a name ending in "*" is a prefix).
TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))


def readme_exports():
    text = open(os.path.join(TOP, "README.md")).read()
    start = text.find("nothing else but these names:")
    lists = {}
    if start < 0:
        fail("README.md lists no exported names (\"nothing else but these names:\")")
        return lists
    block = text[start:text.find("\n\n", text.find("\n- ", start))]
    for item in re.split(r"\n- ", block)[1:]:
        m = re.match(r"`lib(\w+)`:", item)
        if m:
            lists[m.group(1)] = re.findall(r"`([A-Za-z_][A-Za-z0-9_]*\*?)`", item[m.end():])
    return lists


def named_by(names, symbol):
    return any(symbol.startswith(n[:-1]) if n.endswith("*") else symbol == n for n in names)


LIBS = {"sdk": "libqxQuorvixClientSDK.so", "media": "libTovraMediaEngine.so"}
# Which Java package's natives each library carries.
JAVA = {"sdk": "com/tovra/quorvix/", "media": "com/tovra/tme/"}
HEADERS = {"sdk": ["TovraApi/TsImsApi.h", "TovraApi/TsImsApiTypes.h", "qxQuorvixApi.h"],
           "media": ["tsMediaApi.h"]}
C_HEADERS = ["qxQuorvixApi.h", "tsMediaApi.h", "TsMediaTypes.h", "QxExport.h"]


def declared(include, header):
    """Mangled names of the functions and variables a header declares, as clang reads it."""
    out = run(["clang++", "-x", "c++", "-std=c++17", "-fsyntax-only", "-Xclang", "-ast-dump=json",
               "-I", include, os.path.join(include, header)]).stdout
    names = set()

    def walk(node):
        kind = node.get("kind")
        if kind in ("FunctionDecl", "CXXConstructorDecl", "CXXMethodDecl", "CXXDestructorDecl", "VarDecl") \
                and not node.get("isImplicit") and not node.get("name", "").startswith("__"):
            if kind != "VarDecl" or node.get("storageClass") == "extern":
                names.add(node.get("mangledName", node.get("name")))
        for child in node.get("inner", []):
            walk(child)
    if out:
        walk(json.loads(out))
    return names


def java_natives(jar, package):
    """JNI names of the native methods of the jar's classes in package, read from the class
    files with javap."""
    with zipfile.ZipFile(jar) as z:
        classes = [n[:-6].replace("/", ".") for n in z.namelist()
                   if n.startswith(package) and n.endswith(".class") and "$" not in n]
    names = set()
    for cls in classes:
        text = run(["javap", "-p", "-cp", jar, cls]).stdout
        for method in re.findall(r"\snative\s[^(]*?(\w+)\(", text):
            mangle = lambda s: s.replace("_", "_1").replace(".", "_")
            names.add("Java_" + mangle(cls) + "_" + mangle(method))
    return names


def dynamic_symbols(lib):
    out = run(["nm", "-D", "--defined-only", lib]).stdout
    return {line.split()[2] for line in out.splitlines() if len(line.split()) >= 3}


def defined_own(lib):
    """The functions and data lib defines and exports."""
    out = run(["nm", "-D", "--defined-only", lib]).stdout
    return {f[2].split("@")[0] for f in (line.split() for line in out.splitlines())
            if len(f) >= 3 and f[1] in ("T", "W", "i", "D", "B", "R", "V", "u")}


def relocated_symbols(lib):
    """Names the dynamic relocations of lib are resolved against (the PLT's included)."""
    out = run(["readelf", "-rW", lib]).stdout
    names = set()
    for line in out.splitlines():
        f = line.split()
        if len(f) >= 5 and f[2].startswith("R_") and re.match(r"^[0-9a-f]+$", f[3]):
            names.add(f[4].split("@")[0])
    return names


def main():
    build, cc, cxx = sys.argv[1:4]
    work = tempfile.mkdtemp(prefix="qx-sdk-install-")
    prefix = os.path.join(work, "prefix")
    run(["cmake", "--install", build, "--prefix", prefix])
    include = os.path.join(prefix, "include")
    libdir = os.path.join(prefix, "lib")
    jar = os.path.join(prefix, "share", "java", "quorvix-sdk.jar")

    # The installed headers: each compiles alone against the installed tree (an include of an
    # internal header would not be found), the C ones also as C.
    headers = sorted(os.path.relpath(os.path.join(d, f), include)
                     for d, _, fs in os.walk(include) for f in fs)
    print("installed headers: " + " ".join(headers))
    for h in headers:
        run([cxx, "-x", "c++", "-std=c++17", "-fsyntax-only", "-Wall", "-Wextra", "-Werror", "-I", include,
             os.path.join(include, h)])
    for h in C_HEADERS:
        run([cc, "-x", "c", "-std=c99", "-fsyntax-only", "-Wall", "-Wextra", "-Werror", "-I", include,
             os.path.join(include, h)])

    # One application per API, configured and built from the installed tree alone.
    # The applications' sources are copied out, so that nothing of the tree is near them.
    tree = TOP
    source = os.path.join(work, "app")
    shutil.copytree(os.path.join(os.path.dirname(os.path.abspath(__file__)), "app"), source)
    app_build = os.path.join(work, "app-build")
    run(["cmake", "-S", source, "-B", app_build, "-DCMAKE_PREFIX_PATH=" + prefix,
         "-DCMAKE_C_COMPILER=" + cc, "-DCMAKE_CXX_COMPILER=" + cxx, "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"])
    run(["cmake", "--build", app_build])
    commands = open(os.path.join(app_build, "compile_commands.json")).read()
    for t in (os.path.abspath(build), tree):
        if t + "/" in commands:
            fail("an application's compile line names the build or source tree " + t)
    links = "".join(open(os.path.join(d, f)).read() for d, _, fs in os.walk(app_build)
                    for f in fs if f == "link.txt")
    if os.path.abspath(build) in links or ".a " in links or links.endswith(".a"):
        fail("an application links from the build tree or an archive:\n" + links)
    for app in ("ims_app", "media_app", "media_data_app", "data_reader_app", "peer_app"):
        r = run([os.path.join(app_build, app)], cwd=work, timeout=60)
        print(r.stdout.strip())

    # Exactly what the exported headers, the Java classes and the README's lists give.
    exports = readme_exports()
    for which, lib in LIBS.items():
        symbols = dynamic_symbols(os.path.join(libdir, lib))
        decl = set()
        for h in HEADERS[which]:
            decl |= declared(include, h)
        natives = java_natives(jar, JAVA[which])
        named = exports.get(lib[3:-3], [])
        if not named:
            fail("README.md lists no exported names of " + lib)
        for name in sorted(decl):
            # A constructor declared once is defined as its complete and base object forms.
            if name not in symbols:
                fail("%s: %s is declared in an exported header but not exported" % (lib, name))
        for name in sorted(natives):
            if name not in symbols:
                fail("%s: the Java native %s is not exported" % (lib, name))
        for name in sorted(symbols):
            base = re.sub(r"C2E", "C1E", name)
            if name in decl or base in decl or name in natives or name in ("JNI_OnLoad", "JNI_OnUnload"):
                continue
            if named_by(named, name):
                continue
            fail("%s exports %s, which neither an exported header declares nor the README names" % (lib, name))
        for name in named:
            if not any(named_by([name], s) for s in symbols):
                fail("%s: the README names %s, which the library does not export" % (lib, name))
        # The library's calls of its own functions and uses of its own data stay inside it: no
        # relocation is resolved against a symbol it defines, so an application's namesake
        # cannot replace it.
        path = os.path.join(libdir, lib)
        for name in sorted(defined_own(path) & relocated_symbols(path)):
            fail("%s reaches its own %s through a relocation (an application's %s would replace it)" %
                 (lib, name, name))
        print("%s: %d symbols: %d declared in its headers, %d Java natives" %
              (lib, len(symbols), len(decl), len(natives)))

    print("%d errors" % len(errors))
    if errors:
        print("work kept in " + work)
    else:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
