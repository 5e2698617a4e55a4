#!/usr/bin/env python3
"""Checks of morvi.exe under Wine that only the Windows program has.

Wine has no console when the streams are pipes, so the ANSI code page is the
streams' encoding, and Wine takes it from the locale it starts under. The
checks cover single-byte (1252, 1255) and double-byte (932) code pages, the
wide command line, the program's name, and compare the bytes with those of the
Linux program for the same text. Every failure is reported; the exit status
is 1 when any check failed.
"""

import argparse
import os
import random
import subprocess
import sys

# Wine's ANSI code page for each locale.
LOCALE = {65001: "ka_GE.UTF-8", 1252: "en_US.UTF-8", 1255: "he_IL.UTF-8", 932: "ja_JP.UTF-8"}
CODEC = {65001: "utf-8", 1252: "cp1252", 1255: "cp1255", 932: "cp932"}
TIMEOUT = 120


class Program:
    def __init__(self, command, locale_of, name):
        self.command, self.locale_of, self.name = command, locale_of, name

    def run(self, args, stdin=None, page=65001, cwd=None):
        env = {k: v for k, v in os.environ.items() if not (k.startswith("LC_") or k in ("LANG", "LANGUAGE"))}
        env["LC_ALL"] = self.locale_of(page)
        proc = subprocess.run(self.command + args, input=stdin, stdin=None if stdin is not None else subprocess.DEVNULL,
                              capture_output=True, env=env, cwd=cwd, timeout=TIMEOUT)
        return proc.returncode, proc.stdout, proc.stderr


def show(data, limit=300):
    text = repr(data)
    return text if len(text) <= limit else text[:limit] + f"... ({len(data)} bytes)"


def encode_failure(name, cp):
    return f"{name}: <stdout>: write: invalid argument (cannot encode character '\\{cp}')\r\n".encode()


def decode_failure(name, byte):
    return f"{name}: <stdin>: read: invalid argument (cannot decode byte sequence starting from {byte})\r\n".encode()


def generated(seed, words, lines, long_line):
    """Lines of words, spaces, punctuation and line ends (CR LF, LF, lone CR), and one very long line."""
    rnd = random.Random(seed)
    glue = [" ", " ", " ", ", ", ". ", "! ", " (", ") ", " - ", "\t", "  "]
    ends = ["\r\n"] * 6 + ["\n", "\r", "\r\r\n"]
    parts = []
    for i in range(lines):
        line = "".join(rnd.choice(words) + rnd.choice(glue) for _ in range(rnd.randint(0, 14)))
        if i == lines // 2:
            line = "".join(rnd.choice(words) + rnd.choice(glue) for _ in range(long_line))
        parts.append(line + rnd.choice(ends))
    return "".join(parts)


HEBREW_WORDS = ["שלום", "עולם", "בא", "אב", "תל-אביב", "ספר", "מה?", "כן", "לא", "x1", "abc", "world", "C++",
                "2024", "3.14", "a-b", "(קוד)", "[x]", "{y}", "e-mail", "ok!", "\"ציטוט\""]
