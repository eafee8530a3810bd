#!/usr/bin/env python3
"""QELSET.COM through critical errors, bad sectors, leftover files and attributes, in one DOSBox session.

CRITERR.COM runs QELSET.COM with a critical error put to it from inside a chosen DOS call, as DOS
puts one, and with the prompt that answers it in place; it reports the prompts, the DOS calls the
program made from inside the critical error, and the vectors it left changed. Each case is a
folder; after the run: standard output, exit code, keyboard byte, the report, KOQEL.SYS and every
other file the folder holds. DOSBox keeps no DOS attributes for mounted folders, so the cases of
attributes run on FAT floppy images made and read back with mtools. Ends with "N passed, N failed".
"""
import shutil
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from dos_harness import (BANNER, FAILURE, SUCCESS, Tally, arguments, dos_folder, immutable,  # noqa: E402
                         linux_table, read_or_none, run_problems, session)

OLD_TABLE = bytes(range(100, 255)) + bytes(40)
STAGED, BACKUP = "KOQEL.$$$", "KOQEL.$$B"
KEYBOARD_START = 0x10
FOLDER = None  # a folder in the place of a file


def clean(prompts=1):
    return "prompts %d inside 0 vectors same" % prompts


class Case:
    def __init__(self, what, error, output, table="old", report=None, files=None, left=None, settings=None):
        self.what = what
        self.error = error  # CRITERR's words after the report: call, answer, options; None: no error
        self.output = output
        self.table = table  # "old", "new" or None (absent)
        self.report = report if report is not None else clean()
        self.files = files or {}  # more files laid out before the run (name -> bytes, FOLDER)
        self.left = left or {}  # files other than the settings and the table after the run
        self.settings = settings  # the settings file's bytes, the example if None


