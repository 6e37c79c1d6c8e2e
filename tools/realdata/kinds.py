"""The eight kinds of module and sound file, told apart by their content alone."""

import re

# Extension the program saves each kind with, in report order.
KINDS = ("mod", "s3m", "stm", "mtm", "wav", "mid", "voc", "xm")

# The kind line the program prints for each find, and the kind it stands for.
KIND_LINES = {
    "Найден стандартный MOD": "mod",
    "Найден MOD": "mod",
    "Найден MOD от TWILIGHT ZONE": "mod",
    "Найден S3M": "s3m",
    "Найден STM": "stm",
    "Найден MTM": "mtm",
    "Найден Windows waveform digitized sound": "wav",
    "Найден MIDI": "mid",
    "Найден Creative Voice (VOC)": "voc",
    "Найден XM": "xm",
}

# The search slots in the order the program tries them: (slot number, signature, kind).
SLOTS = (
    (1, b"!Scream!", "stm"),
    (2, b"SCRM", "s3m"),
    (3, b"M.K.", "mod"),
    (4, b"CHN", "mod"),
    (5, b"10CH", "mod"),
    (6, b"TZ ", "mod"),
    (7, b"MTM", "mtm"),
    (8, b"11CH", "mod"),
    (9, b"12CH", "mod"),
    (10, b"13CH", "mod"),
    (11, b"14CH", "mod"),
    (12, b"15CH", "mod"),
    (13, b"16CH", "mod"),
    (14, b"RIFF", "wav"),
    (15, b"MThd", "mid"),
    (16, b"Creative Voice File", "voc"),
    (17, b"Extended Module: ", "xm"),
)

_MOD_TAG = re.compile(rb"M\.K\.|[1-9]CHN|1[0-6]CH|[1-9]TZ ")


def classify(data):
    """Returns (kind, slot, signature offset in the file) for a module or sound file, else None."""
    if data.startswith(b"RIFF"):
        return "wav", 14, 0
    if data.startswith(b"MThd"):
        return "mid", 15, 0
    if data.startswith(b"Creative Voice File"):
        return "voc", 16, 0
    if data.startswith(b"Extended Module: "):
        return "xm", 17, 0
    if data[44:48] == b"SCRM":
        return "s3m", 2, 44
    if data[20:28] == b"!Scream!":
        return "stm", 1, 20
    tag = data[1080:1084]
    if len(tag) == 4 and _MOD_TAG.fullmatch(tag):
        if tag == b"M.K.":
            return "mod", 3, 1080
        if tag.endswith(b"CHN"):
            return "mod", 4, 1081
        if tag.endswith(b"TZ "):
            return "mod", 6, 1081
        digit = tag[1] - ord("0")
        return "mod", 5 if digit == 0 else 7 + digit, 1080  # slots 5 and 8 to 13
    if data.startswith(b"MTM"):
        return "mtm", 7, 0
    return None
