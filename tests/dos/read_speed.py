#!/usr/bin/env python3
"""QELSET.COM's time on a 1 MB settings file against LINES.COM, the least work a reader can do.

Both run in one DOSBox session at fixed cycles, so the time is the emulated instructions: the BIOS
timer count (18.2 a second) is read before and after each run. Each program runs twice and
its fastest run counts, less the cost of starting a program (a run of PEEK.COM). Prints the times
and their ratio; fails when the ratio is above --limit or QELSET.COM's result differs from the
Linux build's on the same file.
"""
import random
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from dos_harness import arguments, dos_folder, run_linux, session  # noqa: E402

RUNS = 2
TICKS_A_SECOND = 1193182 / 65536


def settings_of_a_megabyte(example):
    """Comment and number lines that the reader must read through before the sections, as long
    commented settings files have them, then the example's sections."""
    rng = random.Random(1)
    words = ["north", "wing", "table", "setting", "revised", "value", "for", "the", "of", "entry", "boiler"]
    lines = []
    size = 0
    while size < 1024 * 1024 - len(example):
        kind = rng.randrange(10)
        if kind < 6:
            line = " ".join(rng.choice(words) for _ in range(rng.randrange(2, 10))).capitalize()
        elif kind < 9:
            line = "%d %s" % (rng.randrange(0, 2000), rng.choice(words))
        else:
            line = ""
        lines.append(line.encode() + b"\r\n")
        size += len(lines[-1])
    return b"".join(lines) + example


def main():
    parser = arguments(__doc__, timeout=110)
    parser.add_argument("--cycles", type=int, default=2000)
    parser.add_argument("--limit", type=float, default=3.0)
    args = parser.parse_args()

    dos = dos_folder(args, ["QELSET.COM", "LINES.COM", "PEEK.COM"], results=False)
    linux = args.scratch / "linux"
    linux.mkdir()
    settings = settings_of_a_megabyte(args.example.read_bytes())
    (dos / "QELSET.DAT").write_bytes(settings)
    (linux / "QELSET.DAT").write_bytes(settings)

    lines = []
    for run in range(RUNS):
        lines += ["PEEK.COM ticks > A%d.TXT" % run, "PEEK.COM ticks > B%d.TXT" % run,
                  "LINES.COM > LINES.OUT", "PEEK.COM ticks > C%d.TXT" % run,
                  "QELSET.COM > QELSET.OUT", "PEEK.COM ticks > D%d.TXT" % run]
    if not session(dos, lines, args.timeout, cycles=args.cycles):
        return 1

    def ticks(name):
        return int((dos / name).read_text().strip(), 16)

    start, least, qelset = [], [], []
    for run in range(RUNS):
        a, b, c, d = (ticks("%s%d.TXT" % (x, run)) for x in "ABCD")
        start.append(b - a)
        least.append(c - b)
        qelset.append(d - c)
    start_cost = min(start)
    least_time = min(least) - start_cost
    qelset_time = min(qelset) - start_cost

    reference = run_linux(args.linux, linux)
    same = (dos / "QELSET.OUT").read_bytes() == reference.stdout and \
        (dos / "KOQEL.SYS").read_bytes() == (linux / "KOQEL.SYS").read_bytes()
    line_count = int((dos / "LINES.OUT").read_text().strip(), 16)
    ratio = qelset_time / max(least_time, 1)
    print("%d bytes, %d lines, at %d cycles a millisecond (ticks of 1/18.2 s, starting a program: %d)"
          % (len(settings), line_count, args.cycles, start_cost))
    print("LINES.COM  %4d ticks  %6.2f s" % (least_time, least_time / TICKS_A_SECOND))
    print("QELSET.COM %4d ticks  %6.2f s" % (qelset_time, qelset_time / TICKS_A_SECOND))
    print("ratio %.2f (limit %.2f); result %s the Linux build's" % (ratio, args.limit, "as" if same else "NOT as"))
    return 0 if same and ratio <= args.limit else 1


if __name__ == "__main__":
    sys.exit(main())
