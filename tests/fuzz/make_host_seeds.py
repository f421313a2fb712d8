#!/usr/bin/env python3
"""Writes the seeds of the host interface's fuzz target in its byte
encoding (see the head of tests/fuzz/fuzz_host.cpp) into host_seeds/.

Call ids, value tables and hook bits are read from the target's source,
so a seed names what it calls: call("qk_init_ppring_nb", tab("ns", "2"),
ktext("DRL")). Run it again after changing a seed below; the seeds it
writes are committed with it."""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = open(os.path.join(HERE, "fuzz_host.cpp")).read()
OUT = os.path.join(HERE, "host_seeds")
SRC_NC = re.sub(r"/\*.*?\*/", "", SRC, flags=re.S)


def c_table(name):
    """The entries of the array initialiser `name[] = {...};`, as written."""
    m = re.search(r"\b" + name + r"\[\d*\]\s*=\s*\{(.*?)\};", SRC_NC, re.S)
    if m is None:
        sys.exit("no table " + name)
    # entries split at the commas outside literals; adjacent literals join
    entries, cur, quoted = [], "", False
    for ch in m.group(1):
        if ch == '"':
            quoted = not quoted
        if ch == "," and not quoted:
            entries.append(cur)
            cur = ""
        else:
            cur += ch
    entries.append(cur)
    entries = [e.strip() for e in entries if e.strip()]
    if entries and '"' in entries[0]:
        return ["".join(re.findall(r'"([^"]*)"', e)) for e in entries]
    return entries


OPS = {}
for kind, ident, name, variant in re.findall(r"\b(OP|HOST|VARIANT)\((\d+),\s*(\w+)(?:,\s*(\w+))?\)", SRC_NC):
    OPS[variant or name] = int(ident)
DOES = {k: int(v) for k, v in re.findall(r"\bDO_(\w+) = (\d+)", SRC_NC)}
SPECIALS = c_table("kSpecialInts")
TEXTS = c_table("kTexts")
TABLES = {t: c_table(t) for t in ("kDoubles", "kPrecs", "kExps", "kCommands", "kStopCodes", "ns", "ds", "pts",
                                  "primes", "levels", "limits")}


def u8(v):
    return bytes([v & 0xFF])


def si(v):
    """A small int: -48..191, or a special entry named as written."""
    if isinstance(v, int) and -48 <= v <= 191:
        return u8(v + 48)
    return u8(0xF0 + SPECIALS.index(str(v)))


def size(v):
    if isinstance(v, int) and 0 <= v < 16:
        return u8(v)
    return u8(0xF0 + SPECIALS.index(str(v)))


def text(s):
    if s is None:
        return u8(0xFF)
    b = s.encode()
    assert len(b) < 0xF0
    return u8(len(b)) + b


def ktext(s):
    return u8(0xF0 + TEXTS.index(s))


def tab(table, value):
    """The index of value (as written in the source) in a value table."""
    return u8(TABLES[table].index(str(value)))


def prec(v):
    return tab("kPrecs", v)


def dbl(v):
    return tab("kDoubles", v)


def beside(i, steps=0):
    """kBeside[i] moved by steps units of its last place (-4..4)."""
    return u8(i) + u8(steps + 4)


def any_double(m):
    """The double m/2^50 - 4 (m below 2^53): a full mantissa."""
    return u8(0x80) + m.to_bytes(7, "big")


def command(name):
    return u8(TABLES["kCommands"].index(name))


def obj(i):
    """The i-th object of its kind the kernel handed out (modulo their number)."""
    return u8(i)


def default(k=0):
    """A default object of the kind, or a host value: k-th of them."""
    return u8(0xF0 + k)


NULL = u8(0xFF)


def hook(*does, at=0, every=1, arg=0):
    bits = 0
    for d in does:
        bits |= DOES[d]
    return bytes([1, bits, at, every, arg])


NO_HOOK = bytes([0, 0, 0, 0, 0])


class Seed:
    def __init__(self, check_each=True):
        self.b = bytearray([0 if check_each else 1])

    def call(self, name, *args):
        self.b.append(OPS[name])
        for a in args:
            self.b += a
        return self


