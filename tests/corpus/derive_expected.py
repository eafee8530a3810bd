#!/usr/bin/env python3
# Writes NAME.expected for every NAME.DAT here, from a model of the settings format and the table
# layout written apart from the program's own code, so the goldens do not come from the program.
import pathlib
import sys

FAILURE = "Error reading QELSET.DAT - QEL table unchanged."
SUCCESS = "QEL table successfully updated."
WINDOW = 255

# For entries 0..63: the index j into the second and third lists, and the first list's index.
ENTRY_J = [18, 18, 12, 12, 6, 6, 6, 6, 8, 8, 0, 0, 11, 11, 0, 20,
           12, 12, 12, 12, 14, 14, 14, 14, 5, 5, 9, 9, 3, 3, 3, 3,
           17, 17, 17, 19, 7, 7, 7, 7, 10, 10, 4, 4, 6, 6, 3, 3,
           13, 13, 13, 13, 15, 15, 15, 15, 1, 1, 2, 2, 16, 16, 16, 16]
ENTRY_M = [4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 0, 0, 3, 3, 0, 4,
           4, 4, 4, 4, 4, 4, 4, 4, 2, 2, 3, 3, 2, 2, 2, 2,
           4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 2, 2, 3, 3, 2, 2,
           4, 4, 4, 4, 4, 4, 4, 4, 1, 1, 1, 1, 4, 4, 4, 4]


def first_index_of(j):
    return 0 if j == 0 else 1 if j <= 2 else 2 if j <= 5 else 3 if j <= 11 else 4


assert all(ENTRY_M[i] == first_index_of(ENTRY_J[i]) for i in range(64))
assert sorted(set(ENTRY_J)) == list(range(21))


def lines_of(data):
    position = 0
    while True:
        block = data[position:position + WINDOW]
        end = next((i for i in range(len(block) - 1) if block[i:i + 2] == b"\r\n"), None)
        if end is None:
            return
        position += end + 2
        yield block[:end]


def number_of(token):
    radix, digits = (16, token[:-1]) if token.endswith(b"H") else (10, token)
    if not digits:
        return 0
    negative = digits[:1] == b"-"
    if digits[:1] in (b"-", b"+"):
        digits = digits[1:]
        if not digits:
            return None
    value, point = 0, False
    for c in digits:
        digit = c - 48 if 48 <= c <= 57 else c - 55 if c >= 65 else None
        if digit is not None and digit < radix:
            value = (value * radix + digit) % 2**32
        elif c == ord(".") and not point:
            point = True
        else:
            return None
    return (-value if negative else value) % 2**16


def outcome(data):
    numbers = (n for n in (number_of(line.lstrip(b" ").split(b" ")[0]) for line in lines_of(data))
               if n is not None)
    lists = []
    for count in (5, 21, 21):
        if next((n for n in numbers if n >= 0x8000), None) is None:
            return None
        values = [next(numbers, None) for _ in range(count)]
        if None in values:
            return None
        lists.append(values)
    first, second, third = lists
    table = bytearray()
    for i in range(64):
        j = ENTRY_J[i]
        table += bytes([second[j] & 0xFF, first[ENTRY_M[i]] & 0xFF, third[j] & 0xFF])
    return bytes(table + b"\x00\x30\x40")


def expected_text(data):
    table = outcome(data)
    if table is None:
        return FAILURE + "\n"
    rows = [" ".join(f"{b:02X}" for b in table[k:k + 15]) for k in range(0, len(table), 15)]
    return SUCCESS + "\n" + "\n".join(rows) + "\n"


def main():
    folder = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else __file__).resolve()
    folder = folder if folder.is_dir() else folder.parent
    for settings in sorted(folder.glob("*.DAT")):
        settings.with_suffix(".expected").write_text(expected_text(settings.read_bytes()))


if __name__ == "__main__":
    main()
