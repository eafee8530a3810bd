#!/usr/bin/env python3
"""The free memory QELSET.COM needs, measured at the paragraph, against what the README says.

The README gives the bytes free that a run needs with an environment of a given size. In one
DOSBox session LAUNCH.COM runs QELSET.COM with all memory free (which also tells the size of the
session's environment), then with exactly the README's figure free and with one paragraph (16
bytes) less: the first must update the table, the second say "Not enough RAM" with exit code 8
and leave the table as it was. Ends with "N passed, N failed".
"""
import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from dos_harness import NOT_ENOUGH_RAM, SUCCESS, Tally, arguments, dos_folder, linux_table, read_or_none, session  # noqa: E402

OLD_TABLE = bytes(range(60, 255))
# The README's figure: "B bytes (about K KB) of free conventional memory with an environment of
# E bytes", across its lines.
FIGURE = re.compile(r"\s+".join([r"([\d,]+)", r"bytes", r"\(about", r"\d+", r"KB\)", r"of", r"free", r"conventional",
                                  r"memory(?:", r"with", r"an", r"environment", r"of", r"([\d,]+)", r"bytes)?"]))


def readme_figures(readme):
    found = FIGURE.search(readme.read_text())
    if not found:
        return None
    return tuple(int(text.replace(",", "")) if text else None for text in found.groups())


def main():
    parser = arguments(__doc__, timeout=60)
    parser.add_argument("--readme", required=True, type=Path)
    args = parser.parse_args()

    figures = readme_figures(args.readme)
    if figures is None:
        print("FAIL the README gives no figure of free memory")
        return 1
    free, environment = figures
    if free % 16:
        print("FAIL the README's %d bytes free are no whole paragraphs" % free)
        return 1
    paragraphs = free // 16

    dos = dos_folder(args, ["QELSET.COM", "LAUNCH.COM"])
    example = args.example.read_bytes()
    new_table = linux_table(args.linux, args.scratch / "linux", example)

    # (what, paragraphs left free, 0 for all, the output, how DOS saw it end, the table after)
    cases = [("all memory free", 0, SUCCESS, 0x0000, new_table),
             ("the README's %d bytes free" % free, paragraphs, SUCCESS, 0x0000, new_table),
             ("16 bytes less", paragraphs - 1, NOT_ENOUGH_RAM, 0x0008, OLD_TABLE)]
    lines = []
    for k, (_, left, _, _, _) in enumerate(cases):
        name = "M%d" % k
        (dos / name).mkdir()
        (dos / name / "QELSET.DAT").write_bytes(example)
        (dos / name / "KOQEL.SYS").write_bytes(OLD_TABLE)
        lines += ["cd \\" + name, "\\LAUNCH.COM %d \\QELSET.COM > \\R\\%s.OUT" % (left, name)]
    lines.append("cd \\")
    if not session(dos, lines, args.timeout):
        return 1

    tally = Tally()
    for k, (what, left, output, ended, table) in enumerate(cases):
        name = "M%d" % k
        text = read_or_none(dos / "R" / (name + ".OUT")) or b""
        problems = []
        found = re.fullmatch(rb"(.*)ENDED ([0-9A-F]{4})\r\nENV ([0-9A-F]{4})\r\n", text, re.S)
        if not found:
            problems.append("LAUNCH.COM said %r" % text)
        else:
            if found.group(1) != output:
                problems.append("output %r, wanted %r" % (found.group(1), output))
            if int(found.group(2), 16) != ended:
                problems.append("DOS saw it end as %s, wanted %04X" % (found.group(2).decode(), ended))
            seen = int(found.group(3), 16) * 16
            if environment is None:
                problems.append("the README does not say for what size of environment its figure holds")
            elif seen != environment:
                problems.append("an environment of %d bytes, the README's figure is for %d" % (seen, environment))
        if (dos / name / "KOQEL.SYS").read_bytes() != table:
            problems.append("KOQEL.SYS is not the %s table" % ("new" if table == new_table else "old"))
        tally.case("%s (%d paragraphs)" % (what, left), problems)
    return tally.end()


if __name__ == "__main__":
    sys.exit(main())