def ring(s, order="DRL", names=("x", "y")):
    s.call("qk_init_ppring_nb", tab("ns", len(names)), ktext(order))
    for i, n in enumerate(names):
        s.call("qk_import_ppring_var", si(i), text(n))


def fixture(s, k, shift=0, at=0):
    s.call("fixture", u8(k), u8(shift * 16), u8(at))


def run(s, name):
    s.call("qk_run_algo", command(name))


SEEDS = {}

# A second init leaves no ring name, no univariate ring and no prepared
# system pointing into the heaps it gave back.
s = Seed().call("qk_init_qk").call("qk_reset_all")
ring(s)
s.call("qk_free_memory").call("qk_init_qk").call("qk_export_ppring_var", si(1))
SEEDS["reinit_ring_name"] = s
s = Seed().call("qk_init_qk").call("qk_reset_all").call("qk_import_uppring", text("zz"))
s.call("qk_free_memory").call("qk_init_qk").call("qk_export_uppring_var")
SEEDS["reinit_univariate_name"] = s
s = Seed().call("qk_init_qk").call("qk_reset_all")
ring(s)
s.call("qk_free_memory").call("qk_init_qk")
run(s, "GISOLE")
SEEDS["reinit_then_command"] = s
s = Seed().call("qk_init_qk").call("qk_reset_all")
ring(s)
s.call("qk_init_qk").call("qk_export_ppring_var", si(1)).call("qk_export_ppring_vars")
SEEDS["init_twice_ring_name"] = s

# The interrupt check reads the rings and the default objects while
# qk_reset_all works (choice 4 and 6: the default objects alone).
for arg, name in ((0, "reset_check_reads_solutions"), (2, "reset_check_reads_system"),
                  (4, "reset_check_walks_solutions"), (6, "reset_check_walks_system")):
    s = Seed().call("qk_reset_all")
    ring(s)
    s.call("qk_import_uppring", text("zz"))
    fixture(s, 0)
    run(s, "UISOLE")
    fixture(s, 4)
    s.call("set_qk_check_interrupt", hook("READS", at=0, every=1, arg=arg))
    s.call("qk_reset_all")
    SEEDS[name] = s

# The interrupt check computes with GMP while "UISOLE" runs on x^2-2 (the
# known command, checked with the hooks in force), at 30 bits and on the
# refinements of 62 and 300 bits.
for p in ("30", "62", "300"):
    s = Seed()
    s.call("set_qk_check_interrupt", hook("GMP", at=0, every=1))
    if p != "30":
        fixture(s, 0)
        s.call("set_qk_precisol", prec(p))
        run(s, "UISOLE")
    s.call("check")
    SEEDS["check_gmp_during_command_" + p] = s
s = Seed()
s.call("set_qk_verbose", tab("levels", 1))
s.call("set_qk_output", hook("GMP", at=0, every=3))
s.call("set_push_error_fnct", hook("GMP", at=0, every=2))
s.call("check")
SEEDS["output_and_error_hooks_gmp"] = s

# Calls from another thread outside a command.
s = Seed().call("qk_reset_all")
fixture(s, 0)
s.call("thread_call", u8(1)).call("thread_call", u8(2))
run(s, "UISOLE")
s.call("thread_call", u8(0))
SEEDS["calls_from_another_thread"] = s

# A stop outside a command, then qk_init_internal_vars: the calls after it
# either work or say why they are refused.
s = Seed(check_each=False)
s.call("qk_interrupt", tab("kStopCodes", 1000), u8(0))
s.call("qk_init_internal_vars").call("qk_export_new_gmp")
run(s, "UISOLE")
SEEDS["stop_then_init_internal_vars"] = s

# Search intervals whose ends have huge exponents.
for e in ("-10000000", "-100000000", "INT32_MIN", "INT32_MAX"):
    s = Seed()
    s.call("qk_export_new_gmp").call("qk_import_bz_i", obj(0), si(3))
    s.call("qk_export_new_gmp").call("qk_import_bz_i", obj(1), si(-3))
    s.call("qk_import_todo_interv_u_rn_bz", obj(1), tab("kExps", e), obj(0), tab("kExps", e))
    fixture(s, 0)
    s.call("set_qk_precisol", prec("20"))
    run(s, "UISOLEI")
    SEEDS["search_interval_exponent_" + e.replace("-", "minus_").lower()] = s

