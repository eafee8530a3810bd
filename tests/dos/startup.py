#!/usr/bin/env python3
"""Start-up, termination, breaks and critical errors of QELSET.COM, in one DOSBox session.

Each case is a folder with the example settings and an old table. PEEK.COM sets the keyboard
status byte before the run and reads it and the five vectors after; QELTEST.COM, the test build,
raises Ctrl-Break, Ctrl-C or a critical error at a chosen point, since DOSBox raises none of them
itself. Then, case by case: standard output, the exit code, the keyboard byte, the vectors, the
table and what else the folder holds. Ends with "N passed, N failed".
"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from dos_harness import (BANNER, FAILURE, NOT_ENOUGH_RAM, NOT_FOUND, SUCCESS, Tally, arguments,  # noqa: E402
                         dos_folder, linux_table, read_or_none, run_problems, session)

NEED_DOS = b"\r\nNeed DOS 2\r\n"
OLD_TABLE = bytes(range(100, 255)) + bytes(40)
CAPS, NUM = 0x40, 0x20


def running(start):
    return (start | CAPS) & ~NUM


class Case:
    def __init__(self, what, command, output, table="old", code=0, keyboard_start=0x10, before=(), after=(),
                 kbd_file=None, leftover=None, backup=None, keyboard_after=None, keys=None):
        self.what = what
        self.command = command  # the program and its words, from the folder
        self.output = output
        self.table = table  # "old" or "new": what KOQEL.SYS must hold after
        self.code = code
        self.keyboard_start = keyboard_start
        # The byte after the run: the start's, but for keys pressed or let go during it.
        self.keyboard_after = keyboard_start if keyboard_after is None else keyboard_after
        self.before, self.after = list(before), list(after)  # batch lines around the run
        self.kbd_file = kbd_file  # the byte the test build saw during the run, if it looks
        self.leftover = leftover  # a temporary file left, and the table it must hold
        self.backup = backup  # the old table left under the backup name
        self.keys = keys  # PEEK's break flag and keyboard buffer after the run, if it looks


def cases():
    found = []
    for start in (0x00, 0x10, 0x20, 0x40, 0x60, 0x80, 0xB0, 0xF0):
        found.append(Case("a run from keyboard byte %02X" % start, "\\QELSET.COM", SUCCESS, "new",
                          keyboard_start=start))
    for start in (0x00, 0x30, 0xE0):
        found.append(Case("the keyboard byte during a run from %02X" % start, "\\QELTEST.COM kb open", SUCCESS,
                          "new", keyboard_start=start, kbd_file=running(start)))
    found.append(Case("locks toggled during the run are set back", "\\QELTEST.COM tg section", SUCCESS, "new",
                      keyboard_start=0x90))
    # The break's traces are cleared on the way out, so that no DOS finds a break there; the
    # keys typed ahead stay, in their order, also across the buffer's end.
    found.append(Case("a Ctrl-Break's traces in the BIOS's data", "\\QELTEST.COM bk section", SUCCESS, "new",
                      keys="00 1E61 3062"))
    found.append(Case("DOS 1", "\\QELSET.COM", NEED_DOS, keyboard_start=0x20, before=["ver set 1 0"],
                      after=["ver set 5 0"]))
    # DOS 1 knows no function 4Ch: it is refused before the memory is looked at.
    found.append(Case("DOS 1 in less than a segment", "\\QELSET.COM", NEED_DOS, keyboard_start=0x20,
                      before=["ver set 1 0", "loadfix -590"], after=["loadfix -f", "ver set 5 0"]))
    # Shift, Ctrl and Alt held at the start or pressed during the run are as the keys are at the
    # end; the locks and Insert as they were at the start.
    for start, held, after in ((0x12, "h0", 0x10), (0x4B, "h1", 0x41), (0x20, "h6", 0x26), (0xA3, "h3", 0xA3)):
        found.append(Case("keys held %X at the start, %s during the run" % (start & 15, held[1]),
                          "\\QELTEST.COM %s section" % held, SUCCESS, "new", keyboard_start=start,
                          keyboard_after=after))
    # With 520 KB taken the program's block and the reserved block are had and the data area is
    # refused; with 590 KB DOS has less than a whole segment to load the program into.
    for kilobytes, refused in ((520, "the data area"), (590, "a whole segment")):
        found.append(Case("%d KB taken by LOADFIX: no room for %s" % (kilobytes, refused), "\\QELSET.COM",
                          NOT_ENOUGH_RAM, code=8, keyboard_start=0x20, before=["loadfix -%d" % kilobytes],
                          after=["loadfix -f"]))
    for vector in ("1B", "23"):
        for point in ("open", "section", "create", "write"):
            found.append(Case("%s at %s" % (vector, point), "\\QELTEST.COM %s %s" % (vector, point), BANNER))
        # From the delete to the rename breaks are held: the break comes once the new table is there.
        for point in ("delete", "rename"):
            found.append(Case("%s at %s" % (vector, point), "\\QELTEST.COM %s %s" % (vector, point), BANNER,
                              "new"))
    found.append(Case("1B before the banner's text", "\\QELTEST.COM 1B banner", b"\r\n\r\n"))
    # While DOS is busy the break waits until the call is done: the text is out, nothing after it.
    found.append(Case("1B while DOS writes the banner", "\\QELTEST.COM 1B banner busy", BANNER[:-2]))
    found.append(Case("1B while DOS opens the settings", "\\QELTEST.COM 1B open busy", BANNER))
    found.append(Case("1B while DOS deletes the old table", "\\QELTEST.COM 1B delete busy", BANNER, "new"))
    found.append(Case("a critical error at the open, Fail", "\\QELTEST.COM 24 open 3", NOT_FOUND))
    found.append(Case("a critical error at the create, Fail", "\\QELTEST.COM 24 create 3", FAILURE))
    found.append(Case("a critical error at the write, Fail", "\\QELTEST.COM 24 write 3", FAILURE))
    # The delete is the backup's, once the new table has the name: the next run removes it.
    found.append(Case("a critical error at the delete, Fail", "\\QELTEST.COM 24 delete 3", SUCCESS, "new",
                      backup="old"))
    found.append(Case("a critical error at the open, Retry", "\\QELTEST.COM 24 open 1", SUCCESS, "new"))
    found.append(Case("a critical error at the open, Abort", "\\QELTEST.COM 24 open 2", BANNER))
    # Inside a critical error no DOS call may be made, so the temporary file stays; the next run's
    # create cuts it to length 0 and renames it into place.
    found.append(Case("a critical error at the write, Abort", "\\QELTEST.COM 24 write 2", BANNER,
                      leftover=b""))
    found.append(Case("the run after it", "\\QELSET.COM", SUCCESS, "new", before=["rem the same folder"]))
    # The first rename is the old table's to the backup name: refused, it leaves all as it was.
    found.append(Case("a critical error at the rename, Fail", "\\QELTEST.COM 24 rename 3", FAILURE))
    return found


def main():
    args = arguments(__doc__).parse_args()

    dos = dos_folder(args, ["QELSET.COM", "QELTEST.COM", "PEEK.COM"])
    example = args.example.read_bytes()
    new_table = linux_table(args.linux, args.scratch / "linux", example)

    all_cases = cases()
    names, lines, folder = [], [], None
    for k, case in enumerate(all_cases):
        name = "S%03d" % k
        # A case that starts with a remark runs in the folder of the case before it.
        if not case.before[:1] == ["rem the same folder"]:
            folder = name
            (dos / folder).mkdir()
            (dos / folder / "QELSET.DAT").write_bytes(example)
            (dos / folder / "KOQEL.SYS").write_bytes(OLD_TABLE)
        names.append((name, folder))
        lines += ["cd \\" + folder, "\\PEEK.COM kbd %02X" % case.keyboard_start,
                  "\\PEEK.COM vectors > \\R\\%s.V0" % name]
        lines += [line for line in case.before if not line.startswith("rem")]
        lines += ["%s > \\R\\%s.OUT" % (case.command, name), "call \\RC.BAT %s" % name]
        lines += case.after
        lines += ["\\PEEK.COM kbd > \\R\\%s.KBD" % name, "\\PEEK.COM vectors > \\R\\%s.V1" % name]
        # The folder as this case leaves it, before a later case runs in it.
        lines += ["if exist KOQEL.SYS copy KOQEL.SYS \\R\\%s.SYS > NUL" % name,
                  "if exist KOQEL.$$$ copy KOQEL.$$$ \\R\\%s.TMP > NUL" % name,
                  "if exist KOQEL.$$B copy KOQEL.$$B \\R\\%s.BAK > NUL" % name]
        if case.kbd_file is not None:
            lines += ["copy KBD.TXT \\R\\%s.KB > NUL" % name, "del KBD.TXT"]
        if case.keys is not None:
            lines.append("\\PEEK.COM keys > \\R\\%s.KEY" % name)
    lines.append("cd \\")
    # Whatever the last case left, the session's keyboard is set back to no locks at all.
    lines.append("\\PEEK.COM kbd 00")
    if not session(dos, lines, args.timeout):
        return 1

    tally = Tally()
    results = dos / "R"
    for (name, folder), case in zip(names, all_cases):
        problems = run_problems(results, name, case.output, case.code, case.keyboard_after)

        def read(suffix):
            return read_or_none(results / (name + suffix))

        before, after = read(".V0"), read(".V1")
        if before is None or before != after:
            problems.append("vectors %r before, %r after" % (before, after))
        if case.kbd_file is not None:
            seen = (read(".KB") or b"none").strip().decode()
            if seen != "%02X" % case.kbd_file:
                problems.append("keyboard byte during the run %s, wanted %02X" % (seen, case.kbd_file))
        if case.keys is not None:
            keys = (read(".KEY") or b"none").strip().decode()
            if keys != case.keys:
                problems.append("break flag and keys after the run %s, wanted %s" % (keys, case.keys))
        table = read(".SYS")
        wanted = {"old": OLD_TABLE, "new": new_table, None: None}[case.table]
        if table != wanted:
            problems.append("KOQEL.SYS %r, wanted the %s table" % (table, case.table or "missing"))
        left = read(".TMP")
        wanted_left = {"new": new_table}.get(case.leftover, case.leftover)
        if left != wanted_left:
            problems.append("KOQEL.$$$ %r, wanted %r" % (left, wanted_left))
        if read(".BAK") != {"old": OLD_TABLE}.get(case.backup):
            problems.append("KOQEL.$$B %r, wanted the %s table" % (read(".BAK"), case.backup))
        others = sorted(p.name for p in (dos / folder).iterdir()
                        if p.name not in ("QELSET.DAT", "KOQEL.SYS", "KOQEL.$$$", "KOQEL.$$B"))
        if others:
            problems.append("left in the folder: %s" % ", ".join(others))
        tally.case("%s (%s: %s)" % (name, case.what, case.command), problems)
    return tally.end()


if __name__ == "__main__":
    sys.exit(main())
