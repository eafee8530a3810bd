"""What a release's files must be for the platform that reads them: DOS names and DOS text.

Each check returns the list of problems it found, empty when there is none, so a test can say
every fault at once and the checks themselves can be tried on files known to be wrong.
"""
import re

# The characters DOS takes in a short name besides letters and digits, upper case only.
DOS_NAME = re.compile(r"[A-Z0-9!#$%&'()@^_`{}~-]{1,8}(\.[A-Z0-9!#$%&'()@^_`{}~-]{1,3})?")
DOS_TEXT_COLUMNS = 79


def dos_path_problems(path):
    """A path in an archive or on a FAT disk: each of its parts a valid upper-case 8.3 name."""
    parts = path.rstrip("/").split("/")
    return [f"{path}: '{part}' is no upper-case 8.3 name" for part in parts if not DOS_NAME.fullmatch(part)]


def dos_text_problems(name, data):
    """DOS text: CR LF lines of at most 79 columns, printable ASCII only (a subset of code page 437
    that every DOS shows the same), and a CR LF at the end of the last line."""
    problems = []
    if not data.endswith(b"\r\n"):
        problems.append(f"{name}: the last line has no CR LF")
    lines = data.split(b"\r\n")
    if lines[-1] == b"":
        lines.pop()
    for number, line in enumerate(lines, 1):
        if b"\r" in line or b"\n" in line:
            problems.append(f"{name}:{number}: a CR or LF alone")
        elif len(line) > DOS_TEXT_COLUMNS:
            problems.append(f"{name}:{number}: {len(line)} columns, more than {DOS_TEXT_COLUMNS}")
        bad = sorted({byte for byte in line if not 0x20 <= byte <= 0x7E and byte not in b"\r\n"})
        if bad:
            problems.append(f"{name}:{number}: bytes outside printable ASCII: {bytes(bad).hex(' ')}")
    return problems


# The fields a DOS software archive reads from an LSM, in the order they are written.
LSM_FIELDS = ["Title", "Version", "Entered-date", "Description", "Keywords", "Author", "Maintained-by",
              "Platforms", "Copying-policy"]


def lsm_fields(text):
    """The fields of an LSM entry (continuation lines joined), or None when it is not one."""
    lines = text.splitlines()
    if not lines or lines[0] != "Begin4" or lines[-1] != "End":
        return None
    fields, last = {}, None
    for line in lines[1:-1]:
        if line[:1].isspace() and last:
            fields[last] += " " + line.strip()
            continue
        key, colon, value = line.partition(":")
        if not colon:
            return None
        last = key
        fields[key] = value.strip()
    return fields


def lsm_problems(text, version):
    fields = lsm_fields(text)
    if fields is None:
        return ["the LSM is not one Begin4 ... End entry of Key: value lines"]
    problems = [f"the LSM has no {key}" for key in LSM_FIELDS if not fields.get(key)]
    if fields.get("Version") and fields["Version"] != version:
        problems.append(f"the LSM's version is {fields['Version']}, not {version}")
    if fields.get("Entered-date") and not re.fullmatch(r"\d{4}-\d{2}-\d{2}", fields["Entered-date"]):
        problems.append(f"the LSM's entered date {fields['Entered-date']} is not YYYY-MM-DD")
    return problems
