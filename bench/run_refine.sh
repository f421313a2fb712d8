#!/usr/bin/env bash
# Refinement of roots from the default precision to 10^5 bits on every
# road, as whole processes of qk_ascii (-isoleuni on a polynomial, with a
# constraint, -isol on a RUR block): clustered roots, a close pair, the
# same pair in a RUR, many real roots (Chebyshev), sparse inputs.
# Reference: PARI/GP's polrootsreal at the same bits (128 for the
# default), then the constraint or the RUR's N/D at each root, timed by
# gp itself (CPU, repeated for 300 ms); where N/D fails at those bits (a
# denominator that vanished at the roots' precision) gp doubles them and
# the row says so. Each row: qk_ascii's CPU seconds (user+system, the
# least of three runs when under 0.5 s) and peak MB, gp's seconds, the
# ratio, the real roots each found (an error block is printed as such);
# the RUR row at 4*10^4 bits says whether it passed 64 MB. At the end,
# the rows slower than the same input at a higher precision by more than
# 2x (and by more than 0.05 s, the noise of a process on a loaded
# machine). A run past the timeout (wall time) prints "timeout"; gp is not
# run above a precision at which it timed out.
# Usage: bench/run_refine.sh [timeout_seconds [input]] (default 10 s;
# input: the rows whose input name holds this text, as "cheb" or "RUR")
set -euo pipefail
usage="usage: bench/run_refine.sh [timeout_seconds [input]] (default 10 s, every input)"
case "${1:-}" in
  -h | --help) echo "$usage"; exit 0 ;;
