#!/usr/bin/env python3
"""QELSET.COM in DOSBox against the Linux build, case by case.

Every case is a folder of its own (8.3 names) holding a settings file, maybe an old table, or
a folder in the place of either. One headless DOSBox session runs QELSET.COM in every folder;
the Linux build runs in a copy of each. Then, case by case: the bytes on standard output, the
exit code (read through an IF ERRORLEVEL chain), KOQEL.SYS and the folder's listing must be the
same. Ends with "N passed, N failed"; the exit code is 1 on any difference.
"""
import os
import random
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from dos_harness import Tally, arguments, bucket, dos_folder, immutable, read_or_none, run_linux, session  # noqa: E402

CRLF = b"\r\n"


# ---- the cases ----------------------------------------------------------------------------------


class Case:
    def __init__(self, what, files, dos_only=()):
        self.what = what  # told on a difference
        self.files = files  # name -> bytes, or None for a folder of that name
        self.dos_only = set(dos_only)  # files the Linux build is not given (DOS's own leftovers)


def number_text(rng):
    """A token the number rules accept, or nearly do."""
    kind = rng.randrange(10)
    if kind == 0:
        return str(rng.choice([65535, 65536, 65537, 32767, 32768, 4294967295, 4294967296, 99999999999]))
    if kind == 1:
        return "%XH" % rng.randrange(0x100000000)
    if kind == 2:
        return rng.choice(["+", "-", ""]) + str(rng.randrange(1000)) + "." + str(rng.randrange(100))
    if kind == 3:
        return rng.choice(["H", "-H", "0H", "AH", "FFFFH", "ffH", "1.2.3", "--1", "+-1", "1-", ".", "-.", "12a"])
    if kind == 4:
        return "0" * rng.randrange(1, 12) + str(rng.randrange(300))
    return str(rng.randrange(-5, 300))


def junk_line(rng):
    kind = rng.randrange(8)
    if kind == 0:
        return b""
    if kind == 1:
        return b" " * rng.randrange(1, 6)
    if kind == 2:
        return bytes(rng.randrange(256) for _ in range(rng.randrange(1, 40)))
    if kind == 3:
        return b"x" * rng.choice([200, 251, 252, 253, 254, 255, 256, 300, 600])
    if kind == 4:
        return (number_text(rng) + " " + "y" * rng.choice([240, 249, 250, 251, 252, 300])).encode()
    if kind == 5:
        return b"\tcomment with a tab " + number_text(rng).encode()
    return rng.choice([b"Table settings", b"; a comment", b"rem -1", b"\x1a", b"\x00\x00"])


def line_end(rng):
    return rng.choice([CRLF] * 12 + [b"\r", b"\n", b"\r\r\n", b"\n\r", b""])


def clean_line(rng):
    return rng.choice([b"", b"  ", b"Table settings", b"; a comment", b"rem -1 is no marker here", b"x" * 253])


def settings_file(rng):
    """Three sections more or less as the format wants them. Half the files are well formed but
    for what the number rules make of their tokens; the others have malformed lines about, other
    line ends, a section too short or the file cut off."""
    malformed = rng.randrange(2) == 0
    extra = junk_line if malformed else clean_line
    lines = []
    for count in (5, 21, 21):
        for _ in range(rng.choice([0, 0, 1, 3])):
            lines.append(extra(rng))
        marker = rng.randrange(1, 70000) if malformed else rng.randrange(1, 32769)
        lines.append(("-%d" % marker).encode() + rng.choice([b"", b" marker"]))
        for _ in range(count + (rng.choice([0, 0, 0, 0, -1, 1]) if malformed else 0)):
            if rng.randrange(12) == 0:
                lines.append(extra(rng))
            prefix = b" " * rng.choice([0, 0, 0, 1, 2])
            value = number_text(rng) if malformed else str(rng.choice([rng.randrange(300), 65536 + rng.randrange(9), 4294967295]))
            lines.append(prefix + value.encode() + rng.choice([b"", b" value", b"  "]))
    for _ in range(rng.choice([0, 1, 2])):
        lines.append(extra(rng))
    ends_bad = malformed and rng.randrange(3) == 0
    data = b""
    for line in lines:
        data += line + (line_end(rng) if ends_bad else CRLF)
    if malformed and rng.randrange(4) == 0:
        data = data[: rng.randrange(len(data) + 1)]
    return data


def old_table(rng):
    return bytes(rng.randrange(256) for _ in range(rng.choice([195, 195, 0, 10, 300])))


def generated_cases(count, seed):
    rng = random.Random(seed)
    cases = []
    for k in range(count):
        files = {"QELSET.DAT": settings_file(rng)}
        if rng.randrange(3) == 0:
            files["KOQEL.SYS"] = old_table(rng)
        cases.append(Case("generated case %d of seed %d" % (k, seed), files))
    return cases


