#!/usr/bin/env python3
"""Further isolation instances beside the shared generator's families, in
its format (one JSON file per instance, coefficients as decimal strings in
ascending degree):

  closepair_N*   (3x-1)(3*2^N x - 2^N - 3): two roots 2^-N apart
  sparse<t>_n*   t terms (2 to 6) of degree 1000 to 10000, fixed seeds
  trinomial_n*   x^n - 3x^(n/3) + 1: refinement of high-degree roots
  hermite_n*, legendre_n*, prodlin_n*: all roots real
  cluster_m*     prod (2^32 x - 2^32 - i), i = 1..m: m roots in 2^-27
  symreal_n*     prod (x^2 - a_i), a_i distinct non-squares (times x for
                 odd n): all roots real and symmetric about 0
  xnm1_n*        x^n - 1: the roots +-1 on one sign variation each side,
                 where P(x+1) has coefficients of n bits

Usage: python3 gen_isole_extra.py OUTDIR
"""
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_univ import product, write_instances  # noqa: E402

if hasattr(sys, "set_int_max_str_digits"):
    sys.set_int_max_str_digits(0)


def close_pair(N):
    a, b = 3 * 2**N, 2**N + 3
    return [b, -(3 * b + a), 3 * a]


def sparse(n, terms, seed):
    rng = random.Random(seed)
    c = [0] * (n + 1)
    exps = [0, n] + rng.sample(range(1, n), terms - 2)
    for e in exps:
        v = 0
        while v == 0:
            v = rng.randint(-255, 255)
        c[e] = v
    return c


def trinomial(n):
    c = [0] * (n + 1)
    c[n], c[n // 3], c[0] = 1, -3, 1
    return c


def hermite(n):
    # H_{k+1} = 2x H_k - 2k H_{k-1}
    h0, h1 = [1], [0, 2]
    for k in range(1, n):
        h2 = [0] + [2 * x for x in h1]
        for i, x in enumerate(h0):
            h2[i] -= 2 * k * x
        h0, h1 = h1, h2
    return h1


def legendre(n):
    # Q_k = 2^k P_k: (k+1) Q_{k+1} = 2(2k+1) x Q_k - 4k Q_{k-1}
    q0, q1 = [1], [0, 2]
    for k in range(1, n):
        q2 = [0] + [2 * (2 * k + 1) * x for x in q1]
        for i, x in enumerate(q0):
            q2[i] -= 4 * k * x
        assert all(x % (k + 1) == 0 for x in q2)
        q0, q1 = q1, [x // (k + 1) for x in q2]
    return q1


def prodlin(n):
    # prod_{i=1..n} (2i x - 1): roots 1/(2i) crowding towards 0
    return product([-1, 2 * i] for i in range(1, n + 1))


def cluster(m, K=32):
    return product([-(2**K + i), 2**K] for i in range(1, m + 1))


def symreal(n, seed):
    rng = random.Random(seed)
    squares = {k * k for k in range(40)}
    a = rng.sample([v for v in range(2, 1000) if v not in squares], n // 2)
    return product(([-v, 0, 1] for v in a), [1] if n % 2 == 0 else [0, 1])


def xnm1(n):
    c = [0] * (n + 1)
    c[n], c[0] = 1, -1
    return c


def instances():
    for N in (1000, 2500, 5000, 10000, 20000):
        yield f"closepair_N{N}", "close_pair", {"N": N}, close_pair(N)
    for t in range(2, 7):
        for n in (1000, 5000, 10000):
            seed = 100 * t + n
            yield (f"sparse{t}_n{n}", "sparse", {"terms": t, "seed": seed},
                   sparse(n, t, seed))
    for n in (3000, 10000):
        yield f"trinomial_n{n}", "trinomial", {}, trinomial(n)
    for n in (64, 128, 256, 512):
        yield f"hermite_n{n}", "hermite", {}, hermite(n)
        yield f"legendre_n{n}", "legendre", {"scaled_by": "2^n"}, legendre(n)
        yield f"prodlin_n{n}", "prodlin", {}, prodlin(n)
    for m in (10, 20, 40, 60):
        yield f"cluster_m{m}", "cluster", {"K": 32}, cluster(m)
    for n in (20, 30, 41, 50, 60):
        yield f"symreal_n{n}", "symreal", {"seed": n}, symreal(n, n)
    for n in (10000, 40000):
        yield f"xnm1_n{n}", "xnm1", {}, xnm1(n)


def main():
    usage = "usage: gen_isole_extra.py OUTDIR"
    if len(sys.argv) == 2 and sys.argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return
    # an option taken for OUTDIR would make a folder named after it
    if len(sys.argv) != 2 or sys.argv[1].startswith("-"):
        sys.exit(usage)
    write_instances(sys.argv[1], instances())

if __name__ == "__main__":
    main()
