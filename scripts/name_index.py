#!/usr/bin/env python3
"""Index of the kernel library's exported names: where each one is written.

Most names are pasted together by macros (an operation list expanded once
per instance), so grep finds no text for them. This script expands every
operation list with placeholder arguments through the compiler's own
preprocessor, matches the library's symbol table against the resulting
name patterns, and writes one line per exported symbol:

    name <TAB> file:line <TAB> how it is made

  - "family F, operation OP, instance kmod_...cpp": an entry of an
    operation list (a function-like macro that calls its first parameter
    once per operation); file:line is the entry in the list;
  - "macro M, instance ...": pasted by another macro, file:line its #define;
  - "written in ...": the name stands as text at file:line.

Lists and macros are found by pattern in every header and kmod_ source of
the given layers, so moving them between files needs no change here.

  name_index.py --out FILE  ...   writes the index
  name_index.py --check FILE ...  fails when FILE is stale, a symbol is not
                                  located, a list entry of an instance
                                  has no symbol in the library, or an
                                  instance list (FAMILY_INSTANCES(DECLARE))
                                  declares a name the library lacks
"""
import argparse
import os
import re
import subprocess
import sys

PH = "QKIDXP"  # placeholder parameters QKIDXP1, QKIDXP2, ...
EXPORTED_TYPES = set("TDBRGSCi")

DEFINE_RE = re.compile(r"^[ \t]*#[ \t]*define[ \t]+(\w+)\(([^)]*)\)(.*)$")
IDENT_RE = re.compile(r"^[A-Za-z_]\w*$")
PH_RE = re.compile(PH + r"(\d+)")


class Macro:
    def __init__(self, name, params, body, path, line):
        self.name, self.params, self.body, self.path, self.line = name, params, body, path, line

    def text(self):
        return "#define %s(%s) %s" % (self.name, ", ".join(self.params), self.body)

    def is_list(self):
        """An operation list calls its first parameter, as a macro, once per entry."""
        if not self.params or self.params[0] == "...":
            return False
        return bool(re.search(r"(?<![#\w])%s\s*\(" % re.escape(self.params[0]), self.body))


def read_macros(root, files):
    macros = []
    for rel in files:
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            lines = f.read().split("\n")
        i = 0
        while i < len(lines):
            m = DEFINE_RE.match(lines[i])
            start = i
            if m:
                body = m.group(3)
                while body.endswith("\\") and i + 1 < len(lines):
                    i += 1
                    body = body[:-1] + " " + lines[i]
                body = re.sub(r"/\*.*?\*/", " ", body)
                params = [p.strip() for p in m.group(2).split(",") if p.strip()]
                macros.append(Macro(m.group(1), params, body.strip(), rel, start + 1))
            i += 1
    return macros


def source_files(root, layers):
    out = []
    for layer in layers:
        d = os.path.join(root, layer)
        if not os.path.isdir(d):
            continue
        for name in sorted(os.listdir(d)):
            if name.endswith(".h") or (name.startswith("kmod_") and name.endswith(".cpp")):
                out.append(os.path.join(layer, name))
    return out


def placeholders(n):
    return ["%s%d" % (PH, k + 1) for k in range(n)]


def split_top(s):
    """Splits at commas outside parentheses, brackets and braces."""
    parts, depth, cur = [], 0, []
    for ch in s:
        if ch in "([{":
            depth += 1
        elif ch in ")]}":
            depth -= 1
        if ch == "," and depth == 0:
            parts.append("".join(cur).strip())
            cur = []
        else:
            cur.append(ch)
    parts.append("".join(cur).strip())
    return parts


def c_unquote(lit):
    body = lit[1:-1]
    return re.sub(r"\\(.)", r"\1", body)


def file_scope(text):
    """The tokens of a piece of code, each with the depth of the braces
    around it; the braces of extern "C" do not count."""
    toks = [t.group(0) for t in re.finditer(r'"(?:\\.|[^"\\])*"|\w+|\S', text)]
    depths, depth, extern_braces = [], 0, []
    for i, tok in enumerate(toks):
        if tok == "{":
            extern_braces.append(i >= 2 and toks[i - 1].startswith('"') and toks[i - 2] == "extern")
            if not extern_braces[-1]:
                depth += 1
        elif tok == "}":
            if extern_braces and not extern_braces.pop():
                depth -= 1
        depths.append(depth)
    return toks, depths


