"""The kinds of module and sound file, told apart by their content alone.

The eight kinds every run searches by default, and the kinds that only the kind switches beyond
them ask for (the slots from 18 on)."""

import re

# Extension the program saves each kind with, in report order.
KINDS = ("mod", "s3m", "stm", "mtm", "wav", "mid", "voc", "xm")

# Extension of each kind beyond the eight, in report order.
NEW_KINDS = ("it", "aiff", "aifc", "8svx", "au", "ogg", "opus", "oga", "spx", "ogv", "flac", "mp3",
             "wv")
ALL_KINDS = KINDS + NEW_KINDS

# The kind switch that asks for each kind beyond the eight.
NEW_SWITCHES = {
    "it": "IT",
    "aiff": "AIFF", "aifc": "AIFF", "8svx": "AIFF",
    "au": "AU",
    "ogg": "OGG", "opus": "OGG", "oga": "OGG", "spx": "OGG", "ogv": "OGG",
    "flac": "FLAC",
    "mp3": "MP3",
    "wv": "WV",
}

# The kind switches beyond the eight that the real-data check runs with, in report order.
NEW_SWITCH_NAMES = tuple(dict.fromkeys(NEW_SWITCHES.values()))


def switch_of(kind):
    """The switch that enables a kind's slots, without its slash."""
    if kind == "mid":
        return "MID"
    return NEW_SWITCHES.get(kind, kind.upper())


def kinds_of_switches(switches):
    """The kinds beyond the eight that the given switch names ask for."""
    return [kind for kind in NEW_KINDS if NEW_SWITCHES[kind] in switches]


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
    "Найден Impulse Tracker (IT)": "it",
    "Найден AIFF": "aiff",
    "Найден AIFF-C": "aifc",
    "Найден IFF 8SVX": "8svx",
    "Найден Sun/NeXT audio (AU)": "au",
    "Найден Ogg Vorbis": "ogg",
    "Найден Ogg Opus": "opus",
    "Найден Ogg FLAC": "oga",
    "Найден Ogg Speex": "spx",
    "Найден Ogg Theora": "ogv",
    "Найден Ogg": "ogg",
    "Найден WavPack": "wv",
    "Найден FLAC": "flac",
    "Найден MP3": "mp3",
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

# The slots beyond the seventeen: (slot number, signature, switch). Slots 24 to 29 are the
# frame sync with the first header byte of MPEG 1, 2 and 2.5 Layer III, with and without CRC.
NEW_SLOTS = (
    (18, b"IMPM", "IT"),
    (19, b"FORM", "AIFF"),
    (20, b".snd", "AU"),
    (21, b"OggS", "OGG"),
    (22, b"fLaC", "FLAC"),
    (23, b"ID3", "MP3"),
    (24, b"\xff\xfb", "MP3"),
    (25, b"\xff\xfa", "MP3"),
    (26, b"\xff\xf3", "MP3"),
    (27, b"\xff\xf2", "MP3"),
    (28, b"\xff\xe3", "MP3"),
    (29, b"\xff\xe2", "MP3"),
    (30, b"wvpk", "WV"),
    (31, b"M!K!", "MODX"),
    (32, b"FLT4", "MODX"),
    (33, b"FLT8", "MODX"),
    (34, b"CD81", "MODX"),
    (35, b"OKTA", "MODX"),
    (36, b"OCTA", "MODX"),
    (37, b"FEST", "MODX"),
    (38, b"M&K!", "MODX"),
    (39, b"TDZ1", "MODX"),
    (40, b"TDZ2", "MODX"),
    (41, b"TDZ3", "MODX"),
    (42, b"CD61", "MODX"),
)
_MP3_SYNCS = {signature: slot for slot, signature, switch in NEW_SLOTS if switch == "MP3" and slot >= 24}
_FORM_TYPES = {b"AIFF": "aiff", b"AIFC": "aifc", b"8SVX": "8svx"}
_OGG_CODECS = (
    (b"\x01vorbis", "ogg"),
    (b"OpusHead", "opus"),
    (b"\x7fFLAC", "oga"),
    (b"Speex   ", "spx"),
    (b"\x80theora", "ogv"),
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
    return _classify_new(data)


def _ogg_codec(data):
    """The kind of an Ogg stream from the first packet of its first page."""
    segments = data[26] if len(data) > 26 else 0
    packet = data[27 + segments : 27 + segments + 8]
    for magic, kind in _OGG_CODECS:
        if packet.startswith(magic):
            return kind
    return "ogg"


def _classify_new(data):
    """(kind, slot, signature offset) for the kinds beyond the eight, else None."""
    if data.startswith(b"IMPM"):
        return "it", 18, 0
    if data.startswith(b"FORM") and data[8:12] in _FORM_TYPES:
        return _FORM_TYPES[data[8:12]], 19, 0
    if data.startswith(b".snd"):
        return "au", 20, 0
    if data.startswith(b"OggS"):
        return _ogg_codec(data), 21, 0
    if data.startswith(b"fLaC"):
        return "flac", 22, 0
    if data.startswith(b"ID3"):
        return "mp3", 23, 0
    if data.startswith(b"wvpk"):
        return "wv", 30, 0
    if data[:2] in _MP3_SYNCS and len(data) > 2 and _mp3_rate_fields_valid(data[2]):
        return "mp3", _MP3_SYNCS[data[:2]], 0
    return None


def _mp3_rate_fields_valid(byte):
    """The third header byte names a bitrate (not free, not 15) and a sample rate that exist."""
    return byte >> 4 not in (0, 15) and (byte >> 2) & 3 != 3
