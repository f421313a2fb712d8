#!/usr/bin/env python3
"""Runs the commands a markdown file shows, so that they cannot drift.

  run_doc.py transcripts DOC PROGRAM
      Each ```console block of DOC is a shell transcript, run in a fresh
      directory where `qk_ascii` is PROGRAM: a "$ " line is a command, the
      lines up to the next one its standard output. "$ cat F" for a file F
      not yet there writes F from the lines shown, then shows it.

  run_doc.py commands DOC ROOT PREFIX [--skip COMMAND ...]
      Each ```sh block of DOC runs from ROOT as one bash script (stopping
      at the first failure), each ```console block as transcripts run
      from ROOT. The install prefix /opt/qk stands for PREFIX. A line
      whose command is one of the COMMANDs (the caller itself) is not run.

Outputs are compared line by line, with runs of blanks taken as one
blank and trailing blanks and blank lines dropped; only the times
("qk_ascii_time:=", "Time : ") are left out of the comparison. Blocks of
any other kind are not run. Exit status 0 when every block ran as shown,
1 otherwise (also when DOC shows nothing to run)."""
import difflib
import os
import re
import shutil
import subprocess
import sys
import tempfile

TIMES = re.compile(r"(qk_ascii_time:=|Time : )[0-9.]+")


def blocks(path):
    """(kind, first line number, lines) of each fenced block."""
    out, kind, start, body = [], None, 0, []
    with open(path) as f:
        for n, line in enumerate(f.read().split("\n"), 1):
            if kind is None:
                m = re.match(r"^```(\S*)\s*$", line)
                if m:
                    kind, start, body = m.group(1), n + 1, []
            elif line.startswith("```"):
                out.append((kind, start, body))
                kind = None
            else:
                body.append(line)
    if kind is not None:
        sys.exit("%s: a block opened at line %d is not closed" % (path, start - 1))
    return out


def normal(text):
    lines = [re.sub(r"[ \t]+", " ", TIMES.sub(r"\1T", l)).rstrip() for l in text.split("\n")]
    while lines and lines[-1] == "":
        lines.pop()
    return lines


def transcript(lines, start):
    """(line number, command, expected lines) of each "$ " line."""
    steps = []
    for i, line in enumerate(lines):
        if line.startswith("$ "):
            steps.append((start + i, line[2:], []))
        elif steps:
            steps[-1][2].append(line)
        elif line.strip():
            sys.exit("line %d: output before any command" % (start + i))
    return steps


def run(command, cwd, env):
    return subprocess.run(["bash", "-c", command], cwd=cwd, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True)


def report(doc, where, command, want, got, err):
    print("%s:%d: $ %s" % (doc, where, command))
    for d in difflib.unified_diff(want, got, "shown", "output", lineterm="", n=1):
        print("  " + d)
    if err.strip():
        print("  (error stream) " + err.strip().replace("\n", "\n  (error stream) "))


def check_transcript(doc, lines, start, cwd, env, write_files, skip=()):
    ok = True
    for where, command, shown in transcript(lines, start):
        if command.split()[0] in skip:
            print("%s:%d: not run here: $ %s" % (doc, where, command))
            continue
        m = re.fullmatch(r"cat (\S+)", command)
        if write_files and m and not os.path.exists(os.path.join(cwd, m.group(1))):
            with open(os.path.join(cwd, m.group(1)), "w") as f:
                f.write("\n".join(shown) + "\n")
        r = run(command, cwd, env)
        got = normal(r.stdout)
        if got != normal("\n".join(shown)):
            report(doc, where, command, normal("\n".join(shown)), got, r.stderr)
            ok = False
    return ok


def transcripts(doc, program):
    work = tempfile.mkdtemp(prefix="qk_doc_")
    try:
        bindir = os.path.join(work, "bin")
        os.mkdir(bindir)
        os.symlink(os.path.abspath(program), os.path.join(bindir, "qk_ascii"))
        env = dict(os.environ, PATH=bindir + os.pathsep + os.environ.get("PATH", ""))
        files = os.path.join(work, "files")
        os.mkdir(files)
        ok, seen = True, 0
        for kind, start, lines in blocks(doc):
            if kind != "console":
                continue
            seen += 1
            ok = check_transcript(doc, lines, start, files, env, True) and ok
        if seen == 0:
            print("%s: no transcript" % doc)
        return ok and seen > 0
    finally:
        shutil.rmtree(work)


def commands(doc, root, prefix, skip):
    skip = {s for c in skip for s in (c, "./" + c)}
    env = dict(os.environ)
    ok, seen = True, 0
    for kind, start, lines in blocks(doc):
        if kind not in ("sh", "console"):
            continue
        seen += 1
        lines = [l.replace("/opt/qk", prefix) for l in lines]
        if kind == "console":
            ok = check_transcript(doc, lines, start, root, env, False, skip) and ok
            continue
        script = []
        for i, l in enumerate(lines):
            words = l.split()
            if words and words[0] in skip:
                print("%s:%d: not run here: %s" % (doc, start + i, l))
                continue
            script.append(l)
        print("%s:%d: running the block" % (doc, start), flush=True)
        r = subprocess.run(["bash", "-euo", "pipefail", "-c", "\n".join(script)], cwd=root, env=env)
        if r.returncode != 0:
            print("%s:%d: the block failed (status %d)" % (doc, start, r.returncode))
            ok = False
    if seen == 0:
        print("%s: no command" % doc)
    return ok and seen > 0


def main(argv):
    import argparse
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = p.add_subparsers(dest="mode", required=True)
    t = sub.add_parser("transcripts")
    t.add_argument("doc")
    t.add_argument("program")
    c = sub.add_parser("commands")
    c.add_argument("doc")
    c.add_argument("root")
    c.add_argument("prefix")
    c.add_argument("--skip", action="append", default=[])
    a = p.parse_args(argv)
    if a.mode == "transcripts":
        return 0 if transcripts(a.doc, a.program) else 1
    return 0 if commands(a.doc, a.root, a.prefix, a.skip) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
