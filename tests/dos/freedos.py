#!/usr/bin/env python3
"""Ctrl-Break and Ctrl-C pressed during QELSET.COM runs on a real DOS kernel: FreeDOS in QEMU.

DOSBox's DOS never looks at the BIOS's break flag; FreeDOS does, so this boots the FreeDOS
floppy (a copy, written with mtools) headless in QEMU, with the console copied to a serial port
by the BIOS. AUTOEXEC.BAT runs QELSET.COM case by case, from the batch itself (its errorlevel is
shown) and under LAUNCH.COM (which shows how DOS saw the program end, function 4Dh); the
settings file is long enough that the run is still reading it when the key comes, pressed
through QEMU's monitor once the banner is out. Each run must end as a normal exit with code 0,
the batch going on without asking "Terminate batch file?", the table as it was. Ends with
"N passed, N failed"; exit code 77 (skipped) where the floppy, QEMU or mtools are missing.
"""
import re
import shutil
import socket
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from dos_harness import Tally, arguments, crlf, fresh_folder  # noqa: E402

SKIPPED = 77
BANNER = b"COMPILING QELSET.DAT"
OLD_TABLE = bytes(range(30, 225))
# A tiny program of the tests' own: writes 0 to QEMU's isa-debug-exit port, which powers off.
POWER_OFF = bytes([0xBA, 0xF4, 0x00, 0xB0, 0x00, 0xEE, 0xCD, 0x20])
# The port SeaBIOS copies the console to, as its file etc/sercon-port gives it (16 bits).
SERIAL_PORT = (0x3F8).to_bytes(2, "little")


class Case:
    def __init__(self, what, command, key, delay):
        self.what = what
        self.command = command  # "batch": QELSET.COM run by the batch; "launch": under LAUNCH.COM
        self.key = key  # as QEMU's sendkey names it
        self.delay = delay  # seconds after the banner


CASES = [
    Case("Ctrl-Break at the banner, run by the batch", "batch", "ctrl-pause", 0.0),
    Case("Ctrl-Break while reading, run by the batch", "batch", "ctrl-pause", 0.1),
    Case("Ctrl-Break at the banner, under a parent", "launch", "ctrl-pause", 0.0),
    Case("Ctrl-Break while reading, under a parent", "launch", "ctrl-pause", 0.1),
    Case("Ctrl-C while reading, under a parent", "launch", "ctrl-c", 0.1),
]


def autoexec():
    lines = ["@ECHO OFF"]
    for k, case in enumerate(CASES):
        lines.append("ECHO RUN %d" % k)
        lines.append("A:\\QELSET.COM" if case.command == "batch" else "A:\\LAUNCH.COM 0 A:\\QELSET.COM")
        lines.append("ECHO AFTER %d" % k)
        lines += ["IF ERRORLEVEL %d ECHO LEVEL %d" % (level, level) for level in (1, 2, 3, 8)]
    lines.append("A:\\OFF.COM")
    return crlf(lines)


