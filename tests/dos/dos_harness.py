"""What the DOS tests' scripts share: their arguments, the scratch folder and the programs copied
into it, the batch files and the headless DOSBox session that runs them, the Linux build's table
to compare with, the program's messages, and the tally of cases that ends every script with
"N passed, N failed".
"""
import argparse
import os
import shutil
import subprocess
from pathlib import Path

HERE = Path(__file__).resolve().parent

BANNER = b"\r\n\r\nCOMPILING QELSET.DAT\r\n"
SUCCESS = BANNER + b"\r\nQEL table successfully updated.\r\n\r\n"
FAILURE = BANNER + b"\r\nError reading QELSET.DAT - QEL table unchanged.\r\n\r\n"
NOT_FOUND = BANNER + b"\r\nQELSET.DAT Not Found.\r\n\r\n"
NOT_ENOUGH_RAM = b"\r\nNot enough RAM\r\n"

# Exit codes in the buckets an IF ERRORLEVEL chain tells apart: each bound starts a bucket.
ERRORLEVEL_BOUNDS = [1, 2, 8, 9, 255]


def arguments(doc, linux=True, timeout=90):
    """The parser of the options every script takes; a script adds its own before parsing."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--programs", required=True, type=Path, help="the folder with the .COM files")
    if linux:
        parser.add_argument("--linux", required=True, type=Path)
    parser.add_argument("--example", required=True, type=Path)
    parser.add_argument("--scratch", required=True, type=Path)
    if timeout is not None:
        parser.add_argument("--timeout", type=int, default=timeout)
    return parser


def fresh_folder(folder):
    """Empties the folder, also of the immutable files a run killed on its way left behind."""
    if folder.exists():
        subprocess.run(["chattr", "-R", "-i", str(folder)], capture_output=True)
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    return folder


def dos_folder(args, programs, results=True):
    """A fresh scratch with the drive C: folder in it, the programs copied there and, if asked,
    the folder R for the results; gives the drive's folder."""
    fresh_folder(args.scratch)
    dos = args.scratch / "dos"
    dos.mkdir()
    if results:
        (dos / "R").mkdir()
    for program in programs:
        shutil.copy(args.programs / program, dos / program)
    return dos


def bucket(code):
    return max([0] + [b for b in ERRORLEVEL_BOUNDS if code >= b])


def rc_batch():
    # One write at the end: DOSBox empties a redirection target even when its IF is false.
    lines = ["set RC=0"] + ["if errorlevel %d set RC=%d" % (b, b) for b in ERRORLEVEL_BOUNDS]
    return lines + ["echo %RC%> \\R\\%1.RC"]


def crlf(lines):
    return "".join(line + "\r\n" for line in lines).encode()


def write_batch(path, lines):
    path.write_bytes(crlf(lines))


def session(dos, lines, seconds, cycles=None):
    """Runs the batch lines as RUN.BAT in one DOSBox session, with RC.BAT beside it to record a
    case's exit code; true when the session ended by itself, else says how it failed."""
    write_batch(dos / "RUN.BAT", ["@echo off"] + lines)
    write_batch(dos / "RC.BAT", rc_batch())
    environment = None if cycles is None else {**os.environ, "DOSBOX_CYCLES": str(cycles)}
    ran = subprocess.run([str(HERE / "dosbox-run"), str(dos), "RUN.BAT", str(seconds)], env=environment)
    if ran.returncode != 0:
        print("the DOSBox session failed with %d" % ran.returncode)
    return ran.returncode == 0


def run_linux(linux, folder):
    """The Linux build run in the folder, its output captured."""
    return subprocess.run([str(linux.resolve())], cwd=folder, capture_output=True, stdin=subprocess.DEVNULL,
                          timeout=10)


def linux_table(linux, folder, settings):
    """The table the Linux build writes from the settings, in a fresh folder; None if none."""
    fresh_folder(folder)
    (folder / "QELSET.DAT").write_bytes(settings)
    run_linux(linux, folder).check_returncode()
    table = folder / "KOQEL.SYS"
    return table.read_bytes() if table.exists() else None


def read_or_none(path):
    return path.read_bytes() if path.exists() else None


def run_problems(results, name, output, code, keyboard):
    """What is wrong with a run's standard output, exit code and keyboard status byte after it, as
    the batch left them in the results folder (NAME.OUT, NAME.RC from RC.BAT, NAME.KBD from PEEK)."""
    problems = []
    found = read_or_none(results / (name + ".OUT"))
    if found != output:
        problems.append("output %r, wanted %r" % (found, output))
    found_code = (read_or_none(results / (name + ".RC")) or b"none").strip().decode()
    if found_code != str(bucket(code)):
        problems.append("exit code %s, wanted %d" % (found_code, code))
    found_keyboard = (read_or_none(results / (name + ".KBD")) or b"none").strip().decode()
    if found_keyboard != "%02X" % keyboard:
        problems.append("keyboard byte after the run %s, wanted %02X" % (found_keyboard, keyboard))
    return problems


def immutable(path, on):
    return subprocess.run(["chattr", "+i" if on else "-i", str(path)], capture_output=True).returncode == 0


class Tally:
    """The cases passed and failed (and skipped, where a script counts them), each failure told
    with what was wrong."""

    def __init__(self, skips=False):
        self.passed = self.failed = self.skipped = 0
        self.skips = skips

    def case(self, title, problems):
        if problems:
            self.failed += 1
            print("FAIL %s:" % title)
            for line in problems:
                print("    " + line)
        else:
            self.passed += 1

    def skip(self, text, count=1):
        print("SKIP " + text)
        self.skipped += count

    def end(self):
        """Prints the counts; gives the exit code."""
        if self.skips:
            print("%d passed, %d failed, %d skipped" % (self.passed, self.failed, self.skipped))
        else:
            print("%d passed, %d failed" % (self.passed, self.failed))
        return 1 if self.failed else 0
