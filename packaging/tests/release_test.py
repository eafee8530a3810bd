#!/usr/bin/env python3
"""A release in dist/ as each platform's users receive it.

- SHA256SUMS holds the sum of every artifact, and nothing else is in dist/.
- The Debian package: lintian reports nothing beyond the overrides; the programs carry no
  .comment section; the copyright and changelog are where Debian wants them; qel --version says
  the project's version.
- QELSET.ZIP: unzip -t passes; every name is an upper-case 8.3 name; the texts are DOS text; the
  LSM has every field an archive reads.
- QELSET.IMG: a 1.44 MB FAT12 image with a volume label, holding the ZIP's files byte for byte;
  attached in DOSBox as A:, its QELSET.COM, run in a folder holding its example settings, writes
  the table the packaged Linux qelset writes from them.
- The Windows ZIP: unzip -t passes; qelset.exe and qel.exe are x86-64 Windows programs; README.TXT
  is DOS text.
- The version is the project's one version in every name and text.
Every problem is told; the exit code is 1 when there is any.
"""
import argparse
import gzip
import shutil
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from release_checks import dos_path_problems, dos_text_problems, lsm_problems  # noqa: E402

DOS_FILES = ["QELSET.COM", "QELSET.DAT", "QELSET.TXT", "APPINFO/QELSET.LSM"]
DOS_TEXTS = ["QELSET.TXT", "APPINFO/QELSET.LSM"]
WINDOWS_FILES = ["qelset.exe", "qel.exe", "README.TXT"]
SUCCESS = b"QEL table successfully updated."
problems = []


def run(*command, **options):
    return subprocess.run(command, capture_output=True, **options)


def zip_contents(path):
    """The files of an archive by name (folders left out), after unzip -t has tested it."""
    tested = run("unzip", "-t", "-q", str(path))
    if tested.returncode != 0:
        problems.append(f"unzip -t {path.name}: {tested.stdout.decode(errors='replace')}")
    with zipfile.ZipFile(path) as archive:
        return {info.filename: archive.read(info) for info in archive.infolist() if not info.is_dir()}


def check_sums(dist, artifacts):
    present = sorted(p.name for p in dist.iterdir())
    if present != sorted(artifacts + ["SHA256SUMS"]):
        problems.append(f"dist/ holds {present}")
    listed = [line.split()[-1] for line in (dist / "SHA256SUMS").read_text().splitlines()]
    if listed != artifacts:
        problems.append(f"SHA256SUMS lists {listed}")
    checked = run("sha256sum", "--check", "--strict", "SHA256SUMS", cwd=dist)
    if checked.returncode != 0:
        problems.append(f"sha256sum --check: {checked.stdout.decode()}{checked.stderr.decode()}")


def check_deb(deb, version, scratch):
    report = run("lintian", "--fail-on", "error,warning", str(deb))
    if report.returncode != 0 or report.stdout.strip():
        problems.append(f"lintian {deb.name} (exit {report.returncode}):\n{report.stdout.decode()}")
    control = run("dpkg-deb", "--field", str(deb), "Version").stdout.decode().strip()
    if control != version:
        problems.append(f"the package's version is {control}")
    # A line of the long description that starts with two blanks is shown verbatim, unwrapped.
    description = run("dpkg-deb", "--field", str(deb), "Description").stdout.decode().splitlines()[1:]
    for line in description:
        if line.startswith("  ") or len(line) > 80:
            problems.append(f"the description's line {line!r} is shown verbatim or is too long")
    root = scratch / "deb"
    subprocess.run(["dpkg-deb", "-x", str(deb), str(root)], check=True)
    for program in ["qelset", "qel"]:
        sections = run("readelf", "-S", "-W", str(root / "usr/bin" / program)).stdout.decode()
        if " .comment " in sections:
            problems.append(f"usr/bin/{program} has a .comment section")
    said = run(str(root / "usr/bin/qel"), "--version").stdout.decode()
    if said != f"qel {version}\n":
        problems.append(f"the packaged qel --version says {said!r}")
    docs = root / "usr/share/doc/qelset"
    copyright, changelog = docs / "copyright", docs / "changelog.gz"
    if not copyright.is_file() or not changelog.is_file():
        problems.append("the package has no usr/share/doc/qelset/copyright or changelog.gz")
    elif not copyright.read_text().startswith("Format: https://www.debian.org/doc/packaging-manuals"):
        problems.append("the copyright is not in the machine-readable format")
    elif not gzip.decompress(changelog.read_bytes()).startswith(f"qelset ({version}) ".encode()):
        problems.append(f"the changelog does not begin with version {version}")
    return root / "usr/bin/qelset"


def check_dos_zip(path, version, example):
    files = zip_contents(path)
    if sorted(files) != sorted(DOS_FILES):
        problems.append(f"{path.name} holds {sorted(files)}")
    with zipfile.ZipFile(path) as archive:
        for name in archive.namelist():
            problems.extend(dos_path_problems(name))
    for name in DOS_TEXTS:
        problems.extend(dos_text_problems(f"{path.name}:{name}", files.get(name, b"")))
    problems.extend(lsm_problems(files.get("APPINFO/QELSET.LSM", b"").decode("ascii", "replace"), version))
    if f"Version {version}\r\n".encode() not in files.get("QELSET.TXT", b""):
        problems.append(f"QELSET.TXT does not say Version {version}")
    if files.get("QELSET.DAT") != example.read_bytes():
        problems.append("the ZIP's QELSET.DAT is not the example")
    return files