def long_settings(example):
    # Comment lines before the example's: about 1.25 MB, most of the floppy, that the run reads
    # before its first value (some 0.4 s per MB here).
    line = b"a comment line, long enough that reading the file takes the run a while\r\n"
    return line * (1250000 // len(line)) + example


def make_floppy(args, image):
    shutil.copy(args.image, image)
    files = args.scratch / "files"
    files.mkdir()
    contents = {
        "CONFIG.SYS": crlf(["FILES=20", "SHELL=A:\\COMMAND.COM /E:512 /P"]),
        "AUTOEXEC.BAT": autoexec(),
        "OFF.COM": POWER_OFF,
        "QELSET.DAT": long_settings(args.example.read_bytes()),
        "KOQEL.SYS": OLD_TABLE,
    }
    for name, data in contents.items():
        (files / name).write_bytes(data)
    for program in ("QELSET.COM", "LAUNCH.COM"):
        shutil.copy(args.programs / program, files / program)
    names = [str(path) for path in sorted(files.iterdir())]
    subprocess.run(["mcopy", "-o", "-i", str(image)] + names + ["::"], check=True)


class Machine:
    """QEMU with the floppy, its serial output in a file and its monitor on a socket."""

    def __init__(self, scratch, image):
        self.serial = scratch / "serial.txt"
        self.serial.write_bytes(b"")
        (scratch / "sercon").write_bytes(SERIAL_PORT)
        monitor = scratch / "monitor"
        self.process = subprocess.Popen(
            ["qemu-system-i386", "-display", "none", "-nic", "none", "-m", "16", "-no-reboot",
             "-drive", "file=%s,format=raw,if=floppy" % image, "-boot", "a",
             "-serial", "file:%s" % self.serial, "-fw_cfg", "name=etc/sercon-port,file=%s" % (scratch / "sercon"),
             "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04",
             "-monitor", "unix:%s,server=on,wait=off" % monitor],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.monitor = socket.socket(socket.AF_UNIX)
        for _ in range(100):
            try:
                self.monitor.connect(str(monitor))
                break
            except OSError:
                time.sleep(0.05)

    def output(self):
        return self.serial.read_bytes()

    def wait_for(self, text, start, seconds):
        """The offset of text in the serial output from start on, or None after the seconds."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            found = self.output().find(text, start)
            if found >= 0:
                return found
            if self.process.poll() is not None:
                return None
            time.sleep(0.005)
        return None

    def key(self, name):
        self.monitor.sendall(("sendkey %s\n" % name).encode())

    def stop(self, seconds):
        try:
            self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.monitor.close()


def check_run(text, case):
    """What is wrong with one case's part of the console."""
    problems = []
    if b"successfully updated" in text or b"Error reading" in text:
        problems.append("the run ended by itself before the key came: no break tested")
    levels = re.findall(rb"LEVEL (\d+)", text)
    if levels:
        problems.append("errorlevel %s from the shell, wanted 0" % max(int(level) for level in levels))
    if case.command == "launch":
        ended = re.search(rb"ENDED ([0-9A-F]{4})", text)
        if not ended:
            problems.append("LAUNCH.COM did not say how the run ended")
        elif ended.group(1) != b"0000":
            problems.append("DOS saw the run end as %s (function 4Dh), wanted 0000, a normal end with code 0"
                            % ended.group(1).decode())
    return problems


def main():
    parser = arguments(__doc__, linux=False, timeout=None)
    parser.add_argument("--image", required=True, type=Path, help="the FreeDOS boot floppy")
    args = parser.parse_args()
    if not args.image.exists():
        print("SKIP: no FreeDOS boot floppy at %s" % args.image)
        return SKIPPED
    for tool in ("qemu-system-i386", "mcopy"):
        if not shutil.which(tool):
            print("SKIP: no %s (scripts/deps dos installs it)" % tool)
            return SKIPPED

    fresh_folder(args.scratch)
    image = args.scratch / "FLOPPY.IMG"
    make_floppy(args, image)

    machine = Machine(args.scratch, image)
    at = 0
    stalled = {}
    for k, case in enumerate(CASES):
        run = machine.wait_for(b"RUN %d" % k, at, 30)
        banner = None if run is None else machine.wait_for(BANNER, run, 10)
        if banner is None:
            break
        time.sleep(case.delay)
        machine.key(case.key)
        after = machine.wait_for(b"AFTER %d" % k, banner, 4)
        if after is None:
            # The shell asks whether to end the batch (its prompt does not reach the serial
            # copy): answered No, so that the cases after this one still run.
            stalled[k] = True
            machine.key("n")
            machine.key("ret")
            after = machine.wait_for(b"AFTER %d" % k, banner, 4)
        at = banner if after is None else after
    machine.stop(20)
    console = machine.output()
    (args.scratch / "console.txt").write_bytes(console)

    tally = Tally()
    for k, case in enumerate(CASES):
        start = console.find(b"RUN %d" % k)
        end = console.find(b"RUN %d" % (k + 1))
        if start < 0:
            problems = ["never started (the console: %s)" % (args.scratch / "console.txt")]
        else:
            problems = check_run(console[start:end if end >= 0 else len(console)], case)
            if stalled.get(k):
                problems.append("the shell stopped the batch after the run (Terminate batch file?)")
        tally.case(case.what, problems)
    table = subprocess.run(["mtype", "-i", str(image), "::KOQEL.SYS"], capture_output=True).stdout
    if table != OLD_TABLE:
        # Checked once for all the runs, a failure only: the cases above are the count.
        tally.case("KOQEL.SYS after runs that breaks ended while reading", ["not the old table"])
    shutil.rmtree(args.scratch / "files", ignore_errors=True)
    return tally.end()


if __name__ == "__main__":
    sys.exit(main())
