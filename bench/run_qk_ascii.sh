#!/usr/bin/env bash
# The program as a user times it: whole processes of qk_ascii on the
# shipped examples and on the univariate families of gen_univ.py (written
# as data files), against PARI/GP's polrootsreal on the same polynomials
# (whole gp process, and gp's own timer). First the start-up cost: banner,
# init and an empty file, which must stay under 20 ms.
# Usage: bench/run_qk_ascii.sh [max_degree [timeout_seconds]] (512, 60)
set -euo pipefail
usage="usage: bench/run_qk_ascii.sh [max_degree [timeout_seconds]] (defaults 512 and 60)"
source "$(dirname "$0")/args.sh"
cmake -S . -B build/plain -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQK_BUILD_BENCH=ON >/dev/null
cmake --build build/plain -j 3 --target qk_ascii >/dev/null
bin=$(find build/plain/cli -maxdepth 1 -type f -name 'qk_ascii*' -perm -u+x | head -n 1)
exec python3 - "$bin" "$gen" "${1:-512}" "${2:-60}" <<'PY'
import json, os, subprocess, sys, tempfile, time
bin, gen, maxdeg, tmo = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
work = tempfile.mkdtemp(prefix="qk_ascii_bench_")

def wall(cmd, stdin=None, reps=1):
    best = None
    for _ in range(reps):
        t = time.perf_counter()
        p = subprocess.run(cmd, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                           timeout=tmo, text=True)
        dt = time.perf_counter() - t
        best = dt if best is None else min(best, dt)
    return best, p.stdout

empty = os.path.join(work, "empty.txt")
open(empty, "w").close()
start, _ = wall([bin, "-verbose", "0", "-readfile", empty], reps=30)
spawn, _ = wall(["true"], reps=30)
print(f"start-up (banner, init, empty file): {start*1e3:.2f} ms (limit 20 ms) {'OK' if start < 0.020 else 'TOO SLOW'};"
      f" a bare process (true): {spawn*1e3:.2f} ms")

print(f"\n{'example':28s} {'action':10s} {'qk_ascii ms':>12s}")
for f in sorted(os.listdir("examples")):
    for act in ["-isoleuni", "-isol", "-rur", "-predict"]:
        t, _ = wall([bin, act, "-verbose", "0", "-readfile", os.path.join("examples", f)], reps=5)
        print(f"{f:28s} {act:10s} {t*1e3:12.2f}")

have_gen = os.path.exists(gen)
if not have_gen:
    print(f"\n{gen} not found: families skipped"); sys.exit(0)
univ = os.path.join(work, "univ")
subprocess.run(["python3", gen, univ], stdout=subprocess.DEVNULL, check=True)
print(f"\n{'instance':26s} {'deg':>5s} {'roots':>5s} {'qk_ascii s':>10s} {'gp proc s':>10s} {'gp timer s':>10s} {'gp/qk':>7s}")
gp_empty, _ = wall(["gp", "-q", "-f"], stdin=subprocess.DEVNULL, reps=3)
for name in sorted(os.listdir(univ), key=lambda n: (n.split("_n")[0], int(n.split("_n")[-1].split(".")[0]) if n.split("_n")[-1].split(".")[0].isdigit() else 0)):
    d = json.load(open(os.path.join(univ, name)))
    if d["degree"] > maxdeg: continue
    terms = [f"{c}*x^{i}" for i, c in enumerate(d["coeffs"]) if c != "0"]
    poly = "+".join(terms).replace("+-", "-")
    data = os.path.join(work, d["name"] + ".txt")
    open(data, "w").write(f"#vars [x]\n#coeffring integer\n#properties [UP]\n#list\n[{poly}]\n")
    try:
        tq, out = wall([bin, "-isoleuni", "-verbose", "0", "-readfile", data])
        roots = out.split("]],[[").__len__() if "[[[" in out else 0
    except subprocess.TimeoutExpired:
        tq, roots = float("nan"), -1
    gpf = os.path.join(work, d["name"] + ".gp")
    open(gpf, "w").write(f"P={poly.replace('x^', 'x^')};\ngettime();n=#polrootsreal(P);t=gettime();print(n,\" \",t/1000.);quit\n")
    try:
        with open(gpf) as fin:
            tg, gout = wall(["gp", "-q", "-f", "-s", "256M"], stdin=fin)
        n, tgi = gout.split()
    except subprocess.TimeoutExpired:
        tg, n, tgi = float("nan"), "-", "nan"
    print(f"{d['name']:26s} {d['degree']:5d} {n:>5s} {tq:10.3f} {tg:10.3f} {float(tgi):10.3f} {tg/tq:7.2f}")
print(f"\n(gp process start-up alone: {gp_empty:.3f} s; roots = gp's count)")
PY