def check_image(image, zip_files):
    data = image.read_bytes()
    if len(data) != 1474560 or data[54:62] != b"FAT12   ":
        problems.append(f"{image.name} is no 1.44 MB FAT12 image ({len(data)} bytes, {data[54:62]!r})")
    label = run("mlabel", "-i", str(image), "-s", "::").stdout.decode().strip()
    if label != "Volume label is QELSET":
        problems.append(f"{image.name}: {label!r}")
    files = {}
    for name in zip_files:
        copied = run("mcopy", "-i", str(image), "-n", f"::/{name}", "-")
        files[name] = copied.stdout if copied.returncode == 0 else None
        if files[name] != zip_files[name]:
            problems.append(f"{image.name}:{name} is not the ZIP's file")
    listing = run("mdir", "-i", str(image), "-/", "-b", "::/").stdout.decode().split()
    on_disk = sorted(entry.removeprefix("::/") for entry in listing if not entry.endswith("/"))
    if on_disk != sorted(zip_files):
        problems.append(f"{image.name} holds {on_disk}")


def check_floppy_in_dosbox(image, linux_qelset, dosbox_run, scratch):
    drive = scratch / "dosbox"
    drive.mkdir()
    floppy = scratch / "floppy.img"  # a copy: the run must not change the release
    shutil.copyfile(image, floppy)
    (drive / "RUN.BAT").write_bytes(
        b"\r\n".join([b"@echo off", f'imgmount a "{floppy}" -t floppy'.encode(), b"mkdir RUN",
                      b"copy A:\\QELSET.DAT RUN", b"cd RUN", b"A:\\QELSET.COM > OUTPUT.TXT", b"cd \\", b""]))
    ran = run("bash", str(dosbox_run), str(drive), "RUN.BAT", "60")
    if ran.returncode != 0:
        problems.append(f"DOSBox ended with {ran.returncode}: {ran.stderr.decode()}")
        return
    linux = scratch / "linux"
    linux.mkdir()
    shutil.copyfile(drive / "RUN" / "QELSET.DAT", linux / "QELSET.DAT")
    said = run(str(linux_qelset), cwd=linux).stdout
    dos_table, dos_said = drive / "RUN" / "KOQEL.SYS", (drive / "RUN" / "OUTPUT.TXT").read_bytes()
    if SUCCESS not in said or SUCCESS not in dos_said:
        problems.append(f"the runs said {said!r} on Linux and {dos_said!r} from the floppy")
    if not dos_table.exists() or dos_table.read_bytes() != (linux / "KOQEL.SYS").read_bytes():
        problems.append("A:\\QELSET.COM wrote another table than the packaged Linux qelset")
    elif len(dos_table.read_bytes()) != 195:
        problems.append(f"the table is {len(dos_table.read_bytes())} bytes")


def check_windows_zip(path, version):
    files = zip_contents(path)
    with zipfile.ZipFile(path) as archive:
        if archive.namelist() != WINDOWS_FILES:
            problems.append(f"{path.name} holds {archive.namelist()}")
    for program in WINDOWS_FILES[:2]:
        data = files.get(program, b"")
        header = int.from_bytes(data[0x3C:0x40], "little") if len(data) > 0x40 else 0
        if data[:2] != b"MZ" or data[header:header + 6] != b"PE\0\0\x64\x86":
            problems.append(f"{program} is no x86-64 Windows program")
    problems.extend(dos_text_problems(f"{path.name}:README.TXT", files.get("README.TXT", b"")))
    if f"Version {version}\r\n".encode() not in files.get("README.TXT", b""):
        problems.append(f"README.TXT does not say Version {version}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--dist", type=Path, required=True)
    parser.add_argument("--version", required=True, help="the project's version, from CMake")
    parser.add_argument("--example", type=Path, required=True, help="examples/QELSET.DAT")
    parser.add_argument("--dosbox-run", type=Path, required=True, help="tests/dos/dosbox-run")
    args = parser.parse_args()
    dist, version = args.dist.resolve(), args.version
    artifacts = [f"qelset_{version}_amd64.deb", "QELSET.ZIP", "QELSET.IMG", f"qelset-{version}-win64.zip"]
    missing = [name for name in artifacts if not (dist / name).is_file()]
    if missing:
        print(f"release_test: dist/ has no {', '.join(missing)}")
        return 1
    with tempfile.TemporaryDirectory() as scratch:
        scratch = Path(scratch)
        check_sums(dist, artifacts)
        linux_qelset = check_deb(dist / artifacts[0], version, scratch)
        zip_files = check_dos_zip(dist / "QELSET.ZIP", version, args.example)
        check_image(dist / "QELSET.IMG", zip_files)
        check_floppy_in_dosbox(dist / "QELSET.IMG", linux_qelset, args.dosbox_run.resolve(), scratch)
        check_windows_zip(dist / artifacts[3], version)
    for problem in problems:
        print(problem)
    print(f"release_test: {len(problems)} problems in {', '.join(artifacts)}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
