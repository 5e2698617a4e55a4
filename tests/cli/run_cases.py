#!/usr/bin/env python3
"""Runs the end-to-end cases of cases.json against a built morvi.

Every row whose standard input is plain bytes runs twice, through a pipe and
from a file, since the program reads the two differently. Every mismatch is
reported; the exit status is 1 when any row failed. A row whose locale is not
installed is skipped (status 77 for CTest), but under CI=true it is a failure.
"""

import argparse
import json
import os
import shlex
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from prerequisites import locale_installed, missing_prerequisite  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))

# Rows that must not read standard input get one that never ends, so a read
# shows up as a hang; they must end well within this.
UNREAD_TIMEOUT = 5.0
TIMEOUT = 120.0
# What the reader of a "closed-early" row takes before it goes away.
EARLY_READ = 4096
# The exit status that tells CTest the test was skipped.
SKIPPED = 77



def to_bytes(spec):
    """The bytes of a row's data: text (UTF-8), {"hex"}, {"text", "repeat"}, or a list."""
    if isinstance(spec, str):
        return spec.encode("utf-8")
    if isinstance(spec, list):
        return b"".join(to_bytes(part) for part in spec)
    if isinstance(spec, dict):
        if "hex" in spec:
            data = bytes.fromhex(spec["hex"])
        elif "text" in spec:
            data = spec["text"].encode("utf-8")
        else:
            raise ValueError(f"no bytes in {spec!r}")
        return data * spec.get("repeat", 1)
    raise ValueError(f"not a byte specification: {spec!r}")


def stdin_variants(stdin):
    """(label, kind, bytes) for each way the row's standard input is given."""
    if stdin is None:
        return [("input held open", "held_open", b"a\xff")]
    if isinstance(stdin, dict) and "held_open" in stdin:
        return [("input held open", "held_open", to_bytes(stdin["held_open"]))]
    if isinstance(stdin, dict) and stdin.get("directory"):
        return [("input a directory", "directory", b"")]
    data = to_bytes(stdin)
    return [("input a pipe", "pipe", data), ("input a file", "file", data)]



def environment(row):
    env = {k: v for k, v in os.environ.items() if not (k.startswith("LC_") or k in ("LANG", "LANGUAGE"))}
    env.update(row.get("env", {}))
    return env


def show(data, limit=400):
    """Bytes as readable text when they are UTF-8, else as bytes."""
    try:
        text = repr(data.decode("utf-8"))
    except UnicodeDecodeError:
        text = repr(data)
    return text if len(text) <= limit else text[:limit] + f"... ({len(data)} bytes)"


class Run:
    def __init__(self, status=None, stdout=b"", stderr=b"", problem=None):
        self.status, self.stdout, self.stderr, self.problem = status, stdout, stderr, problem


def run_once(command, executable, row, kind, data, tmp):
    """Runs the program once; the caller compares what came back."""
    timeout = UNREAD_TIMEOUT if kind == "held_open" else TIMEOUT
    stdout_to = row.get("stdout_to", "pipe")
    opened = []
    held = None
    child_end = None  # a descriptor that only the child keeps
    try:
        if kind == "pipe":
            stdin = subprocess.PIPE
        elif kind == "file":
            path = os.path.join(tmp, "stdin")
            with open(path, "wb") as f:
                f.write(data)
            stdin = open(path, "rb")
            opened.append(stdin)
        elif kind == "held_open":
            child_end, held = os.pipe()
            os.write(held, data)
            stdin = child_end
        else:
            child_end = stdin = os.open(tmp, os.O_RDONLY)
        if stdout_to == "/dev/full":
            stdout = open("/dev/full", "wb")
            opened.append(stdout)
        elif stdout_to in ("pipe", "closed-early"):
            stdout = subprocess.PIPE
        else:
            raise ValueError(f"unknown stdout_to {stdout_to!r}")

        # A session of its own, so that a hung run is ended with everything it started.
        proc = subprocess.Popen(command, executable=executable, stdin=stdin, stdout=stdout,
                                stderr=subprocess.PIPE, env=environment(row),
                                start_new_session=(os.name == "posix"))
        if child_end is not None:
            os.close(child_end)
            child_end = None
        try:
            if stdout_to == "closed-early":
                early = proc.stdout.read(EARLY_READ)
                proc.stdout.close()
                proc.stdout = None
                _, err = proc.communicate(timeout=timeout)
                return Run(proc.returncode, early, err)
            out, err = proc.communicate(input=data if kind == "pipe" else None, timeout=timeout)
            return Run(proc.returncode, out or b"", err)
        except subprocess.TimeoutExpired:
            if os.name == "posix":
                os.killpg(proc.pid, signal.SIGKILL)
            else:
                proc.kill()
            if held is not None:
                os.close(held)
                held = None
            proc.communicate()
            return Run(problem=f"did not end within {timeout:g} s"
                       + (" (it waits for standard input it must not read)" if kind == "held_open" else ""))
    finally:
        if child_end is not None:
            os.close(child_end)
        if held is not None:
            os.close(held)
        for f in opened:
            f.close()