def defined_names(text):
    """Names a piece of expanded code declares or defines at file scope:
    identifiers with a placeholder in them, followed by '(' (functions) or
    '=' (variables), outside any braces but those of extern "C". Each comes
    with whether it is a definition rather than a declaration."""
    toks, depths = file_scope(text)
    names = {}
    for i, tok in enumerate(toks):
        if depths[i] != 0 or not i or PH not in toks[i - 1] or not IDENT_RE.match(toks[i - 1]):
            continue
        if tok == "(":
            j, level = i, 0
            while j < len(toks):
                level += {"(": 1, ")": -1}.get(toks[j], 0)
                if level == 0:
                    break
                j += 1
            is_def = j + 1 < len(toks) and toks[j + 1] == "{"
            names[toks[i - 1]] = names.get(toks[i - 1], False) or is_def
        elif tok == "=":
            names[toks[i - 1]] = True  # a variable with its initial value
    return list(names.items())


def preprocess(cxx, text):
    p = subprocess.run(cxx + ["-E", "-P", "-w", "-x", "c++", "-"], input=text,
                       capture_output=True, text=True)
    if not p.stdout.strip():
        raise IndexFailure("the preprocessor failed:\n" + p.stderr)
    return p.stdout


class Pattern:
    def __init__(self, template, kind, path, line, desc):
        self.template, self.kind, self.path, self.line, self.desc = template, kind, path, line, desc
        pieces, seen, rx = PH_RE.split(template), set(), []
        for k, piece in enumerate(pieces):
            if k % 2 == 0:
                rx.append(re.escape(piece))
            elif piece in seen:
                rx.append("(?P=p%s)" % piece)
            else:
                seen.add(piece)
                rx.append(r"(?P<p%s>\w+?)" % piece)
        self.regex = re.compile("".join(rx) + r"\Z")
        self.literal = len(PH_RE.sub("", template))

    def expand(self, binding):
        return PH_RE.sub(lambda m: binding.get("p" + m.group(1), m.group(0)), self.template)


def build_patterns(root, cxx, macros, texts):
    """Patterns of the operation lists (one per entry) and of the other
    pasting macros (one per name they define)."""
    by_name = {}
    for m in macros:
        by_name[m.name] = m  # a later definition wins, as in a translation unit
    lists = [m for m in by_name.values() if m.is_list()]
    others = [m for m in by_name.values() if not m.is_list()]
    # which macros each list is expanded with, found by its invocations
    users = {}
    for lst in lists:
        for text in texts:
            for x in re.findall(r"\b%s\s*\(\s*(\w+)\s*," % lst.name, text):
                if x in by_name and x != lst.name:
                    users.setdefault(lst.name, set()).add(x)
    probe = [m.text() for m in by_name.values()]
    probe.append("#define QKIDX_ENTRY(...) QKIDX_B #__VA_ARGS__ QKIDX_E")
    for lst in lists:
        args = ", ".join(["QKIDX_ENTRY"] + placeholders(len(lst.params) - 1))
        probe.append("QKIDX_LIST_%s %s(%s)" % (lst.name, lst.name, args))
        for x in sorted(users.get(lst.name, ())):
            probe.append("#define QKIDX_WRAP_%s(...) QKIDX_B %s(__VA_ARGS__) QKIDX_E" % (x, x))
            probe.append("QKIDX_USE_%s_%s %s(QKIDX_WRAP_%s, %s)" % (
                lst.name, x, lst.name, x, ", ".join(placeholders(len(lst.params) - 1))))
    for m in others:
        if "..." in m.params:
            continue
        probe.append("QKIDX_MACRO_%s %s(%s)" % (m.name, m.name, ", ".join(placeholders(len(m.params)))))
    out = preprocess(cxx, "\n".join(probe) + "\n")
    chunks = {}
    for part in re.split(r"\bQKIDX_(?=(?:LIST|USE|MACRO)_)", out)[1:]:
        key, _, rest = part.partition(" ")
        chunks[key] = rest

    patterns = []
    for lst in lists:
        entries = re.findall(r'QKIDX_B\s*("(?:\\.|[^"\\])*")\s*QKIDX_E', chunks.get("LIST_" + lst.name, ""))
        entries = [split_top(c_unquote(e)) for e in entries]
        names = [[] for _ in entries]
        for x in sorted(users.get(lst.name, ())):
            pieces = re.findall(r"QKIDX_B(.*?)QKIDX_E", chunks.get("USE_%s_%s" % (lst.name, x), ""), re.S)
            if len(pieces) != len(entries):
                continue
            for k, piece in enumerate(pieces):
                for n, _ in defined_names(piece):
                    if n not in names[k]:
                        names[k].append(n)
        family = re.sub(r"^QK_|_OPS$", "", lst.name).lower()
        # the k-th call of the list's parameter is the k-th entry
        body_lines = entry_lines(root, lst)
        for k, args in enumerate(entries):
            idents = [a for a in args if IDENT_RE.match(a) and not PH_RE.fullmatch(a)]
            op = idents[-1] if idents else "?"
            line = body_lines[k] if k < len(body_lines) else lst.line
            for n in names[k]:
                patterns.append(Pattern(n, "list", lst.path, line, "family %s, operation %s" % (family, op)))
    for m in others:
        for n, is_def in defined_names(chunks.get("MACRO_" + m.name, "")):
            # "t_W" from a helper would claim every name with an underscore
            if len(re.sub(r"[^A-Za-z0-9]", "", PH_RE.sub("", n))) < 2:
                continue
            p = Pattern(n, "macro", m.path, m.line, "macro " + m.name)
            p.literal += 0.5 if is_def else 0  # the definition beats a declaration
            patterns.append(p)
    return patterns