esac
[[ $# -le 2 && "${1:-10}" =~ ^[0-9]+(\.[0-9]+)?$ ]] || { echo "$usage" >&2; exit 2; }
cd "$(dirname "$0")/.."
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DQK_BUILD_BENCH=ON >/dev/null
cmake --build build/bench -j 3 --target qk_ascii >/dev/null
bin=$(find build/bench/cli -maxdepth 1 -type f -name 'qk_ascii*' -perm -u+x | head -n 1)
exec python3 - "$bin" "${1:-10}" "${2:-}" <<'PY'
import atexit, os, re, shutil, subprocess, sys, tempfile, time
bin, tmo, only = sys.argv[1], float(sys.argv[2]), sys.argv[3]
work = tempfile.mkdtemp(prefix="qk_refine_bench_")
atexit.register(shutil.rmtree, work, True)
BITS = [1, 78, 255, 256, 1000, 4000, 8000, 8191, 8192, 16000, 40000, 100000]

def text(co, v="x"):
    """A polynomial from its coefficients {degree: integer}, highest first."""
    t = "".join(f"{'+' if c > 0 else '-'}{abs(c)}*{v}^{d}" for d, c in sorted(co.items(), reverse=True) if c)
    return t.lstrip("+")

def chebyshev(n):
    a, b = {0: 1}, {1: 1}
    for _ in range(n - 1):
        c = {d + 1: 2 * k for d, k in b.items()}
        for d, k in a.items(): c[d] = c.get(d, 0) - k
        a, b = b, {d: k for d, k in c.items() if k}
    return b

ROOTS = "R=polrootsreal(P)"
# name, action, data file body, gp setup, gp work at each precision
pair = "T^30-2097152*T^2+4096*T-2"
CASES = [
    ("x^60-2*(2^20x-1)^2", "-isoleuni", "#properties [UP]\n#list\n[" + text({60: 1, 2: -2**41, 1: 2**22, 0: -2}) + "]",
     "P=x^60-2*(2^20*x-1)^2", ROOTS),
    ("close pair T^30-2^21T^2..", "-isoleuni", "#properties [UP]\n#list\n[" + pair.replace("T", "x") + "]",
     "P=" + pair.replace("T", "x"), ROOTS),
    ("close pair, RUR", "-isol",
     "#vars [T]\n#properties [RUR]\n#list\n[" + pair + ", 30*T^29-4194304*T+4096, [T], []]",
     "P=" + pair + "; D=30*T^29-4194304*T+4096; N=[T]", ROOTS + "; vector(#R,j,my(d=subst(D,T,R[j])); vector(#N,i,subst(N[i],T,R[j])/d))"),
    ("cheb 100", "-isoleuni", "#properties [UP]\n#list\n[" + text(chebyshev(100)) + "]", "P=polchebyshev(100)", ROOTS),
    ("cheb 250", "-isoleuni", "#properties [UP]\n#list\n[" + text(chebyshev(250)) + "]", "P=polchebyshev(250)", ROOTS),
    ("cheb 400", "-isoleuni", "#properties [UP]\n#list\n[" + text(chebyshev(400)) + "]", "P=polchebyshev(400)", ROOTS),
    ("cheb 100 [x^2-1/3]", "-isoleuni",
     "#coeffring rational\n#properties [UP, INEQS]\n#list\n[" + text(chebyshev(100)) + "]\n[x^2-1/3]",
     "P=polchebyshev(100); C=x^2-1/3", ROOTS + "; vector(#R,j,subst(C,x,R[j]))"),
    ("x^1000000-2", "-isoleuni", "#properties [UP]\n#list\n[x^1000000-2]", "P=x^1000000-2", ROOTS),
    ("x^100000-2", "-isoleuni", "#properties [UP]\n#list\n[x^100000-2]", "P=x^100000-2", ROOTS),
    ("x^100000-3x^50000+1", "-isoleuni", "#properties [UP]\n#list\n[x^100000-3*x^50000+1]",
     "P=x^100000-3*x^50000+1", ROOTS),
]

def first_count(out):
    """The boxes of the answer's first list (the roots, or the RUR's points)."""
    at = out.find("#list")
    if at < 0: return None
    depth, n = 0, 0
    for ch in out[out.find("[", at):]:
        if ch == "[":
            depth += 1
            if depth == 3: n += 1
        elif ch == "]":
            depth -= 1
            if depth == 1: return n
    return None

def qk(data, action, bits):
    """CPU seconds, peak MB and the number of boxes of one qk_ascii run."""
    cmd = [bin, action, "-verbose", "0", "-precisol", str(bits), "-readfile", data]
    outf = os.path.join(work, "out.txt")
    with open(outf, "w") as fo:
        p = subprocess.Popen(cmd, stdout=fo, stderr=subprocess.DEVNULL)
        start = time.monotonic()
        while True:
            pid, status, ru = os.wait4(p.pid, os.WNOHANG)
            if pid: break
            if time.monotonic() - start > tmo:
                p.kill()
                ru = os.wait4(p.pid, 0)[2]
                p.returncode = -9
                return None, ru.ru_maxrss / 1024.0, None
            time.sleep(0.002)
    p.returncode = 0
    cpu = ru.ru_utime + ru.ru_stime
    with open(outf) as fi: out = fi.read()
    if "[ERROR]" in out:
        m = re.search(r'#list\s*\["([^"]*)"', out)
        return cpu, ru.ru_maxrss / 1024.0, "ERROR: " + (m.group(1) if m else "?")
    n = first_count(out) if os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0 else None
    return cpu, ru.ru_maxrss / 1024.0, n if n is not None else "ERROR: no answer"

def gp(setup, work_, bits):
    """gp's CPU seconds per evaluation (repeated for 300 ms), the number of real roots and the
    bits it ran at: doubled while the work fails there (a quotient by a value that vanished)."""
    prec = max(bits, 128)
    script = (f"default(parisizemax, 4000000000);\n{setup}; p={prec}; default(realbitprecision, p);\n"
              f"while(p < 16 * {prec} && iferr({work_}; 0, E, 1), p *= 2; default(realbitprecision, p));\n"
              f"my(n=0, a=getabstime()); gettime(); until(getabstime() - a >= 300, {work_}; n++); "
              f"printf(\"%.9f %d %d\\n\", gettime() / n / 1000., #R, p);\nquit;\n")
    try:
        p = subprocess.run(["gp", "-q", "-f"], input=script, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                           timeout=tmo, text=True)
        s, n, at = p.stdout.split()[:3]
        return float(s), int(n), int(at)
    except subprocess.TimeoutExpired:
        return None, None, None
    except ValueError:
        return -1.0, None, None

print(f"qk_ascii whole process, CPU s (least of 3 under 0.5 s), peak MB; gp = polrootsreal at the same bits\n"
      f"(128 for the default) and the constraint or N/D at its roots, CPU s by gp's timer; timeout {tmo:g} s\n")
print(f"{'input':26s} {'action':9s} {'bits':>7s} {'qk_s':>9s} {'qk_MB':>8s} {'gp_s':>9s} {'qk/gp':>8s} {'roots qk/gp':>12s}")
t_start = time.monotonic()
flags_all = []
for name, action, body, gsetup, gwork in CASES:
    if only not in name: continue
    data = os.path.join(work, re.sub(r"[^A-Za-z0-9]+", "_", name) + ".txt")
    with open(data, "w") as f:
        f.write(body if body.startswith("#vars") else "#vars [x]\n" + body)
        f.write("\n")
    rows, gp_dead = [], False
    for bits in BITS:
        s, mb, n = qk(data, action, bits)
        failed = isinstance(n, str)
        if s is not None and s < 0.5 and not failed:
            for _ in range(2):
                s2, mb2, _n = qk(data, action, bits)
                if s2 is not None: s = min(s, s2)
        g, gn, gat = (None, None, None) if gp_dead else gp(gsetup, gwork, bits)
        gp_dead = gp_dead or g is None
        rows.append((bits, s, failed))
        qs = "timeout" if s is None else f"{s:9.4f}"
        ms = "-" if mb is None else f"{mb:8.1f}"
        gs = "timeout" if g is None else ("error" if g < 0 else f"{g:9.4f}")
        ratio = f"{s / g:8.2f}" if s is not None and not failed and g is not None and g > 0 else "-"
        cnt = f"{'-' if n is None or failed else n}/{'-' if gn is None else gn}"
        note = f" {n}" if failed else ""
        if name == "close pair, RUR" and bits == 40000 and mb is not None and mb >= 64:
            note = " over 64 MB"
        if gat is not None and gat != max(bits, 128):
            note += f" (gp at {gat} bits)"
        if not failed and n is not None and gn is not None and n != gn:
            note += " ROOT COUNT DIFFERS"
        print(f"{name:26s} {action:9s} {bits:7d} {qs:>9s} {ms:>8s} {gs:>9s} {ratio:>8s} {cnt:>12s}{note}", flush=True)
    for i, (b, s, _f) in enumerate(rows):
        later = [(b2, s2) for b2, s2, f2 in rows[i + 1:] if s2 is not None and not f2]
        if not later: continue
        b2, s2 = min(later, key=lambda r: r[1])
        slow = tmo if s is None else s
        if slow > 2 * s2 and slow - s2 > 0.05:
            flags_all.append(f"{name} at {b} bits: {'timeout' if s is None else f'{s:.4f} s'}, "
                             f"{slow / s2:.1f}x the {s2:.4f} s at {b2} bits")
print("\nslower than a higher precision by more than 2x:" + ("" if flags_all else " none"))
for f in flags_all: print("  " + f)
print(f"\n(total {time.monotonic() - t_start:.0f} s)")
PY