def padding(size):
    """Comment lines of about size bytes."""
    line = b"; a comment line of the settings, kept as text" + b"\r\n"
    return line * (size // len(line))


def cases(example):
    found = []
    # A break pressed at DOS's prompt waits until the call has returned; then the run ends as a
    # break ends it, leaving the old table and nothing staged.
    for call, answer in (("3F", 3), ("3C", 3), ("40", 3), ("40", 1), ("56", 3)):
        found.append(Case("Ctrl-Break at the prompt of %sh, answered %d" % (call, answer),
                          "%s %d k" % (call, answer), BANNER))
    # Answered with Abort, DOS ends the run itself; inside the critical error no file may be
    # deleted, so the staged table stays, empty.
    found.append(Case("Ctrl-Break at the prompt of 40h, answered 2", "40 2 k", BANNER, left={STAGED: b""}))
    # An answer the call does not allow is carried out as DOS carries it out: Fail not allowed is
    # Abort, Ignore not allowed is Fail (and Abort when Fail is not allowed either).
    found.append(Case("Fail at the create, where only Retry and Ignore are allowed", "3C 3 a30", BANNER))
    found.append(Case("Fail at the settings read, not allowed", "3F 3 a30", BANNER))
    found.append(Case("Ignore at the create, where nothing is allowed", "3C 0 a00", BANNER))
    # Abort inside the critical error: no DOS call may be made there, so the staged file stays,
    # empty, and the next run cuts it.
    found.append(Case("Fail at the write, not allowed", "40 3 a30", BANNER, left={STAGED: b""}))
    found.append(Case("Ignore at the write, where only Fail is allowed", "40 0 a08", FAILURE))
    found.append(Case("Fail at the create", "3C 3", FAILURE))
    # Something else divides by zero during the run: the state is given back and the divide goes
    # to the handler found at start, which ends the program (returning would restart the divide
    # for ever). No DOS call is made from the fault, so a staged table stays, empty.
    found.append(Case("a divide by zero at the create", "3C 0 z", BANNER, report=clean(0)))
    found.append(Case("a divide by zero at the write", "40 0 z", BANNER, report=clean(0), left={STAGED: b""}))
    # A bad sector in the settings file, answered with Fail at every read that covers it. The
    # read-ahead asks for 32 KB at a time; where that is refused, reads of what the next line needs
    # find all the run needs, and a refused read is not asked again for every line.
    before = padding(1000)
    for what, settings, bad, output, table, prompts in (
            ("after the data the run needs, in the same block", example + padding(20000), 16000,
             SUCCESS, "new", 1),
            ("in the block after the one the data begins in", padding(32600) + example + padding(8000),
             39000, SUCCESS, "new", 1),
            ("in the data the run needs", before + example + padding(2000), len(before) + 100,
             FAILURE, "old", 2)):
        found.append(Case("a bad sector " + what, "3F 3 o%d" % bad, output, table, clean(prompts),
                          settings=settings))
    # The old table steps aside under the backup name, the new one takes the name, then the
    # backup goes; whatever fails, the message is true.
    found.append(Case("Fail at the old table's rename", "56 3 n1", FAILURE))
    found.append(Case("Fail at the new table's rename: the old one is put back", "56 3 n2", FAILURE))
    found.append(Case("Fail at the backup's removal: the next run removes it", "41 3", SUCCESS, "new",
                      left={BACKUP: OLD_TABLE}))
    # What a power cut between the steps leaves, and the run after it.
    found.append(Case("the backup and the staged table, no KOQEL.SYS: the backup is put back", "3C 3",
                      FAILURE, files={"KOQEL.SYS": None, BACKUP: OLD_TABLE, STAGED: b"new"}))
    found.append(Case("the new table and the backup", None, SUCCESS, "new", files={BACKUP: b"older"}))
    # A staged name that cannot be made: another name is taken, and what stood there stays.
    for what, files in (("a folder", {STAGED: FOLDER}),
                        ("a file no one may change", {STAGED: (b"x", "immutable")}),
                        ("folders", {STAGED: FOLDER, "KOQEL.$$1": FOLDER})):
        found.append(Case("%s named as the staged table" % what, None, SUCCESS, "new", files=files, left=files))
    return found


class DiskCase:
    def __init__(self, what, files, output, table, attributes):
        self.what = what
        self.files = files  # name -> (bytes, mattrib's words)
        self.output = output
        self.table = table  # "old" or "new"
        self.attributes = attributes  # the files after the run, each with its R, S and H letters


def disk_cases():
    return [
        DiskCase("a hidden and system KOQEL.SYS stays so", {"KOQEL.SYS": (OLD_TABLE, "+h +s")}, SUCCESS, "new",
                 {"KOQEL.SYS": "SH"}),
        DiskCase("a system KOQEL.SYS stays so", {"KOQEL.SYS": (OLD_TABLE, "+s")}, SUCCESS, "new",
                 {"KOQEL.SYS": "S"}),
        DiskCase("a read-only KOQEL.$$$ left behind is removed", {"KOQEL.SYS": (OLD_TABLE, ""), STAGED: (b"x", "+r")},
                 SUCCESS, "new", {"KOQEL.SYS": ""}),
        DiskCase("a read-only KOQEL.SYS is left alone", {"KOQEL.SYS": (OLD_TABLE, "+r")}, FAILURE, "old",
                 {"KOQEL.SYS": "R"}),
    ]


def make_disk(image, settings, files, scratch):
    subprocess.run(["mformat", "-C", "-f", "1440", "-i", str(image), "::"], check=True, capture_output=True)
    for name, (content, attributes) in [("QELSET.DAT", (settings, ""))] + list(files.items()):
        source = scratch / "file"
        source.write_bytes(content)
        subprocess.run(["mcopy", "-i", str(image), str(source), "::" + name], check=True, capture_output=True)
        if attributes:
            subprocess.run(["mattrib", "-i", str(image)] + attributes.split() + ["::" + name], check=True,
                           capture_output=True)


def read_disk(image, scratch):
    """Each file but the settings, with its R, S and H letters and its bytes."""
    listing = subprocess.run(["mattrib", "-i", str(image), "::*"], check=True, capture_output=True,
                             text=True).stdout
    found = {}
    for line in listing.splitlines():
        if "::/" not in line:
            continue
        flags, name = line.split("::/", 1)
        if name == "QELSET.DAT":
            continue
        copy = scratch / "copy"
        copy.unlink(missing_ok=True)
        subprocess.run(["mcopy", "-n", "-i", str(image), "::" + name, str(copy)], check=True, capture_output=True)
        found[name] = ("".join(c for c in "RSH" if c in flags), copy.read_bytes())
    return found


def main():
    args = arguments(__doc__).parse_args()

    dos = dos_folder(args, ["QELSET.COM", "CRITERR.COM", "PEEK.COM"])
    example = args.example.read_bytes()
    reference = args.scratch / "linux"

    all_cases = [case for case in cases(example)]
    lines = []
    frozen = []
    for k, case in enumerate(all_cases):
        name = "C%03d" % k
        folder = dos / name
        folder.mkdir()
        case.settings = example if case.settings is None else case.settings
        (folder / "QELSET.DAT").write_bytes(case.settings)
        (folder / "KOQEL.SYS").write_bytes(OLD_TABLE)
        for file, content in case.files.items():
            if file == "KOQEL.SYS" and content is None:
                (folder / file).unlink()
            elif content is FOLDER:
                (folder / file).mkdir()
            elif isinstance(content, tuple):  # (bytes, "immutable")
                (folder / file).write_bytes(content[0])
                frozen.append(folder / file)
            else:
                (folder / file).write_bytes(content)
        run = "\\CRITERR.COM \\QELSET.COM \\R\\%s.CE %s" % (name, case.error) if case.error else "\\QELSET.COM"
        lines += ["cd \\" + name, "\\PEEK.COM kbd %02X" % KEYBOARD_START, "%s > \\R\\%s.OUT" % (run, name),
                  "call \\RC.BAT %s" % name, "\\PEEK.COM kbd > \\R\\%s.KBD" % name]
    disks = disk_cases() if shutil.which("mformat") else []
    for k, case in enumerate(disks):
        name, drive = "D%03d" % k, "DEFGHIJK"[k]
        make_disk(dos / (name + ".IMG"), example, case.files, args.scratch)
        lines += ["cd \\", "imgmount %s \\%s.IMG -t floppy > NUL" % (drive, name), drive + ":",
                  "C:\\QELSET.COM > C:\\R\\%s.OUT" % name, "C:", "call \\RC.BAT %s" % name]
    lines += ["cd \\", "\\PEEK.COM kbd 00"]
    frozen_ok = all(immutable(path, True) for path in frozen)

    try:
        ended = session(dos, lines, args.timeout)
    finally:
        for path in frozen:
            immutable(path, False)
    tally = Tally(skips=True)
    if not ended:
        # The cases up to the one that hung have their results.
        tally.failed += 1
    results = dos / "R"
    for k, case in enumerate(all_cases):
        name = "C%03d" % k
        folder = dos / name
        if any(isinstance(c, tuple) for c in case.files.values()) and not frozen_ok:
            tally.skip("%s (%s): chattr +i is refused here" % (name, case.what))
            continue
        problems = run_problems(results, name, case.output, 0, KEYBOARD_START)
        if case.error:
            report = (read_or_none(results / (name + ".CE")) or b"none").strip().decode()
            if report != case.report:
                problems.append("report %r, wanted %r" % (report, case.report))
        wanted_table = {"old": OLD_TABLE, None: None}.get(case.table)
        if case.table == "new":
            wanted_table = linux_table(args.linux, reference, case.settings)
        table_path = folder / "KOQEL.SYS"
        table = table_path.read_bytes() if table_path.is_file() else None
        if table != wanted_table:
            problems.append("KOQEL.SYS %r, wanted the %s table" % (table, case.table or "missing"))
        others = {}
        for path in folder.iterdir():
            if path.name not in ("QELSET.DAT", "KOQEL.SYS"):
                others[path.name] = FOLDER if path.is_dir() else path.read_bytes()
        wanted_left = {file: (content[0] if isinstance(content, tuple) else content)
                       for file, content in case.left.items()}
        if others != wanted_left:
            problems.append("left in the folder %r, wanted %r" % (others, wanted_left))
        tally.case("%s (%s: %s)" % (name, case.what, case.error), problems)
    if not disks:
        tally.skip("the attribute cases: no mtools (scripts/deps dos installs it)", len(disk_cases()))
    new_table = linux_table(args.linux, reference, example)
    for k, case in enumerate(disks):
        name = "D%03d" % k
        problems = []
        output = read_or_none(results / (name + ".OUT"))
        if output != case.output:
            problems.append("output %r, wanted %r" % (output, case.output))
        code = (read_or_none(results / (name + ".RC")) or b"none").strip().decode()
        if code != "0":
            problems.append("exit code %s, wanted 0" % code)
        found = read_disk(dos / (name + ".IMG"), args.scratch)
        table = {"old": OLD_TABLE, "new": new_table}[case.table]
        wanted = {file: (letters, table if file == "KOQEL.SYS" else None) for file, letters in case.attributes.items()}
        seen = {file: (letters, content if file == "KOQEL.SYS" else None) for file, (letters, content) in found.items()}
        if seen != wanted:
            problems.append("on the disk %r, wanted %r" % (seen, wanted))
        tally.case("%s (%s)" % (name, case.what), problems)
    return tally.end()


if __name__ == "__main__":
    sys.exit(main())