JAPANESE_WORDS = ["日本語", "東京", "漢字", "かな", "カタカナ", "テキスト", "abc", "world", "2024", "x-1", "(テスト)",
                  "。", "、", "abc日本", "Windows"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--morvi", required=True, help="morvi.exe")
    parser.add_argument("--linux", required=True, help="the Linux morvi, for the same bytes")
    parser.add_argument("--wine", default="wine")
    args = parser.parse_args()

    exe = os.path.abspath(args.morvi)
    win = Program([args.wine, exe], lambda page: LOCALE[page], os.path.basename(exe))
    # The Linux program in UTF-8; its output is re-encoded for each code page.
    linux = Program([os.path.abspath(args.linux)], lambda page: "C.UTF-8", "morvi")

    failures = 0
    checks = 0

    def expect(name, got, status, stdout, stderr):
        nonlocal failures, checks
        checks += 1
        problems = []
        if got[0] != status:
            problems.append(f"exit status {got[0]}, expected {status}")
        if stdout is not None and got[1] != stdout:
            problems.append(f"stdout {show(got[1])}\n      expected {show(stdout)}")
        if got[2] != stderr:
            problems.append(f"stderr {show(got[2])}\n      expected {show(stderr)}")
        if problems:
            failures += 1
            print(f"FAIL {name}")
            for p in problems:
                print(f"    {p}")

    prog = win.name
    heb_1255 = "שלום".encode("cp1255")  # F9 EC E5 ED
    assert heb_1255 == b"\xf9\xec\xe5\xed"

    # Fixed rows: name, code page, arguments, standard input, stdout, stderr, status.
    long_ascii = " ".join(["abc", "de", "f(g)"] * 1500)
    rows = [
        ("1252: what precedes the first letter without bytes is written",
         1252, ["-b", "abc", "בא"], None, b"abc ", encode_failure(prog, 1488), 1),
        ("1252: a character with only a best fit has no bytes",
         1252, ["-b", "abc", "Āx"], None, b"abc ", encode_failure(prog, 256), 1),
        ("1252: earlier lines and a long start of the line are written",
         1252, ["-b", "one\n" + long_ascii, "xבא"], None, ("one\r\n" + long_ascii + " x").encode(),
         encode_failure(prog, 1488), 1),
        ("1252: Latin letters of the code page come and go in it",
         1252, ["-b"], "café naïve\r\n".encode("cp1252"), "café naïve\r\n".encode("cp1252"), b"", 0),
        ("1255: Hebrew arguments are written in 1255",
         1255, ["-b", "abc", "בא"], None, b"abc \xe0\xe1\r\n", b"", 0),
        ("1255: -a lays out Hebrew bytes",
         1255, ["-a"], heb_1255 + b" world!\r\n", b"!world " + heb_1255[::-1] + b"\r\n", b"", 0),
        ("1255: -b lays out Hebrew bytes",
         1255, ["-b"], heb_1255 + b" world!\r\n", heb_1255[::-1] + b" world!\r\n", b"", 0),
        ("1255: every letter, 0xE0 to 0xFA, reversed as one word",
         1255, ["-b"], bytes(range(0xE0, 0xFB)), bytes(range(0xFA, 0xDF, -1)) + b"\r\n", b"", 0),
        ("1255: an undefined byte fails with its value",
         1255, ["-b"], heb_1255 + b" \xfb\r\n", b"", decode_failure(prog, 251), 1),
        ("1255: the first undefined byte is told, after much good input",
         1255, ["-b"], (heb_1255 + b" abc\r\n") * 30000 + b"x\xfc\xfb", b"", decode_failure(prog, 252), 1),
        ("1255: a character outside 1255 fails",
         1255, ["-b", "אב", "Ā"], None, b"\xe1\xe0 ", encode_failure(prog, 256), 1),
        ("932: a lead byte at the very end fails with its value",
         932, ["-b"], "abc 日本".encode("cp932") + b"\x82", b"", decode_failure(prog, 130), 1),
        ("932: a lead byte without its trail byte fails with its value",
         932, ["-b"], b"abc\x81 def\r\n", b"", decode_failure(prog, 129), 1),
        ("932: the failure is found after pieces of good input",
         932, ["-b"], "日本語 abc\r\n".encode("cp932") * 20000 + "日本".encode("cp932") + b"\x81\x7f",
         b"", decode_failure(prog, 129), 1),
        ("932: what precedes the first letter without bytes is written",
         932, ["-b", "日本", "בא"], None, "日本 ".encode("cp932"), encode_failure(prog, 1488), 1),
        ("empty input: no output at all",
         1255, ["-a"], b"", b"", b"", 0),
        ("no option: nothing, and input unread",
         1255, ["-x"], b"\xfb", b"", b"", 0),
    ]
    for name, page, row_args, stdin, stdout, stderr, status in rows:
        expect(name, win.run(row_args, stdin, page), status, stdout, stderr)

    # The program's name is the command line's first word without its folders,
    # with ".exe" only when the command line has it.
    folder = os.path.dirname(exe)
    stem = os.path.splitext(os.path.basename(exe))[0]
    for typed, shown in [(stem, stem), (".\\" + stem + ".EXE", stem + ".EXE"), (".\\" + stem, stem)]:
        typed_in_cmd = Program([args.wine, "cmd", "/c", typed, "-b"], win.locale_of, shown)
        expect(f"program name: typed as {typed!r}", typed_in_cmd.run([], b"\xff", 65001, folder),
               1, b"", decode_failure(shown, 255))

    # A reader that goes away ends the run quietly.
    checks += 1
    env = dict(os.environ, LC_ALL=LOCALE[1255])
    proc = subprocess.Popen([args.wine, exe, "-b"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=env)
    proc.stdin.write((heb_1255 + b" world\r\n") * 200000)
    proc.stdin.close()
    proc.stdout.read(4096)
    proc.stdout.close()
    err = proc.stderr.read()
    proc.wait(TIMEOUT)
    if proc.returncode != 0 or err:
        failures += 1
        print(f"FAIL reader closes early: status {proc.returncode}, stderr {show(err)}")

    # The same bytes as the Linux program: line ends, empty input, output of
    # many buffers, pieces cut inside a character.
    hebrew_texts = {
        "empty": "",
        "CR LF": "abc\r\ndef\r\n",
        "lone CR inside a line": "שלום\rworld\r\nx\ry z\r\n",
        "final CR": "abc שלום\r",
        "CR before CR LF": "a\r\r\nb\r\r\n",
        "only line ends": "\r\n\r\n\r",
        "blank lines inside": "א\r\n\r\n\r\nב\r\n",
        "no final line end": "abc בא",
        "many buffers": generated(1, HEBREW_WORDS, 6000, 30000),
    }
    japanese_texts = {
        "DBCS lines": generated(2, JAPANESE_WORDS, 6000, 0),
        # A line with no byte below '0': pieces must be cut by the characters.
        "DBCS line without spaces": "a" + "日本語カタカナ漢字" * 9000 + "\r\n",
    }
    jobs = [(page, texts) for page in (65001, 1255) for texts in [hebrew_texts]]
    jobs += [(page, texts) for page in (65001, 932) for texts in [japanese_texts]]
    for page, texts in jobs:
        codec = CODEC[page]
        for label, text in texts.items():
            for option in ("-a", "-b"):
                ref = linux.run([option], text.encode("utf-8"))
                if ref[0] != 0 or ref[2]:
                    print(f"FAIL the Linux program on {label!r}: status {ref[0]}, stderr {show(ref[2])}")
                    failures += 1
                    continue
                expected = ref[1].decode("utf-8").encode(codec)
                expect(f"{page}, {option}: {label}: the Linux program's bytes",
                       win.run([option], text.encode(codec), page), 0, expected, b"")

    # Arguments through the wide command line: quotes, backslashes, empty
    # words, letters beyond the BMP.
    for words in [["a \"b\" c", "", "d\\", "\\\"e"], ["𝔸bc", "שלום", "x"], ["  lead", "trail  "], ["a\tb"]]:
        for option in ("-a", "-b"):
            ref = linux.run([option] + words)
            expect(f"arguments {words!r} with {option}: the Linux program's bytes",
                   win.run([option] + words, None, 65001), ref[0], ref[1], b"")

    print(f"{checks - failures} of {checks} checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
