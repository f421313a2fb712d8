#!/usr/bin/env python3
"""An instance list names an instance whose translation unit is missing:
the index check reports each name it declares; with the unit added, the
check passes.

  instance_lists.py NAME_INDEX CXX AR NM"""
import os
import subprocess
import sys
import tempfile

index, cxx, ar, nm = sys.argv[1:5]

FAMILY = r'''#define QK_T_OPS(X, W) X(W, void, t_##W##_set, (int x), (x)) X(W, int, t_##W##_get, (void), ())
#define QK_T_X_DECL(W, R, name, params, args) R name params;
#define QK_T_X_DEF(W, R, name, params, args) R name params { return R(); }
#define QK_T_DECLARE(W) extern "C" { QK_T_OPS(QK_T_X_DECL, W) }
#define QK_T_INSTANCES(X) X(one) X(two)
QK_T_INSTANCES(QK_T_DECLARE)
'''


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, **kw)


def check(root, units):
    lib = os.path.join(root, "libt.a")
    objs = []
    for w in units:
        src = os.path.join(root, "lay", "kmod_t_%s.cpp" % w)
        with open(src, "w") as f:
            f.write('#include "fam.h"\nextern "C" {\nQK_T_OPS(QK_T_X_DEF, %s)\n}\n' % w)
        objs.append(os.path.join(root, "kmod_t_%s.o" % w))
        subprocess.run([cxx, "-c", src, "-o", objs[-1]], check=True)
    if os.path.exists(lib):
        os.remove(lib)
    subprocess.run([ar, "rcs", lib] + objs, check=True)
    base = [sys.executable, index, "--src", root, "--lib", lib, "--nm", nm, "--cxx", cxx,
            "--layers", "lay"]
    out = os.path.join(root, "names.txt")
    subprocess.run(base + ["--out", out], check=True, capture_output=True)
    return run(base + ["--check", out])


with tempfile.TemporaryDirectory() as root:
    os.mkdir(os.path.join(root, "lay"))
    with open(os.path.join(root, "lay", "fam.h"), "w") as f:
        f.write(FAMILY)
    r = check(root, ["one"])
    want = ["QK_T_INSTANCES declares t_two_set, the library lacks it",
            "QK_T_INSTANCES declares t_two_get, the library lacks it"]
    missing = [w for w in want if w not in r.stdout]
    if r.returncode == 0 or missing or "t_one_" in r.stdout:
        sys.exit("missing unit not reported as expected:\n" + r.stdout + r.stderr)
    r = check(root, ["one", "two"])
    if r.returncode != 0:
        sys.exit("complete instances refused:\n" + r.stdout + r.stderr)
print("1 passed, 0 failed")
