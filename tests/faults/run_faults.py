#!/usr/bin/env python3
"""Fault checks for a built morvi: hostile input, failing streams, huge inputs.

Each check is a small function in the CHECKS table. A check passes, fails with
its list of problems, or is skipped with the reason printed (a missing tool or
locale). The exit status is 1 when any check failed, 77 (skipped, for CTest)
when none failed but some were skipped, 0 otherwise. Under CI=true a missing
tool or locale fails its check instead of skipping it.

Against a build with sanitizers, which runs many times slower and takes more
memory, the large inputs are a twentieth of their size and the memory allowed
for them is doubled. Inputs of a few MB that must outgrow what is checked and
laid out ahead of a pipe keep their size. The sanitizers' shadow memory leaves
no room for a limit on the address space, so the out-of-memory check passes
there as not applicable, with a note.
"""

import argparse
import concurrent.futures
import fcntl
import itertools
import os
import random
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from prerequisites import locale_installed, missing_prerequisite  # noqa: E402

SKIPPED = 77
TIMEOUT = 120.0
KiB = 1024
MiB = 1024 * KiB
UTF8 = {"LC_ALL": "C.UTF-8"}


# Runs a command as its child and writes the child's peak resident memory, in
# KiB, to a file. A small process of its own, because a child's peak counts the
# memory of the process that forked it, before the exec: forked from this
# runner, holding large inputs, it would count those.
MEASURE = """
import os, sys
pid = os.fork()
if pid == 0:
    try:
        os.execv(sys.argv[2], sys.argv[2:])
    finally:
        os._exit(127)
_, status, usage = os.wait4(pid, 0)
with open(sys.argv[1], "w") as f:
    f.write(str(usage.ru_maxrss))
code = os.waitstatus_to_exitcode(status)
os._exit(code if code >= 0 else 128 - code)
"""


class Skip(Exception):
    """The check cannot run here; the message says why."""



class Result:
    def __init__(self, status, stdout, stderr, peak_rss):
        self.status, self.stdout, self.stderr, self.peak_rss = status, stdout, stderr, peak_rss


class Fifo:
    """Standard input from a named FIFO, so that its descriptor has a path (for
    strace's -P), written by a thread of the runner: the data cut at the given
    offsets, with a pause after each piece so that a read ends at each cut. The
    pipe holds 1 MiB, as morvi makes it, so a piece of up to that much arrives
    whole."""

    def __init__(self, path, cuts=(), pause=0.02):
        os.mkfifo(path)
        self.path, self.cuts, self.pause = path, sorted(set(cuts)), pause

    def pieces(self, data):
        edges = [0] + [cut for cut in self.cuts if 0 < cut < len(data)] + [len(data)]
        return [data[a:b] for a, b in zip(edges, edges[1:])]