def declared_names(text):
    """Functions declared at file scope of a piece of concrete code: an
    identifier followed by '(' outside parentheses and outside any braces
    but those of extern "C"."""
    toks, depths = file_scope(text)
    names, parens = [], 0
    for i, tok in enumerate(toks):
        if tok == "(":
            if depths[i] == 0 and parens == 0 and i and IDENT_RE.match(toks[i - 1]) \
                    and toks[i - 1] not in names:
                names.append(toks[i - 1])
            parens += 1
        elif tok == ")":
            parens -= 1
    return names


def instance_declarations(cxx, macros, texts):
    """(list, name) for every function that an instance list declares:
    each invocation LIST(DECLARE) expanded with the macros of the tree."""
    by_name = {m.name: m for m in macros}
    uses = set()
    for lst in by_name.values():
        if not lst.name.endswith("_INSTANCES") or not lst.is_list():
            continue
        for text in texts:
            for x in re.findall(r"^\s*%s\s*\(\s*(\w+)\s*\)" % lst.name, text, re.M):
                if x in by_name:
                    uses.add((lst.name, x))
    if not uses:
        return []
    probe = [m.text() for m in by_name.values()]
    for lst, x in sorted(uses):
        probe.append("QKIDX_INST_%s %s(%s)" % (lst, lst, x))
    out = preprocess(cxx, "\n".join(probe) + "\n")
    found = []
    for part in re.split(r"\bQKIDX_INST_", out)[1:]:
        lst, _, rest = part.partition(" ")
        found += [(lst, n) for n in declared_names(rest)]
    return found


def entry_lines(root, lst):
    """Line numbers of the entries of a list, read back from its file."""
    x = lst.params[0]
    with open(os.path.join(root, lst.path), encoding="utf-8", errors="replace") as f:
        lines = f.read().split("\n")
    out, i = [], lst.line - 1
    first = True
    while i < len(lines):
        text = lines[i]
        if first:
            text = text.split(")", 1)[1] if ")" in text else ""
            first = False
        for _ in re.finditer(r"(?<![#\w])%s\s*\(" % re.escape(x), text):
            out.append(i + 1)
        if not lines[i].rstrip().endswith("\\"):
            break
        i += 1
    return out


def read_symbols(nm, lib):
    p = subprocess.run([nm, "-A", "-C", "--defined-only", "-g", lib], capture_output=True, text=True)
    if p.returncode != 0:
        raise IndexFailure("%s failed:\n%s" % (nm, p.stderr))
    syms = {}
    line_re = re.compile(r"^.*?:([^:\s]+\.o):\s*[0-9a-fA-F]*\s+(\w)\s+(.*)$")
    for line in p.stdout.splitlines():
        m = line_re.match(line)
        # a clone's resolver ("[clone .resolver]", "(.resolver)") and the
        # sanitizers' symbols (__odr_asan.*, ...) are the compiler's, not
        # names of the library
        if not m or m.group(2) not in EXPORTED_TYPES or re.search(r"\[clone |\(\.\w+\)$", m.group(3)) \
                or m.group(3).startswith(("__odr_asan", "__asan", "__ubsan", "__sanitizer")):
            continue
        syms.setdefault(m.group(3).strip(), m.group(1))
    return syms


def locate_text(root, files, name, obj_source, defn_only=False):
    """file:line where the name is written, its object's source first."""
    base = re.sub(r"\(.*$", "", name).split("::")[-1]
    word = re.compile(r"(?<!\w)%s(?!\w)" % re.escape(base))
    defn = re.compile(r"^(?:\S.*?(?<!\w))?%s\s*[(\[=;,)]" % re.escape(base))
    order = ([obj_source] if obj_source else []) + [f for f in files if f != obj_source]
    for rx, proto_ok in ((defn, False),) + (() if defn_only else ((word, True),)):
        for rel in order:
            with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
                for k, text in enumerate(f, 1):
                    # a prototype "...);" is not where the name is written
                    if rx.search(text) and (proto_ok or not text.rstrip().endswith(");")):
                        return "%s:%d" % (rel, k)
    return None


