#!/usr/bin/env python3
"""The free memory QELSET.COM needs, measured at the paragraph, against what the README says.

The README gives the bytes free that a run needs with an environment of a given size. In one
DOSBox session LAUNCH.COM runs QELSET.COM with all memory free (which also tells the size of the
session's environment), then with exactly the README's figure free and with one paragraph (16
bytes) less: the first must update the table, the second say "Not enough RAM" with exit code 8
and leave the table as it was. Ends with "N passed, N failed".
"""
import argparse
import re
import shutil
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from differential import write_batch  # noqa: E402

BANNER = b"\r\n\r\nCOMPILING QELSET.DAT\r\n"
SUCCESS = BANNER + b"\r\nQEL table successfully updated.\r\n\r\n"
NOT_ENOUGH_RAM = b"\r\nNot enough RAM\r\n"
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
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--programs", required=True, type=Path, help="the folder with the .COM files")
    parser.add_argument("--linux", required=True, type=Path)
    parser.add_argument("--example", required=True, type=Path)
    parser.add_argument("--readme", required=True, type=Path)
    parser.add_argument("--scratch", required=True, type=Path)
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

    shutil.rmtree(args.scratch, ignore_errors=True)
    dos = args.scratch / "dos"
    (dos / "R").mkdir(parents=True)
    for program in ("QELSET.COM", "LAUNCH.COM"):
        shutil.copy(args.programs / program, dos / program)
    example = args.example.read_bytes()
    reference = args.scratch / "linux"
    reference.mkdir()
    (reference / "QELSET.DAT").write_bytes(example)
    subprocess.run([str(args.linux.resolve())], cwd=reference, capture_output=True, check=True)
    new_table = (reference / "KOQEL.SYS").read_bytes()

    # (what, paragraphs left free, 0 for all, the output, how DOS saw it end, the table after)
    cases = [("all memory free", 0, SUCCESS, 0x0000, new_table),
             ("the README's %d bytes free" % free, paragraphs, SUCCESS, 0x0000, new_table),
             ("16 bytes less", paragraphs - 1, NOT_ENOUGH_RAM, 0x0008, OLD_TABLE)]
    lines = ["@echo off"]
    for k, (_, left, _, _, _) in enumerate(cases):
        name = "M%d" % k
        (dos / name).mkdir()
        (dos / name / "QELSET.DAT").write_bytes(example)
        (dos / name / "KOQEL.SYS").write_bytes(OLD_TABLE)
        lines += ["cd \\" + name, "\\LAUNCH.COM %d \\QELSET.COM > \\R\\%s.OUT" % (left, name)]
    lines.append("cd \\")
    write_batch(dos / "RUN.BAT", lines)
    session = subprocess.run([str(HERE / "dosbox-run"), str(dos), "RUN.BAT", "60"])
    if session.returncode != 0:
        print("the DOSBox session failed with %d" % session.returncode)
        return 1

    passed = failed = 0
    for k, (what, left, output, ended, table) in enumerate(cases):
        name = "M%d" % k
        path = dos / "R" / (name + ".OUT")
        text = path.read_bytes() if path.exists() else b""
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
        if problems:
            failed += 1
            print("FAIL %s (%d paragraphs):" % (what, left))
            for line in problems:
                print("    " + line)
        else:
            passed += 1
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