class Context:
    def __init__(self, morvi, tmp, sanitized):
        self.morvi, self.tmp, self.sanitized = morvi, tmp, sanitized
        self.scale = 1 / 20 if sanitized else 1  # of the large inputs
        self.memory_factor = 2 if sanitized else 1  # shadow memory, quarantine
        self.prog = os.path.basename(morvi)
        self.notes = []  # measurements, printed with the check's result
        self._counter = itertools.count(1)  # safe when checks run morvi from several threads
        self._locpath = None

    def path(self, name):
        return os.path.join(self.tmp, f"{next(self._counter)}-{name}")

    def file_with(self, data, name="input"):
        path = self.path(name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def fifo(self, cuts=(), pause=0.02):
        return Fifo(self.path("fifo"), cuts, pause)

    def run(self, args, data=b"", *, env=UTF8, feed="pipe", stdout=None, wrapper=(), closed=(),
            measure=False, address_space=None, timeout=TIMEOUT):
        """Runs morvi once. feed: "pipe" (written at once), "bytewise" (one byte per
        write), "file" (data from a temporary file), a Fifo, or the path of a file.
        stdout: None to capture it, or the path of a file to write it to.
        closed: the descriptors (0, 1) that the program starts without.
        measure: find the run's peak memory (Result.peak_rss, in bytes).
        address_space: a limit on the program's address space, in bytes."""
        if measure:
            peak_file = self.path("peak")
            wrapper = [sys.executable, "-S", "-E", "-c", MEASURE, peak_file] + list(wrapper)
        environment = {k: v for k, v in os.environ.items()
                       if not (k.startswith("LC_") or k in ("LANG", "LANGUAGE", "LOCPATH"))}
        environment.update(env)
        opened = []  # descriptors and files the runner closes once the program has started
        pieces, pause, writer = None, 0, None
        try:
            if 0 in closed:
                stdin = subprocess.DEVNULL
            elif feed in ("pipe", "bytewise"):
                stdin = subprocess.PIPE
                pieces = [data[i:i + 1] for i in range(len(data))] if feed == "bytewise" else [data]
            elif isinstance(feed, Fifo):
                # Opened at both ends before the program starts, so that it never
                # meets a FIFO without a writer, which reads as its end.
                stdin = os.open(feed.path, os.O_RDONLY | os.O_NONBLOCK)
                opened.append(stdin)
                writer = os.open(feed.path, os.O_WRONLY)
                os.set_blocking(stdin, True)
                try:
                    fcntl.fcntl(writer, fcntl.F_SETPIPE_SZ, MiB)
                except OSError:
                    pass  # a smaller pipe: reads end at the cuts less often
                pieces, pause = feed.pieces(data), feed.pause
            else:
                stdin = open(self.file_with(data) if feed == "file" else feed, "rb")
                opened.append(stdin)
            if 1 in closed:
                out = subprocess.DEVNULL
            elif stdout is None:
                out = subprocess.PIPE
            else:
                out = open(stdout, "wb")
                opened.append(out)

            def prepare():
                for fd in closed:
                    os.close(fd)
                if address_space is not None:
                    resource.setrlimit(resource.RLIMIT_AS, (address_space, address_space))

            proc = subprocess.Popen(list(wrapper) + [self.morvi] + list(args), stdin=stdin, stdout=out,
                                    stderr=subprocess.PIPE, env=environment, start_new_session=True,
                                    preexec_fn=prepare if closed or address_space is not None else None)
        except BaseException:
            if writer is not None:
                os.close(writer)
            raise
        finally:
            for f in opened:
                if isinstance(f, int):
                    os.close(f)
                else:
                    f.close()
        if stdin is subprocess.PIPE:
            writer = proc.stdin
        result = self._collect(proc, writer, pieces, pause, timeout)
        if measure:
            with open(peak_file) as f:
                result.peak_rss = int(f.read()) * 1024
        return result

    @staticmethod
    def _collect(proc, writer, pieces, pause, timeout):
        """Waits for the program, draining its output and writing the pieces to
        writer (a file or a descriptor), with a pause between them."""
        captured = {}

        def drain(name, stream):
            captured[name] = stream.read()
            stream.close()

        def feed():
            fd = writer if isinstance(writer, int) else writer.fileno()
            try:
                for i, piece in enumerate(pieces):
                    if i > 0 and pause:
                        time.sleep(pause)
                    view = memoryview(piece)
                    while view:
                        view = view[os.write(fd, view):]
            except BrokenPipeError:
                pass  # the program stopped reading; what it did is checked
            finally:
                try:
                    if isinstance(writer, int):
                        os.close(writer)
                    else:
                        writer.close()
                except BrokenPipeError:
                    pass

        threads = [threading.Thread(target=drain, args=("stderr", proc.stderr))]
        if proc.stdout is not None:
            threads.append(threading.Thread(target=drain, args=("stdout", proc.stdout)))
        if writer is not None:
            threads.append(threading.Thread(target=feed))
        for t in threads:
            t.start()
        expired = []

        def end_it():
            expired.append(True)
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

        timer = threading.Timer(timeout, end_it)
        timer.start()
        try:
            proc.wait()
        finally:
            timer.cancel()
        for t in threads:
            t.join()
        if expired:
            raise AssertionError(f"did not end within {timeout:g} s")
        return Result(proc.returncode, captured.get("stdout", b""), captured["stderr"], None)

    def iso_8859_8_locale(self):
        """LOCPATH and LC_ALL for he_IL.ISO-8859-8, compiled once into the temporary folder."""
        if self._locpath is None:
            localedef = shutil.which("localedef")
            if not localedef:
                raise Skip("localedef is not installed (package libc-bin)")
            if not os.path.exists("/usr/share/i18n/locales/he_IL"):
                raise Skip("the locale sources are not installed (package locales: /usr/share/i18n/locales/he_IL)")
            locpath = self.path("locales")
            os.mkdir(locpath)
            made = subprocess.run([localedef, "-f", "ISO-8859-8", "-i", "he_IL",
                                   os.path.join(locpath, "he_IL.ISO-8859-8")], capture_output=True)
            if not os.path.exists(os.path.join(locpath, "he_IL.ISO-8859-8", "LC_CTYPE")):
                raise Skip(f"localedef could not build he_IL.ISO-8859-8: {made.stderr.decode(errors='replace')}")
            self._locpath = locpath
        return {"LOCPATH": self._locpath, "LC_ALL": "he_IL.ISO-8859-8"}


def show(data, limit=300):
    text = repr(data)
    return text if len(text) <= limit else text[:limit] + f"... ({len(data)} bytes)"


def decode_failure(prog, byte):
    return f"{prog}: <stdin>: read: invalid argument (cannot decode byte sequence starting from {byte})\r\n".encode()


def expect(problems, what, got, wanted):
    if got == wanted:
        return
    if isinstance(got, bytes) and isinstance(wanted, bytes) and max(len(got), len(wanted)) > 100:
        # Long output: where it first differs, and the bytes from a little before.
        at = next((i for i, (a, b) in enumerate(zip(got, wanted)) if a != b), min(len(got), len(wanted)))
        start = max(0, at - 20)
        problems.append(f"{what}: {len(got)} bytes, expected {len(wanted)}; from byte {start}: "
                        f"{show(got[start:at + 60])}\n      expected {show(wanted[start:at + 60])}")
        return
    problems.append(f"{what}: {show(got)}\n      expected {show(wanted)}")


def expect_run(problems, label, result, status, stdout, stderr):
    """Compares a run with its expected status, standard output and standard error (None: not compared)."""
    before = len(problems)
    expect(problems, "exit status", result.status, status)
    if stdout is not None:
        expect(problems, "stdout", result.stdout, stdout)
    if stderr is not None:
        expect(problems, "stderr", result.stderr, stderr)
    for i in range(before, len(problems)):
        problems[i] = f"{label}: {problems[i]}"


def in_parallel(function, items, workers=4):
    """function(item) for every item, a few at once: a run through a pipe that
    pauses is mostly waiting."""
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        return list(pool.map(function, items))


WORDS = "abc \u05e9\u05dc\u05d5\u05dd def\n".encode()
MIXED = "abc \u05e9\u05dc\u05d5\u05dd \u20aa5 \U0001f600 (\u05d3\u05e3) def, 12\n".encode()
# White space and what the clean-up drops, ASCII and not, with blank lines;
# no CR, which stops the layout ahead of a pipe.
BLANKS = [" ", "\t", "\n", "\n\n\n", "\x0b", "\x0c", "\x01", "\x7f", "\u00a0", "\u3000", "\u200f", "\ufeff", "\u2028"]


def lf_lines(size, unit=WORDS):
    """LF-ended lines of Hebrew and English words, exactly size bytes (at least
    one); the last is cut short and ends in a space, so what follows it is a
    word of its own."""
    head = unit * ((size - 1) // len(unit))
    return head + b"x" * (size - 1 - len(head)) + b" "


def repeated(unit, size):
    """unit over and over, a little more than size bytes."""
    return unit * (size // len(unit) + 1)


def blank_run(rng, size):
    run = bytearray()
    while len(run) < size:
        run += rng.choice(BLANKS).encode()
    return bytes(run)


# ---------------------------------------------------------------------------
# The checks. Each takes the context and returns a list of problems.

CHECKS = []


def check(name):
    def register(function):
        CHECKS.append((name, function))
        return function
    return register


@check("standard output or input closed")
def stream_closed(ctx):
    prog = ctx.prog
    rows = [
        # closed, arguments,     standard input, status, stdout,    failure line
        (1,       ["-b"],        b"abc\r\n",     1,      None,      f"{prog}: <stdout>: write: Bad file descriptor\r\n"),
        (1,       ["-a", "abc"], b"",            1,      None,      f"{prog}: <stdout>: write: Bad file descriptor\r\n"),
        # An empty result writes nothing, so the closed stream is never met.
        (1,       ["-b", " "],   b"",            0,      None,      ""),
        (0,       ["-b"],        None,           1,      b"",       f"{prog}: <stdin>: read: Bad file descriptor\r\n"),
        # With words after the option standard input is never touched.
        (0,       ["-b", "x"],   None,           0,      b"x\r\n", ""),
    ]
    problems = []
    for fd, args, data, status, stdout, line in rows:
        result = ctx.run(args, data, closed=(fd,))
        expect_run(problems, f"fd {fd} closed, {args}", result, status, stdout, line.encode())
    return problems


@check("ill-formed UTF-8 is a decoding failure at its first byte")
def ill_formed_utf8(ctx):
    rows = [
        # what,                                        bytes,                     first byte
        ("overlong three-byte form at the start",      "E0 80 80 61",             0xE0),
        ("overlong form just below U+0800",            "61 E0 9F BF",             0xE0),
        ("overlong four-byte form",                    "61 F0 8F BF BF",          0xF0),
        ("overlong two-byte form with C1",             "C1 BF",                   0xC1),
        ("last encoded surrogate, in the middle",      "61 ED BF BF 62 0D 0A",    0xED),
        ("lead byte F5, beyond U+10FFFF",              "F5 80 80 80",             0xF5),
        ("U+10FFFF is fine, one beyond is not",        "F4 8F BF BF F4 90 80 80", 0xF4),
        ("five-byte form",                             "61 F8 88 80 80 80",       0xF8),
        ("byte FE at the start",                       "FE 61",                   0xFE),
        ("stray continuation after a Hebrew letter",   "D7 90 80",                0x80),
        ("four-byte sequence truncated at the end",    "61 20 F0 9F 98",          0xF0),
        ("sequence cut short by another lead byte",    "E2 E2 82 AC",             0xE2),
        ("the first of two faults is told",            "61 C0 80 FF",             0xC0),
        ("fault after a CR LF, then good text",        "61 0D 0A C3 28 61",       0xC3),
    ]
    problems = []
    for what, hex_bytes, byte in rows:
        data = bytes.fromhex(hex_bytes)
        for feed in ("pipe", "file"):
            result = ctx.run(["-b"], data, feed=feed)
            expect_run(problems, f"{what} [{feed}]", result, 1, b"", decode_failure(ctx.prog, byte))
    return problems


@check("NUL and every C0 and C1 control are dropped without cutting the text")
def controls_dropped(ctx):
    controls = [c for c in range(0x20) if not 0x09 <= c <= 0x0D] + list(range(0x7F, 0xA0))
    rows = [(f"a{chr(c)}b", "ab", f"U+{c:04X}") for c in controls]
    rows += [
        # A dropped character joins what it stood between into one word.
        ("\u05d0" + "".join(map(chr, controls)) + "\u05d1", "\u05d1\u05d0", "every control inside a Hebrew word"),
        ("x" * 100000 + "\0" + "y" * 100000, "x" * 100000 + "y" * 100000, "NUL in the middle of a long line"),
        ("\0", "", "a line of NUL only stays, empty"),
        ("\x01\x7f\x9f", "", "a line of controls only stays, empty"),
        ("z\0", "z", "NUL at the very end"),
    ]
    # Controls before the first and after the last character go with the trim.
    text = "\0\x1b" + "\n".join(row[0] for row in rows) + "\x85\0"
    problems = []
    for option in ("-a", "-b"):
        result = ctx.run([option], text.encode())
        expect_run(problems, option, result, 0, None, b"")
        lines = result.stdout.split(b"\r\n")
        if lines[-1] != b"" or len(lines) != len(rows) + 1:
            problems.append(f"{option}: {len(lines) - 1} lines out for {len(rows)} in: {show(result.stdout)}")
            continue
        for (_, wanted, what), got in zip(rows, lines):
            if got != wanted.encode():
                problems.append(f"{option}: {what}: {show(got)}, expected {show(wanted.encode())}")
    return problems


def baseline_memory(ctx):
    """The peak memory of a run on a tiny input: the program and its runtime."""
    return ctx.run(["-b"], b"x\n", measure=True).peak_rss


def compare_file_with_pattern(path, unit, count, ending):
    """What is wrong with the file, or None: it must hold unit count times, less its last byte, then ending."""
    block = unit * max(1, MiB // len(unit))
    left = len(unit) * count - 1
    with open(path, "rb") as f:
        if os.fstat(f.fileno()).st_size != left + len(ending):
            return f"{os.fstat(f.fileno()).st_size} bytes out, expected {left + len(ending)}"
        at = 0
        while left > 0:
            want = block[:min(len(block), left)]
            got = f.read(len(want))
            if got != want:
                return f"wrong bytes in the block at offset {at}: {show(got[:64])}..."
            at += len(want)
            left -= len(want)
        tail = f.read()
        if tail != ending:
            return f"ends in {show(tail)}, expected {show(ending)}"
    return None


def memory_note(ctx, label, result, input_size, limit, problems):
    ratio = result.peak_rss / input_size
    ctx.notes.append(f"{label}: {input_size / MiB:.1f} MiB in, peak {result.peak_rss / MiB:.1f} MiB "
                     f"= {ratio:.2f} x input (limit {limit / MiB:.0f} MiB)")
    if result.peak_rss > limit:
        problems.append(f"{label}: peak memory {result.peak_rss / MiB:.1f} MiB, over {limit / MiB:.0f} MiB")


@check("a single line of 200 MB (a twentieth with sanitizers)")
def long_line(ctx):
    # Under both layouts a line of Hebrew words alone comes out with each word reversed.
    count = int(200 * MiB * ctx.scale) // 5
    unit_in, unit_out = "\u05d0\u05d1 ".encode(), "\u05d1\u05d0 ".encode()
    source = ctx.file_with(unit_in * count)
    size = os.path.getsize(source)
    limit = (4 * size + 32 * MiB) * ctx.memory_factor
    problems = []
    for option in ("-b", "-a"):
        out = ctx.path("out")
        started = time.monotonic()
        result = ctx.run([option], feed=source, stdout=out, measure=True)
        ctx.notes.append(f"{option}: {time.monotonic() - started:.1f} s")
        expect_run(problems, option, result, 0, None, b"")
        wrong = compare_file_with_pattern(out, unit_out, count, b"\r\n")
        if wrong:
            problems.append(f"{option}: {wrong}")
        os.remove(out)
        memory_note(ctx, option, result, size, limit, problems)
    os.remove(source)
    return problems


@check("2 million empty lines between two words (a twentieth with sanitizers)")
def many_empty_lines(ctx):
    count = int(2_000_000 * ctx.scale)
    source = ctx.file_with(b"a\r\n" + b"\r\n" * count + b"b\r\n")
    size = os.path.getsize(source)
    limit = 3 * size * ctx.memory_factor + baseline_memory(ctx)
    problems = []
    for option in ("-a", "-b"):
        out = ctx.path("out")
        result = ctx.run([option], feed=source, stdout=out, measure=True)
        expect_run(problems, option, result, 0, None, b"")
        with open(out, "rb") as f:
            got = f.read()
        if got != b"a\r\n" + b"\r\n" * count + b"b\r\n":
            empty = got.count(b"\r\n") - 2
            problems.append(f"{option}: {len(got)} bytes out, {empty} empty lines for {count}; "
                            f"starts {show(got[:20])}, ends {show(got[-20:])}")
        memory_note(ctx, option, result, size, limit, problems)
    return problems


@check("out of memory while standard input is taken in: a failure line, nothing written")
def out_of_memory(ctx):
    if ctx.sanitized:
        # Not a skip: there is nothing missing that CI could install.
        ctx.notes.append("not applicable to a build with sanitizers: AddressSanitizer reserves terabytes "
                         "of shadow address space, so no limit on the address space can hold")
        return []
    limit = 150000 * 1024  # as ulimit -v 150000
    line = f"{ctx.prog}: <stdin>: read: Cannot allocate memory\r\n".encode()
    # Mixed lines, LF only, so that they are laid out ahead as they arrive.
    data = repeated(MIXED, 100 * 1000 * 1000)
    rows = [
        # what,                  input, feed
        ("100 MB from a pipe",   data,  "pipe"),
        ("/dev/zero",            b"",   "/dev/zero"),
    ]
    problems = []
    for what, data, feed in rows:
        for option in ("-a", "-b"):
            result = ctx.run([option], data, feed=feed, address_space=limit)
            # Status 1, not a signal: no abort, no core dump.
            expect_run(problems, f"{what} {option}", result, 1, b"", line)
    return problems


def strace_prefix(ctx):
    strace = shutil.which("strace")
    if not strace:
        raise Skip("strace is not installed (package strace)")
    probe = subprocess.run([strace, "-f", "-o", "/dev/null", "true"], capture_output=True)
    if probe.returncode != 0:
        raise Skip(f"strace cannot trace here (is ptrace permitted?): {probe.stderr.decode(errors='replace').strip()}")
    return strace


PREFIX = object()  # a proper, non-empty prefix of the clean output
CLEAN = object()  # the output of a run without faults


@check("stream errors injected with strace, from a file and from a pipe")
def injected_errors(ctx):
    strace = strace_prefix(ctx)
    prog = ctx.prog
    rows = [
        # what,                            feed,   injection,                  status, stdout, failure line
        ("first write fails",              "file", "write:error=EIO:when=1",   1, b"",     f"{prog}: <stdout>: write: Input/output error\r\n"),
        ("third write fails",              "file", "write:error=EIO:when=3",   1, PREFIX,  f"{prog}: <stdout>: write: Input/output error\r\n"),
        ("every other write interrupted",  "file", "write:error=EINTR:when=1+2", 0, CLEAN, ""),
        # A file is read with pread, in parts, then with read to its end.
        ("a part's read fails",            "file", "pread64:error=EIO:when=1", 1, b"",     f"{prog}: <stdin>: read: Input/output error\r\n"),
        ("the read to the end fails",      "file", "read:error=EIO:when=1",    1, b"",     f"{prog}: <stdin>: read: Input/output error\r\n"),
        ("every other read interrupted",   "file", "read,pread64:error=EINTR:when=1+2", 0, CLEAN, ""),
        # A pipe is read as it arrives, and the text laid out ahead meanwhile
        # (LF only), but nothing is written before all of it is in.
        ("the first read fails",           "pipe", "read:error=EIO:when=1",    1, b"",     f"{prog}: <stdin>: read: Input/output error\r\n"),
        ("the fortieth read fails",        "pipe", "read:error=EIO:when=40",   1, b"",     f"{prog}: <stdin>: read: Input/output error\r\n"),
        ("every other read interrupted",   "pipe", "read:error=EINTR:when=1+2", 0, CLEAN, ""),
    ]
    # A few MB, so that there are several reads and writes, and from a pipe
    # several stretches checked and batches laid out ahead. CR LF stops that
    # at its first stretch.
    inputs = [("CR LF", "abc \u05e9\u05dc\u05d5\u05dd\r\n".encode() * 400000),
              ("LF", "abc \u05e9\u05dc\u05d5\u05dd\n".encode() * 400000)]
    # LeakSanitizer cannot work under ptrace; the leak check is the other runs' business.
    env = dict(UTF8, ASAN_OPTIONS=(os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":"))
    problems = []
    for name, data in inputs:
        source = ctx.file_with(data)
        clean = ctx.run(["-b"], feed=source).stdout
        for what, feed, injection, status, stdout, line in rows:
            label = f"{what} [{feed}, {name}]"
            out, trace = ctx.path("out"), ctx.path("trace")
            stdin = path = source
            if feed == "pipe":
                # In pieces of 64 KiB with a pause after each: some 70 reads, each
                # of one piece, 40 of them 2.5 MiB, past the first batches.
                stdin = ctx.fifo(range(64 * KiB, len(data), 64 * KiB), pause=0.005)
                path = stdin.path
            # -P: only the calls on these two files count, not those of the loader or a runtime.
            wrapper = [strace, "-f", "-o", trace, "-P", path, "-P", out,
                       "-e", "trace=" + injection.split(":")[0], "-e", "inject=" + injection]
            result = ctx.run(["-b"], data, feed=stdin, stdout=out, env=env, wrapper=wrapper)
            with open(out, "rb") as f:
                result.stdout = f.read()
            with open(trace, encoding="utf-8", errors="replace") as f:
                if "INJECTED" not in f.read():
                    problems.append(f"{label}: strace injected nothing")
            if stdout is PREFIX:
                # Two writes went through: a prefix of the whole output, nothing after it.
                expect(problems, f"{label}: stdout is a proper prefix", clean.startswith(result.stdout)
                       and 0 < len(result.stdout) < len(clean), True)
                stdout = None
            expect_run(problems, label, result, status, clean if stdout is CLEAN else stdout, line.encode())
    return problems


# Sequences that straddle a buffer edge: the faulty ones give the failure line,
# the whole ones their laid-out bytes.
STRADDLING = [
    # what,                       bytes in,                          failure byte or bytes out
    ("byte FF",                   b"\xff",                           0xFF),
    ("truncated three-byte",      b"\xe2\x82",                       0xE2),
    ("truncated four-byte",       b"\xf0\x9f\x98",                   0xF0),
    ("encoded surrogate",         b"\xed\xa0\x80",                   0xED),
    ("Hebrew word",               "\u05e9\u05dc\u05d5\u05dd".encode(), "\u05dd\u05d5\u05dc\u05e9".encode()),
    ("four-byte character",       "\U0001f600".encode(),             "\U0001f600".encode()),
    ("CR LF",                     b"\r\n",                           b"\r\n"),
]


def straddling_input(start, seq):
    """One line of ASCII words of start bytes, then seq, as its own word."""
    line = (b"abc def " * (start // 8 + 1))[:start - 1] + b" "
    return line + seq + b" z\r\n"


def straddling_expected(ctx, start, outcome):
    if isinstance(outcome, int):
        return 1, b"", decode_failure(ctx.prog, outcome)
    # Under "-b" ASCII stays as it is; the line end comes out as CR LF.
    return 0, straddling_input(start, b"")[:start] + outcome + b" z\r\n", b""


@check("sequences across the read chunk and the output block, from a file and a pipe")
def buffer_edges(ctx):
    problems = []
    for edge in (4096, 65536, 262144):
        for start in (edge - 2, edge - 1, edge):
            for what, seq, outcome in STRADDLING:
                data = straddling_input(start, seq)
                status, stdout, stderr = straddling_expected(ctx, start, outcome)
                for feed in ("file", "pipe"):
                    result = ctx.run(["-b"], data, feed=feed)
                    expect_run(problems, f"{what} at {start} [{feed}]", result, status, stdout, stderr)
    return problems


@check("input one byte at a time through a pipe")
def bytewise_pipe(ctx):
    rows = [(65535, seq) for seq in STRADDLING] + [(262143, STRADDLING[0]), (262143, STRADDLING[5])]
    problems = []
    for start, (what, seq, outcome) in rows:
        data = straddling_input(start, seq)
        from_file = ctx.run(["-b"], data, feed="file")
        status, stdout, stderr = straddling_expected(ctx, start, outcome)
        expect_run(problems, f"{what} at {start} [file]", from_file, status, stdout, stderr)
        result = ctx.run(["-b"], data, feed="bytewise")
        expect_run(problems, f"{what} at {start} [bytewise, same as from the file]", result,
                   from_file.status, from_file.stdout, from_file.stderr)
    return problems


# The edges that a pipe's input meets: its first read of 64 KiB, the first
# stretch checked ahead, a read of the 1 MiB that morvi makes the pipe hold
# and the size of a batch laid out ahead, and a stretch after batches have
# gone ahead.
PIPE_EDGES = [64 * KiB, 256 * KiB, MiB, 2 * MiB + 256 * KiB]
EDGE_SEQUENCES = [
    # what,                   bytes,                 failure byte (None: whole)
    ("truncated three-byte",  b"\xe2\x82",           0xE2),
    ("lone continuation",     b"\x80",               0x80),
    ("two-byte letter",       "\u05d0".encode(),     None),
    ("three-byte sign",       "\u20aa".encode(),     None),
    ("four-byte character",   "\U0001f600".encode(), None),
]


@check("ill-formed and whole sequences around the edges of a pipe's reads, stretches and batches, as from a file")
def pipe_edges(ctx):
    def one(case):
        edge, shift, (what, seq, byte) = case
        data = lf_lines(edge + shift) + seq + b" z\n" + repeated(WORDS, 300 * KiB)
        # Reads end 256 KiB before the edge and at it, so that a stretch ends
        # there, or just before a sequence that the edge cuts.
        cuts = [edge - 256 * KiB, edge, edge + 128 * KiB]
        label = f"{what} at {edge} {shift:+d}"
        problems = []
        from_file = ctx.run(["-b"], data, feed="file")
        status, stdout, stderr = (0, None, b"") if byte is None else (1, b"", decode_failure(ctx.prog, byte))
        expect_run(problems, f"{label} [file]", from_file, status, stdout, stderr)
        result = ctx.run(["-b"], data, feed=ctx.fifo(cuts))
        expect_run(problems, f"{label} [pipe cut at the edge, same as from the file]", result,
                   from_file.status, from_file.stdout, from_file.stderr)
        return problems

    cases = [(edge, shift, seq) for edge in PIPE_EDGES for shift in range(-4, 5) for seq in EDGE_SEQUENCES]
    return [problem for problems in in_parallel(one, cases) for problem in problems]


def cut_into(data, lead, start, into):
    """The offset `into` bytes inside the first sequence at or after start that starts with lead."""
    return data.index(bytes([lead]), start) + into


def pipe_inputs(ctx):
    """Inputs of a few MB (several stretches and batches) and where a pipe cuts them."""
    rng = random.Random(5021)
    mixed = repeated(MIXED, 3 * MiB)
    every = range(200 * KiB + 3, 4 * MiB, 200 * KiB)
    # Inside every kind of sequence, at each of its inner edges.
    kinds = itertools.cycle([(0xD7, 1), (0xE2, 1), (0xE2, 2), (0xF0, 1), (0xF0, 2), (0xF0, 3)])
    inside = [cut_into(mixed, lead, k * 250 * KiB, into) for k, (lead, into) in zip(range(1, 12), kinds)]
    # LF lines laid out ahead, then CR LF, which stops that: cut between CR and LF.
    lf = repeated(MIXED, 2 * MiB + 500 * KiB)
    crlf = lf + repeated(MIXED.replace(b"\n", b"\r\n"), MiB)
    between = [crlf.index(b"\r", len(lf) + k * 300 * KiB) + 1 for k in range(3)]
    # A chain under -b and one under -a, each in one line longer than a batch.
    chains = (repeated(MIXED, 300 * KiB) + repeated("\u05e9\u05dc\u05d5\u05dd, \u05e2\u05d5\u05dc\u05dd. ".encode(), 2 * MiB)
              + b"\n" + repeated(b"hello, world. ", 2 * MiB) + b"\n" + repeated(MIXED, 300 * KiB))
    leading = blank_run(rng, MiB + 500 * KiB) + repeated(MIXED, 2 * MiB)
    trailing = repeated(MIXED, 2 * MiB) + blank_run(rng, MiB + 500 * KiB)
    rows = [
        # what,                                      input,    cuts
        ("inside two-, three- and four-byte sequences", mixed,  inside),
        ("between CR and LF",                         crlf,     list(range(256 * KiB, len(lf), 256 * KiB)) + between),
        ("inside long chains",                        chains,   every),
        ("inside the leading white space",            leading,  every),
        ("inside the trailing white space",           trailing, every),
    ]
    return [(what, data, [cut for cut in cuts if cut < len(data)]) for what, data, cuts in rows]


def large_mixed_input(ctx, size):
    """Mixed lines, blank runs, blank lines and long lines, about size bytes."""
    rng = random.Random(77)
    part = (repeated(MIXED, MiB) + b"\n" * 100000 + repeated("\u05e9\u05dc\u05d5\u05dd abc ".encode(), MiB + 12345)
            + b"\n" + blank_run(rng, 100 * KiB))
    return blank_run(rng, 1000) + part * max(1, size // len(part)) + blank_run(rng, 1000)


@check("from a pipe that cuts it anywhere, the same bytes as from a file")
def pipe_like_file(ctx):
    runs = pipe_inputs(ctx)
    # The usual case: a large input arriving as fast as it can, through a pipe.
    runs.append((f"{40 * ctx.scale:g} MB at once", large_mixed_input(ctx, int(40 * MiB * ctx.scale)), None))

    def one(case):
        (what, data, cuts), option = case
        problems = []
        from_file = ctx.run([option], data, feed="file")
        expect_run(problems, f"{what} {option} [file]", from_file, 0, None, b"")
        result = ctx.run([option], data, feed="pipe" if cuts is None else ctx.fifo(cuts))
        expect_run(problems, f"{what} {option} [pipe, same as from the file]", result,
                   from_file.status, from_file.stdout, from_file.stderr)
        return problems

    cases = [(run, option) for run in runs for option in ("-a", "-b")]
    return [problem for problems in in_parallel(one, cases) for problem in problems]


def ascii_prefix(size):
    """ASCII lines, CR LF ended, of exactly size bytes; the last one ends in a space."""
    lines = []
    length = 0
    while length + 19 <= size - 1:
        lines.append(f"ascii line {len(lines):06d}\r\n")
        length += 19
    return "".join(lines) + "x" * (size - length - 1) + " "


def as_arguments(text, longest=100000):
    """Words that the program joins back into text: each under the kernel's limit for one argument."""
    pieces = [""]
    for word in text.split(" "):
        if pieces[-1] and len(pieces[-1]) + 1 + len(word) > longest:
            pieces.append(word)
        else:
            pieces[-1] = f"{pieces[-1]} {word}" if pieces[-1] else word
    return pieces


@check("an encoding failure after much output writes exactly what precedes it")
def encoding_failure_prefix(ctx):
    # LC_ALL=C has no Hebrew letters; the letter comes after size bytes of output.
    problems = []
    for size in (65535, 65536, 65537, 200_000):
        prefix = ascii_prefix(size)
        text = prefix.replace("\r\n", "\n") + "\u05d0 more\nlines\n"
        result = ctx.run(["-b"] + as_arguments(text), env={"LC_ALL": "C"})
        line = f"{ctx.prog}: <stdout>: write: invalid argument (cannot encode character '\\1488')\r\n"
        expect_run(problems, f"after {size} bytes", result, 1, prefix.encode(), line.encode())
    return problems


def iso_8859_8_undefined():
    undefined = []
    for b in range(256):
        try:
            bytes([b]).decode("iso8859_8")
        except UnicodeDecodeError:
            undefined.append(b)
    return undefined


@check("he_IL.ISO-8859-8: Hebrew bytes decode and encode, on standard input and in arguments")
def iso_8859_8_text(ctx):
    env = ctx.iso_8859_8_locale()
    rows = [
        # arguments,                 standard input (ISO-8859-8), status, stdout,              failure line
        (["-b"],                     b"\xe0\xe1 a",                0, b"\xe1\xe0 a\r\n",          ""),
        (["-a"],                     b"\xe0\xe1 ab\r\n\xf9",       0, b"ab \xe1\xe0\r\n\xf9\r\n", ""),
        # LRM (FD) decodes to a format character, which the clean-up drops.
        (["-b"],                     b"\xe0\xfd\xe1",              0, b"\xe1\xe0\r\n",            ""),
        # Three UTF-8 bytes for each byte in: the decoder's buffer grows.
        (["-b"],                     b"\xe0" + b"\xfd" * 100000 + b"\xe1 " + b"\xdf" * 100000,
         0, b"\xe1\xe0 " + b"\xdf" * 100000 + b"\r\n", ""),
        # Arguments are in the locale's set, as standard input is.
        (["-b", b"\xe0\xe1 abc"],     b"",                        0, b"\xe1\xe0 abc\r\n",        ""),
        (["-a", b"\xe0\xe1", b"\xaa"], b"",                        0, b"\xaa \xe1\xe0\r\n",       ""),
        (["-b", b"\xe0" + b"\xfd" * 100000 + b"\xe1"], b"",       0, b"\xe1\xe0\r\n",            ""),
        # Also when they are UTF-8: C3 is undefined and dropped, A9 is the copyright sign.
        (["-b", "ab", "\u00e9"],     b"",                        0, b"ab \xa9\r\n",           ""),
    ]
    problems = []
    for args, data, status, stdout, line in rows:
        result = ctx.run(args, data, env=env)
        expect_run(problems, " ".join(show(part, 60) for part in args + [data]), result, status, stdout, line.encode())
    # Every defined byte, each between two Hebrew letters on a line of its own,
    # comes out as the same text does in UTF-8, and the same again when the
    # text is an argument (which cannot hold NUL).
    undefined = iso_8859_8_undefined()
    defined = [b for b in range(256) if b not in undefined]
    text = "\n".join("\u05d0" + bytes([b]).decode("iso8859_8") + "\u05d1" for b in defined if b != 0)
    for option in ("-a", "-b"):
        native = ctx.run([option], text.encode("iso8859_8"), env=env)
        utf8 = ctx.run([option], text.encode("utf-8"))
        expect_run(problems, f"{option} every defined byte", native, 0,
                   utf8.stdout.decode("utf-8").encode("iso8859_8"), b"")
        argument = ctx.run([option, text.encode("iso8859_8")], env=env)
        expect_run(problems, f"{option} every defined byte in an argument", argument, 0, native.stdout, b"")
    return problems


@check("he_IL.ISO-8859-8: every undefined byte fails standard input and is dropped from an argument")
def iso_8859_8_undefined_bytes(ctx):
    env = ctx.iso_8859_8_locale()
    problems = []
    for b in iso_8859_8_undefined():
        result = ctx.run(["-b"], b"\xe0 " + bytes([b]) + b"\r\n", env=env)
        expect_run(problems, f"byte {b:02X} on standard input", result, 1, b"", decode_failure(ctx.prog, b))
        # Dropped, the byte joins the letters around it into one word; the
        # decoding goes on after it, also after several in a row.
        bad = bytes([b])
        for arg in (b"\xe0" + bad + b"\xe1 abc", bad + b"\xe0\xe1" + bad * 3 + b" abc" + bad):
            result = ctx.run(["-b", arg], env=env)
            expect_run(problems, f"byte {b:02X} in the argument {show(arg)}", result, 0, b"\xe1\xe0 abc\r\n", b"")
    return problems


@check("C and POSIX locales: arguments are UTF-8, output is ASCII")
def ascii_locale_arguments(ctx):
    def cannot_encode(cp):
        return f"{ctx.prog}: <stdout>: write: invalid argument (cannot encode character '\\{cp}')\r\n"
    rows = [
        # LC_ALL, arguments,                        status, stdout,       failure line
        # Each character is decoded whole, and the write stops at it.
        ("C",     ["-b", "x", "\u00e9"],            1,      b"x ",        cannot_encode(0xE9)),
        ("POSIX", ["-a", "\u05d0\u05d1"],            1,      b"",          cannot_encode(0x5D1)),
        ("C",     ["-b", "ab \U0001f600"],          1,      b"ab ",       cannot_encode(0x1F600)),
        # Bytes that are not UTF-8, a sequence cut short among them, are dropped.
        ("C",     ["-b", b"a\xffb\xe2\x82", b"c\xc3"], 0,     b"ab c\r\n",   ""),
        ("POSIX", ["-b", b"\xed\xa0\x80x"],          0,      b"x\r\n",      ""),
    ]
    problems = []
    for name, args, status, stdout, line in rows:
        result = ctx.run(args, env={"LC_ALL": name})
        expect_run(problems, f"LC_ALL={name} {show(args)}", result, status, stdout, line.encode())
    return problems


# ---------------------------------------------------------------------------



def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--morvi", required=True, help="path of the program under test")
    parser.add_argument("--check", action="append", help="run only the checks whose names hold this text")
    args = parser.parse_args()

    if os.name != "posix" or not sys.platform.startswith("linux"):
        return 1 if missing_prerequisite("every check: they need Linux (/dev/full, strace, wait4, localedef)") else SKIPPED
    if not locale_installed("C.UTF-8"):
        return 1 if missing_prerequisite("every check: the locale C.UTF-8 is not installed (see locale -a)") else SKIPPED
    with open(args.morvi, "rb") as f:
        sanitized = re.search(rb"__asan_init|__ubsan_handle", f.read()) is not None

    failed = skipped = passed = 0
    with tempfile.TemporaryDirectory(prefix="morvi-faults-") as tmp:
        ctx = Context(os.path.abspath(args.morvi), tmp, sanitized)
        for name, function in CHECKS:
            if args.check and not any(part in name for part in args.check):
                continue
            ctx.notes = []
            started = time.monotonic()
            try:
                problems = function(ctx)
            except Skip as reason:
                if missing_prerequisite(f"{name}: {reason}"):
                    failed += 1
                else:
                    skipped += 1
                continue
            except AssertionError as error:
                problems = [str(error)]
            seconds = time.monotonic() - started
            notes = "".join(f"\n  {note}" for note in ctx.notes)
            if problems:
                failed += 1
                print(f"FAIL {name} ({seconds:.1f} s)" + notes)
                for p in problems:
                    print(f"    {p}")
            else:
                passed += 1
                print(f"PASS {name} ({seconds:.1f} s)" + notes)
            sys.stdout.flush()

    print(f"{passed} passed, {failed} failed, {skipped} skipped"
          + (" (a build with sanitizers: large inputs scaled down)" if sanitized else ""))
    if failed:
        return 1
    return SKIPPED if skipped else 0


if __name__ == "__main__":
    sys.exit(main())