def build_index(args):
    files = source_files(args.src, args.layers)
    kmods = {os.path.basename(f): f for f in files if f.endswith(".cpp")}
    texts = []
    for rel in files:
        with open(os.path.join(args.src, rel), encoding="utf-8", errors="replace") as f:
            texts.append(f.read())
    macros = read_macros(args.src, files)
    patterns = build_patterns(args.src, args.cxx, macros, texts)
    syms = read_symbols(args.nm, args.lib)
    rows, problems, bound = [], [], {}
    for name in sorted(syms):
        src = kmods.get(syms[name][:-2])
        inst = src or syms[name]
        # a definition at the start of a line of its own source is written
        # by hand, even where the name fits a list's pattern
        own = locate_text(args.src, [src], name, src, defn_only=True) if src else None
        if own:
            rows.append((name, own, "written in %s" % inst))
            continue
        best = None
        if "(" not in name:
            for kind in ("list", "macro"):
                for p in patterns:
                    if p.kind != kind:
                        continue
                    m = p.regex.match(name)
                    if m and (best is None or p.literal > best[0].literal):
                        best = (p, m)
                if best and kind == "list":
                    break
        if best and best[0].kind == "list":
            p = best[0]
            rows.append((name, "%s:%d" % (p.path, p.line), "%s, instance %s" % (p.desc, inst)))
            key = (p.path, p.desc.split(",")[0], tuple(sorted(best[1].groupdict().items())))
            bound.setdefault(key, inst)
            continue
        where = locate_text(args.src, files, name, src, defn_only=True)
        if where:
            rows.append((name, where, "written in %s" % inst))
        elif best:
            p = best[0]
            rows.append((name, "%s:%d" % (p.path, p.line), "%s, instance %s" % (p.desc, inst)))
        else:
            rows.append((name, "?", "not located, instance %s" % inst))
            problems.append("not located: %s (%s)" % (name, inst))
    # every entry of a list exists for each instance the library has of it
    for (path, fam, binding), inst in sorted(bound.items()):
        b = dict(binding)
        for p in patterns:
            if p.kind == "list" and p.path == path and p.desc.split(",")[0] == fam:
                want = p.expand(b)
                if PH not in want and want not in syms:
                    problems.append("%s lists %s for instance %s, the library lacks it" % (path, want, inst))
    # an instance in a family's instance list has its translation unit
    for lst, n in instance_declarations(args.cxx, macros, texts):
        if n not in syms:
            problems.append("%s declares %s, the library lacks it" % (lst, n))
    return rows, problems, syms


class IndexFailure(Exception):
    """Ends the run with a nonzero status and its reason."""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--src", required=True)
    ap.add_argument("--lib", required=True)
    ap.add_argument("--nm", default="nm")
    ap.add_argument("--cxx", default="c++", help="the C++ compiler, used as preprocessor")
    ap.add_argument("--layers", required=True, help="layer folders, separated by ';' or ','")
    g = ap.add_mutually_exclusive_group(required=True)
    g.add_argument("--out")
    g.add_argument("--check")
    args = ap.parse_args()
    args.layers = [x for x in re.split(r"[;,]", args.layers) if x]
    args.cxx = args.cxx.split()
    rows, problems, syms = build_index(args)
    text = "".join("%s\t%s\t%s\n" % r for r in rows)
    if args.out:
        tmp = args.out + ".tmp"
        with open(tmp, "w") as f:
            f.write(text)
        os.replace(tmp, args.out)
        for p in problems:
            print("name_index: warning: " + p, file=sys.stderr)
        return
    with open(args.check) as f:
        old = f.read()
    indexed = {line.split("\t", 1)[0] for line in old.splitlines() if line}
    for n in sorted(set(syms) - indexed):
        problems.append("exported but not in the index: " + n)
    for n in sorted(indexed - set(syms)):
        problems.append("in the index but not exported: " + n)
    if old != text and not problems:
        problems.append("the index is stale: rebuild the qk_names target")
    for p in problems:
        print(p)
    print("%d exported names, %d problems" % (len(syms), len(problems)))
    if problems:
        raise IndexFailure("%d problems" % len(problems))


if __name__ == "__main__":
    main()