def check(row, prog, result):
    """The list of mismatches between a run and its row."""
    if result.problem:
        return [result.problem]
    problems = []
    if result.status != row["status"]:
        problems.append(f"exit status {result.status}, expected {row['status']}")
    if row.get("stdout") is not None:
        expected = to_bytes(row["stdout"])
        if result.stdout != expected:
            problems.append(f"stdout {show(result.stdout)}\n      expected {show(expected)}")
    expected_err = row["stderr"].replace("{prog}", prog).encode("utf-8")
    if result.stderr != expected_err:
        problems.append(f"stderr {show(result.stderr)}\n      expected {show(expected_err)}")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--morvi", required=True, help="path of the program under test")
    parser.add_argument("--wrapper", default="", help='command prefix, such as "wine"')
    parser.add_argument("--prog-name", help="program name in failure lines (default: basename of --morvi)")
    parser.add_argument("--cases", default=os.path.join(HERE, "cases.json"))
    args = parser.parse_args()

    prog = args.prog_name or os.path.basename(args.morvi)
    wrapper = shlex.split(args.wrapper)
    with open(args.cases, encoding="utf-8") as f:
        rows = json.load(f)["cases"]

    # Without the row's locale the program would fall back to another
    # character set and fail for the wrong reason.
    locales = {row.get("env", {}).get("LC_ALL") for row in rows} - {None}
    missing = sorted(name for name in locales if not locale_installed(name))
    missing_fails = False
    for name in missing:
        missing_fails |= missing_prerequisite(
            f"every case under LC_ALL={name}: the locale is not installed (see locale -a)")

    failures = skipped = runs = 0
    with tempfile.TemporaryDirectory() as tmp:
        for row in rows:
            if wrapper and (row.get("posix_only") or "argv0" in row):
                skipped += 1
                continue
            if row.get("env", {}).get("LC_ALL") in missing:
                skipped += 1
                continue
            row_args = [to_bytes(a) if isinstance(a, dict) else a for a in row["args"]]
            if "argv0" in row:
                command, executable = [row["argv0"]] + row_args, args.morvi
            else:
                command, executable = wrapper + [args.morvi] + row_args, None
            for label, kind, data in stdin_variants(row.get("stdin")):
                # Here the runner reads, closes and waits; it does not feed a pipe as well.
                if row.get("stdout_to") == "closed-early" and kind == "pipe":
                    continue
                runs += 1
                problems = check(row, prog, run_once(command, executable, row, kind, data, tmp))
                if problems:
                    failures += 1
                    print(f"FAIL {row['name']} [{label}]")
                    print(f"  arguments {row_args!r}, env {row.get('env', {})!r}")
                    for p in problems:
                        print(f"    {p}")

    print(f"{runs - failures} of {runs} runs passed ({len(rows)} cases, {skipped} skipped)")
    if failures or missing_fails:
        return 1
    return SKIPPED if missing else 0


if __name__ == "__main__":
    sys.exit(main())