def corpus_cases(corpus):
    return [Case("corpus " + p.name, {"QELSET.DAT": p.read_bytes()}) for p in sorted(corpus.glob("*.DAT"))]


def file_cases(example, failing):
    old = bytes(range(195))
    return [
        Case("no QELSET.DAT", {}),
        Case("a folder named QELSET.DAT", {"QELSET.DAT": None}),
        Case("an old table kept when the settings fail", {"QELSET.DAT": failing, "KOQEL.SYS": old}),
        Case("an old table replaced", {"QELSET.DAT": example, "KOQEL.SYS": old}),
        Case("a longer old table replaced whole", {"QELSET.DAT": example, "KOQEL.SYS": old * 3}),
        Case("a folder named KOQEL.SYS", {"QELSET.DAT": example, "KOQEL.SYS": None}),
        Case(
            "a temporary file a power cut left behind",
            {"QELSET.DAT": example, "KOQEL.SYS": old, "KOQEL.$$$": old[:50]},
            dos_only=["KOQEL.$$$"],
        ),
    ]


# ---- running ------------------------------------------------------------------------------------


def lay_out(folder, case, for_dos):
    folder.mkdir()
    for name, content in case.files.items():
        if not for_dos and name in case.dos_only:
            continue
        if content is None:
            (folder / name).mkdir()
        else:
            (folder / name).write_bytes(content)


def listing(folder):
    """Name, kind and bytes of everything in the folder."""
    found = {}
    for entry in sorted(folder.iterdir()):
        found[entry.name] = None if entry.is_dir() else entry.read_bytes()
    return found


def batch_lines(names):
    lines = []
    for name in names:
        lines += ["cd \\%s" % name, "\\QELSET.COM > \\R\\%s.OUT" % name, "call \\RC.BAT %s" % name]
    lines.append("cd \\")
    return lines


def describe(value):
    if value is None:
        return "a folder"
    if len(value) > 64:
        return "%d bytes %r..." % (len(value), value[:64])
    return repr(value)


def main():
    parser = arguments(__doc__)
    parser.add_argument("--corpus", required=True, type=Path)
    parser.add_argument("--generated", type=int, default=300)
    parser.add_argument("--seed", type=int, default=9)
    args = parser.parse_args()

    example = args.example.read_bytes()
    cases = corpus_cases(args.corpus) + file_cases(example, example[:120]) + generated_cases(args.generated, args.seed)
    names = ["C%04d" % k for k in range(len(cases))]

    dos = dos_folder(args, ["QELSET.COM"])
    linux = args.scratch / "linux"
    linux.mkdir()
    for name, case in zip(names, cases):
        lay_out(dos / name, case, True)
        lay_out(linux / name, case, False)

    # A table the host refuses to write: as root, an immutable file stands in for DOS's read-only
    # attribute, which DOSBox does not keep on a mounted folder.
    locked = None
    if os.geteuid() == 0:
        name = "C%04d" % len(cases)
        case = Case("an immutable KOQEL.SYS", {"QELSET.DAT": example, "KOQEL.SYS": bytes(195)})
        lay_out(dos / name, case, True)
        lay_out(linux / name, case, False)
        locked = [dos / name / "KOQEL.SYS", linux / name / "KOQEL.SYS"]
        if all(immutable(path, True) for path in locked):
            cases.append(case)
            names.append(name)
        else:
            print("skipped: the immutable KOQEL.SYS (chattr +i refused here)")
    else:
        print("skipped: the immutable KOQEL.SYS (needs root for chattr +i)")

    try:
        if not session(dos, batch_lines(names), args.timeout):
            return 1
        results = []
        for name in names:
            ran = run_linux(args.linux, linux / name)
            results.append((ran.stdout, ran.returncode))
    finally:
        for path in locked or []:
            immutable(path, False)

    tally = Tally()
    for name, case, (stdout, code) in zip(names, cases, results):
        differences = []
        dos_stdout = read_or_none(dos / "R" / (name + ".OUT"))
        if dos_stdout != stdout:
            differences.append("output %s, Linux %s" % (describe(dos_stdout), describe(stdout)))
        rc = dos / "R" / (name + ".RC")
        dos_code = rc.read_text().strip() if rc.exists() else "none"
        if dos_code != str(bucket(code)):
            differences.append("exit code %s, Linux %d" % (dos_code, code))
        dos_files, linux_files = listing(dos / name), listing(linux / name)
        for file in sorted(set(dos_files) | set(linux_files)):
            if file not in linux_files:
                differences.append("%s left behind (%s)" % (file, describe(dos_files[file])))
            elif file not in dos_files:
                differences.append("%s missing, Linux has %s" % (file, describe(linux_files[file])))
            elif dos_files[file] != linux_files[file]:
                differences.append("%s is %s, Linux %s" % (file, describe(dos_files[file]), describe(linux_files[file])))
        tally.case("%s (%s)" % (name, case.what), differences)
    return tally.end()


if __name__ == "__main__":
    sys.exit(main())