# Interval imports at the edges: a reversed quotient, a zero denominator,
# reversed and NaN search intervals, reversed doubles.
s = Seed().call("qk_export_new_mpfi").call("qk_export_new_gmp").call("qk_import_bz_i", obj(0), si(3))
s.call("qk_import_mpfi_r_r", obj(0), obj(0), default(1), default(1), default(1), prec("53"))
SEEDS["interval_import_reversed_quotient"] = s
s = Seed().call("qk_export_new_mpfi").call("qk_import_mpfi_d", obj(0), dbl("1.0"))
s.call("qk_import_mpfi_r_r", obj(0), default(1), default(0), default(1), default(1), prec("53"))
s.call("qk_import_mpfi_d", obj(0), dbl("1.0"))
s.call("qk_import_mpfi_r", obj(0), default(1), default(0), prec("53"))
SEEDS["interval_import_zero_denominator"] = s
s = Seed().call("qk_import_todo_interv_u_mpfi", default(), default(3))
s.call("qk_import_todo_interv_u_mpfi", default(), default(4))
SEEDS["search_interval_reversed_and_nan"] = s
s = Seed()
fixture(s, 0)
s.call("qk_import_todo_interv_u_doubles", dbl("2.0"), dbl("-2.0"))
run(s, "UISOLEI")
s.call("qk_export_new_gmp").call("qk_export_new_gmp")
s.call("qk_import_bz_i", obj(0), si(-3)).call("qk_import_bz_i", obj(1), si(3))
s.call("qk_import_todo_interv_u_rn_bz", obj(0), tab("kExps", "0"), obj(1), tab("kExps", "0"))
s.call("qk_get_todo_interv_u_mpfi").call("qk_export_mpfi_str", obj(0))
s.call("qk_export_bz_str", default(5)).call("qk_export_bz_str", default(7))
SEEDS["search_interval_doubles_and_texts"] = s

# Search intervals whose ends lie beside a root (-sqrt 2) or beside
# nothing (1.41), and ends with full mantissas, at several precisions with
# the engine on: the refinement of a root once never ended there.
BESIDE = c_table("kBeside")
s = Seed()
fixture(s, 0)
s.call("qk3_enable")
for p in ("30", "1000"):
    s.call("set_qk_precisol", prec(p))
    s.call("qk_import_todo_interv_u_doubles_beside", beside(BESIDE.index("-1.4142135623730951")),
           beside(BESIDE.index("1.41")))
    run(s, "UISOLEI")
    run(s, "UREFINEI")
    s.call("qk_import_todo_interv_u_doubles_beside", beside(BESIDE.index("-1.4142135623730951"), -1),
           any_double(0x13AF5C2B9E8D7))
    run(s, "UISOLEI")
SEEDS["search_interval_beside_roots"] = s

# Every kind of command on inputs it can solve.
s = Seed()
fixture(s, 0)
fixture(s, 7)
for c in ("UISOLE", "UISOLEI", "UREFINEI", "UISOLE01", "UISOLE01S", "UISOLES"):
    run(s, c)
s.call("qk3_enable").call("set_qk_precisol", prec("300"))
run(s, "UREFINEI")
SEEDS["commands_univariate"] = s
s = Seed()
fixture(s, 2)
fixture(s, 7)
for c in ("RISOLEU", "RISOLE01", "RISOLE01S", "RISOLES", "RISOLE", "RISOLEI", "RREFINEI"):
    run(s, c)
SEEDS["commands_rur"] = s
s = Seed()
fixture(s, 3)
for c in ("RRISOLE", "RRISOLE01", "RRISOLE01S"):
    run(s, c)
SEEDS["commands_rr"] = s
s = Seed()
fixture(s, 4, at=1)
for c in ("GPREDICT", "GRUR", "GISOLE", "GISOLE01", "GISOLE01S", "GCHARPOL", "GTEST"):
    run(s, c)
