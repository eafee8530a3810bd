#!/usr/bin/env python3
"""The release checks on names and texts known to be right or wrong: a check that passes
everything would let a broken release through. Exit code 1 on any case that goes the wrong way."""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from release_checks import dos_path_problems, dos_text_problems, lsm_problems  # noqa: E402

GOOD_LSM = ("Begin4\nTitle: QELSET\nVersion: 2.3.4\nEntered-date: 2026-01-31\nDescription: one\n"
            "  and two\nKeywords: qel\nAuthor: a <a@b>\nMaintained-by: a <a@b>\nPlatforms: DOS\n"
            "Copying-policy: MIT\nEnd\n")

# (what, problems found, whether any is expected)
CASES = [
    ("8.3 names", dos_path_problems("APPINFO/QELSET.LSM") + dos_path_problems("QELSET.COM"), False),
    ("a name without extension", dos_path_problems("README"), False),
    ("lower case", dos_path_problems("qelset.com"), True),
    ("nine characters", dos_path_problems("QELSETDOS.COM"), True),
    ("a four-character extension", dos_path_problems("QELSET.HTML"), True),
    ("two dots", dos_path_problems("QEL.SET.TXT"), True),
    ("a blank", dos_path_problems("QEL SET.TXT"), True),
    ("a long folder name", dos_path_problems("APPLICATION/QELSET.LSM"), True),
    ("DOS text", dos_text_problems("T", b"one\r\n" + b"x" * 79 + b"\r\n\r\n"), False),
    ("an LF line end", dos_text_problems("T", b"one\r\ntwo\nthree\r\n"), True),
    ("a CR line end", dos_text_problems("T", b"one\rtwo\r\n"), True),
    ("no CR LF at the end", dos_text_problems("T", b"one\r\ntwo"), True),
    ("80 columns", dos_text_problems("T", b"x" * 80 + b"\r\n"), True),
    ("a tab", dos_text_problems("T", b"a\tb\r\n"), True),
    ("a byte beyond ASCII", dos_text_problems("T", "caf\u00e9\r\n".encode()), True),
    ("an LSM entry", lsm_problems(GOOD_LSM, "2.3.4"), False),
    ("an LSM of another version", lsm_problems(GOOD_LSM, "2.3.5"), True),
    ("an LSM without Begin4", lsm_problems(GOOD_LSM.replace("Begin4\n", ""), "2.3.4"), True),
    ("an LSM without a copying policy", lsm_problems(GOOD_LSM.replace("Copying-policy: MIT\n", ""), "2.3.4"), True),
    ("an LSM with a date of another form", lsm_problems(GOOD_LSM.replace("2026-01-31", "31 Jan 2026"), "2.3.4"),
     True),
]

wrong = 0
for what, problems, expected in CASES:
    if bool(problems) != expected:
        wrong += 1
        print(f"{what}: {'no problem found' if expected else problems}")
print(f"{len(CASES) - wrong} of {len(CASES)} cases as expected")
sys.exit(1 if wrong else 0)