s.call("qk_get_sep_vector").call("qk_get_sep_vector_elt", si(0)).call("qk_get_degrad").call("qk_get_dimquo")
SEEDS["commands_basis"] = s
s = Seed()
fixture(s, 4)
s.call("set_qk_groebner", hook("BASIS", at=0, every=1, arg=0x20))
for c in ("SISOLE", "SPREDICT", "SRUR"):
    run(s, c)
s.call("compute_groebner_drl_int")
SEEDS["commands_system"] = s
s = Seed()
fixture(s, 5)
run(s, "RURBIV")
fixture(s, 6, at=1)
for c in ("TCI", "RIDGESPLOT"):
    run(s, c)
SEEDS["commands_curve"] = s

# The Groebner engine's writes, and hooks whose calls are refused.
s = Seed()
fixture(s, 4)
s.call("set_qk_groebner", hook("WRITES", "BASIS", at=0, every=1, arg=0x20))
run(s, "SRUR")
s.call("set_qk_check_interrupt", hook("LIFE", at=2, every=0, arg=0))
run(s, "GISOLE")
s.call("set_qk_check_interrupt", hook("WRITES", at=1, every=0, arg=6))
run(s, "GRUR")
SEEDS["engine_writes_hooks_refused"] = s
s = Seed()
fixture(s, 0)
s.call("set_push_gmp_alloc_fnct", hook("READS", "GMP", at=3, every=5, arg=1))
s.call("set_pop_gmp_alloc_fnct", hook("READS", at=1, every=7, arg=3))
s.call("set_pop_error_fnct", hook("STOP", at=9, every=0, arg=0))
run(s, "UISOLE")
run(s, "UISOLE")
SEEDS["bracket_hooks_read_and_stop"] = s

# Each list kind, vectors, numbers, the engine's arrays, scopes.
s = Seed()
ring(s)
s.call("qk_export_mark")
s.call("qk_export_new_pp").call("qk_set_pp_deg", obj(0), si(0), u8(2)).call("qk_export_pp_deg", obj(0), si(0))
s.call("qk_export_new_gmp").call("qk_import_bz_str", obj(0), text("-7"))
s.call("qk_export_new_mon_pp_bz").call("qk_dset_mon_pp_bz", obj(0), obj(0), obj(0))
s.call("qk_export_new_list_mon_pp_bz").call("qk_dappend_list_mon_pp_bz", obj(0), obj(0))
s.call("qk_export_new_list_smp_bz").call("qk_dappend_list_smp_bz", obj(0), obj(0))
s.call("qk_export_list_smp_bz_firstnode", obj(0)).call("qk_export_list_smp_bz_monnode", obj(0))
s.call("qk_export_list_mon_pp_bz_firstnode", obj(0)).call("qk_export_list_mon_pp_bz_nextnode", obj(0))
s.call("qk_export_mon_pp_bz_coeff", obj(0)).call("qk_export_mon_pp_bz_pp", obj(0))
s.call("qk_export_new_vect_bz", size(3)).call("qk_import_elt_vect_bz", obj(0), default(7), si(2))
s.call("qk_export_elt_vect_bz", obj(0), si(2)).call("qk_export_bz_str", obj(1))
s.call("qk_export_new_vect_ibfr", size(2)).call("qk_import_elt_vect_ibfr", obj(0), default(6), si(1))
s.call("qk_export_new_list_vect_ibfr").call("qk_dappend_list_vect_ibfr", obj(0), obj(0))
s.call("qk_export_list_vect_ibfr_nb", obj(0))
s.call("qk_export_unmark")
s.call("up_from_qk3", tab("ds", "3")).call("set_coeff_up_in_qk3", obj(0), si(3), default(3))
s.call("set_coeff_up_in_qk3", obj(0), si(0), default(4)).call("internal_qk3_up_d_sfp", obj(0), si(3))
s.call("get_coeff_up_from_qk3", obj(0), si(1))
s.call("qk_num_solve_u", u8(3), dbl("-2.0"), dbl("0.0"), dbl("1.0"))
s.call("qk_rat_2_mpfi_str", text("1"), text("3"))
SEEDS["objects_of_each_kind"] = s

if __name__ == "__main__":
    for name, seed in SEEDS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(bytes(seed.b))
    print("%d seeds written" % len(SEEDS))
