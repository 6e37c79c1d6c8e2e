"""An independent model of what the program finds in a file, written from its measuring rules.

scan(data, slots) walks a whole container the way the program does: chunks of 32,768 bytes
with 32 bytes of look-ahead, the hit at the lowest position of any enabled slot in the chunk
handled first, and a new pass begun at the cursor the recogniser leaves. A header read that
falls short drops the hit with the recogniser's rejection step; the scan goes on. Each
recogniser measures its find from the header fields alone. The harness compares the program's
report with this model hit by hit, so a recogniser that measures differently from its rule is
caught even when the saved file happens to play.

The slots beyond the seventeen (the kinds that "/ALL" and their own switches add) are modelled
only as far as they move the scan: each of their hits, found or dropped, moves the cursor on by
its signature's length, so the hits of the seventeen slots that follow are still exactly those
of the program. What those kinds find is judged by comparing the saved copies with the embedded
originals, not by this model.
"""

from dataclasses import dataclass

CHUNK = 32768
LOOK_AHEAD = 32


class ShortRead(Exception):
    """A header read reached outside the file."""


class Rejected(Exception):
    """The header does not hold up; the message says which test failed."""


@dataclass
class Find:
    kind: str
    start: int
    size: int  # None for an XM find whose report stopped after its title line


@dataclass
class Hit:
    pass_start: int
    slot: int
    position: int
    outcome: str  # "find", "reject", "short read" or "copy runs out"
    find: Find = None
    reason: str = ""


def _wrap32(value):
    value &= 0xFFFFFFFF
    return value - (1 << 32) if value & 0x80000000 else value


class _Source:
    def __init__(self, data):
        self.data = data
        self.size = len(data)

    def read(self, position, count):
        if position < 0 or position + count > self.size:
            raise ShortRead(f"{count} bytes at {position}, the file has {self.size}")
        return self.data[position : position + count]

    def le16(self, position):
        return int.from_bytes(self.read(position, 2), "little")

    def le32s(self, position):
        return int.from_bytes(self.read(position, 4), "little", signed=True)

    def be16(self, position):
        return int.from_bytes(self.read(position, 2), "big")

    def be32(self, position):
        return int.from_bytes(self.read(position, 4), "big")


def _fits(src, start, size):
    if start + size > src.size:
        raise Rejected(f"measured {size} bytes from {start}: ends past the file ({src.size})")


# Each measure_* takes the source and the cursor (the signature's first byte) and returns
# (kind, start, size) of the find, or raises Rejected or ShortRead.


def _mod(src, cursor, tag_offset, channel_at):
    if cursor < tag_offset:
        raise Rejected(f"tag at {cursor}, too near the start")
    start = cursor - tag_offset
    if channel_at is None:
        channels = 4
    elif channel_at == 1:  # "1x" + "CH": the second tag character
        channels = 10 + src.read(cursor + 1, 1)[0] - ord("0")
    else:
        digit = src.read(cursor - 1, 1)[0]
        if not ord("1") <= digit <= ord("9"):
            raise Rejected(f"channel character {digit:02X}h")
        channels = digit - ord("0")
    src.read(start, 20)
    highest = max(src.read(start + 952, 128))
    samples = sum(2 * src.be16(start + 42 + 30 * k) for k in range(31))
    size = 1084 + (highest + 1) * 256 * channels + samples
    _fits(src, start, size)
    return "mod", start, size


def measure_mod_mk(src, cursor):
    return _mod(src, cursor, 1080, None)


def measure_mod_chn(src, cursor):
    return _mod(src, cursor, 1081, -1)


def measure_mod_1xch(src, cursor):
    return _mod(src, cursor, 1080, 1)


def measure_s3m(src, cursor):
    """The farthest end of sampled instrument data; headers found through their parapointers,
    a 16-bit sample taking two bytes per sample and a stereo one twice that."""
    if cursor < 44:
        raise Rejected(f"tag at {cursor}, too near the start")
    start = cursor - 44
    src.read(start, 28)
    orders, instruments = src.le16(start + 32), src.le16(start + 34)
    src.le16(start + 36)
    size = 0
    if 1 <= instruments < 0x8000:
        pointers = src.read(start + 96 + orders, 2 * instruments)
        for i in range(instruments):
            paragraph = int.from_bytes(pointers[2 * i : 2 * i + 2], "little")
            header = src.read(start + 16 * paragraph, 80)
            if header[76:80] != b"SCRS":
                continue
            width = (2 if header[31] & 4 else 1) * (2 if header[31] & 2 else 1)
            end = 16 * int.from_bytes(header[14:16], "little")
            end += int.from_bytes(header[16:18], "little") * width
            size = max(size, end)
    if size == 0:
        raise Rejected("no sampled instrument")
    _fits(src, start, size)
    return "s3m", start, size


def measure_stm(src, cursor):
    marker = src.read(cursor + 8, 1)[0]
    if marker != 0x1A:
        raise Rejected(f"marker byte {marker:02X}h")
    if cursor < 20:
        raise Rejected(f"tag at {cursor}, too near the start")
    start = cursor - 20
    src.read(start, 20)
    largest, length = 0, 0
    for i in range(31):
        sample_length = src.le16(start + 64 + 32 * i)
        if sample_length == 0:
            continue
        paragraph = src.le16(start + 62 + 32 * i)
        if paragraph > largest:
            largest, length = paragraph, sample_length
    size = largest * 16 + length
    if size == 0:
        raise Rejected("no sample")
    _fits(src, start, size)
    return "stm", start, size


def measure_mtm(src, cursor):
    header = src.read(cursor + 4, 27)
    tracks = int.from_bytes(header[20:22], "little")
    last_pattern = header[22]
    comment = int.from_bytes(header[24:26], "little")
    samples = header[26]
    total = 0
    for k in range(samples):
        total = _wrap32(total + src.le32s(cursor + 88 + 37 * k))
    fixed = 194 + 37 * samples + 192 * tracks + 64 * (last_pattern + 1) + comment
    size = _wrap32(fixed + total)
    if size <= 0:
        raise Rejected(f"size {size}")
    _fits(src, cursor, size)
    return "mtm", cursor, size


WAV_CHUNKS_BEFORE_DATA = 64


def _wave_data_end(src, cursor, riff_end):
    """Where the "data" chunk of a wave ends, when its header and the chunks before it (at most
    WAV_CHUNKS_BEFORE_DATA) lie inside the RIFF length; None otherwise."""
    at = 12
    for _ in range(WAV_CHUNKS_BEFORE_DATA):
        if at + 8 > riff_end:
            return None
        length = int.from_bytes(src.read(cursor + at + 4, 4), "little")
        if src.read(cursor + at, 4) == b"data":
            return at + 8 + length
        at += 8 + length + (length & 1)
    return None


def measure_wav(src, cursor):
    """The RIFF length + 8; but a "WAVE" form whose data chunk begins inside the RIFF length and
    ends beyond it, within the file, ends with its data chunk (writers that never updated the
    RIFF length after the sound)."""
    size = int.from_bytes(src.read(cursor + 4, 4), "little") + 8
    _fits(src, cursor, size)
    if size >= 12 and src.read(cursor + 8, 4) == b"WAVE":
        data_end = _wave_data_end(src, cursor, size)
        if data_end is not None and size < data_end <= src.size - cursor:
            return "wav", cursor, data_end
    return "wav", cursor, size


def measure_midi(src, cursor):
    offset = src.read(cursor + 7, 1)[0] + 8
    chunk_id = src.read(cursor + offset, 4)
    while chunk_id == b"MTrk":
        offset += 8 + src.be32(cursor + offset + 4)
        if cursor + offset >= src.size:
            break
        chunk_id = src.read(cursor + offset, 4)
    _fits(src, cursor, offset)
    return "mid", cursor, offset


def measure_voc(src, cursor):
    """Blocks of types 1 to 9 carry a length and are walked over; any other type ends the
    chain, and so does a type byte that is the last byte of the file."""
    offset = src.le16(cursor + 20)
    while True:
        block_type = src.read(cursor + offset, 1)[0]
        offset += 1
        if block_type == 0 or block_type >= 10 or cursor + offset == src.size:
            break
        offset += 3 + int.from_bytes(src.read(cursor + offset, 3), "little")
    return "voc", cursor, offset


def measure_xm(src, cursor):
    src.read(cursor + 17, 20)
    offset = _wrap32(60 + src.le32s(cursor + 60))
    patterns, instruments = src.le16(cursor + 70), src.le16(cursor + 72)
    for _ in range(patterns):
        header_length = src.le32s(cursor + offset)
        packed = src.le16(cursor + offset + 7)
        offset = _wrap32(offset + header_length + packed)
    for _ in range(instruments):
        header_size = src.le32s(cursor + offset)
        samples = src.le16(cursor + offset + 27)
        offset = _wrap32(offset + header_size)
        sample_header = cursor + offset
        for _ in range(samples):
            offset = _wrap32(offset + 40 + src.le32s(sample_header))
            sample_header += 40
    if offset < 0:
        raise Rejected(f"negative size {offset}")
    return "xm", cursor, offset


# slot: (measure, step after a find or a dropped hit)
RECOGNISERS = {
    1: (measure_stm, 4),
    2: (measure_s3m, 4),
    3: (measure_mod_mk, 4),
    4: (measure_mod_chn, 4),
    5: (measure_mod_1xch, 4),
    6: (measure_mod_chn, 4),  # a digit and "TZ ": measured as a digit and "CHN"
    7: (measure_mtm, 3),
    8: (measure_mod_1xch, 4),
    9: (measure_mod_1xch, 4),
    10: (measure_mod_1xch, 4),
    11: (measure_mod_1xch, 4),
    12: (measure_mod_1xch, 4),
    13: (measure_mod_1xch, 4),
    14: (measure_wav, 4),
    15: (measure_midi, 4),
    16: (measure_voc, 16),
    17: (measure_xm, 17),
}
XM_SLOT = 17
STM_SLOT = 1


def _drop_step(slot, drop):
    """The step after a dropped hit: a short read of an STM hit and its marker test step 1."""
    if slot == STM_SLOT and (isinstance(drop, ShortRead) or str(drop).startswith("marker")):
        return 1
    return RECOGNISERS[slot][1]


def slots_for(kinds):
    """The (slot, signature) pairs searched when only `kinds` are switched on, in slot order."""
    from kinds import SLOTS

    return [(slot, signature) for slot, signature, kind in SLOTS if kind in kinds]


def other_slots(switches):
    """The (slot, signature) pairs beyond the seventeen that the given switch names enable."""
    from kinds import NEW_SLOTS

    return [(slot, signature) for slot, signature, switch in NEW_SLOTS if switch in switches]


def _first_hit(data, cursor, slots):
    """The slot and absolute position of the hit the next pass handles, or None at the end."""
    left = len(data) - cursor
    base = cursor
    while left:
        if left > CHUNK:
            length = CHUNK
            left -= CHUNK
            read = length + min(LOOK_AHEAD, left)
        else:
            length, left = left, 0
            read = length
        best = None
        for slot, signature in slots:
            # A hit starts inside the chunk and ends within the bytes read.
            limit = min(base + read, base + length - 1 + len(signature))
            position = data.find(signature, base, limit)
            if position != -1 and (best is None or position < best[1]):
                best = (slot, position)
        if best:
            return best
        base += length
    return None


class _HitFinder:
    """_first_hit with each slot's next occurrence kept until the cursor passes it.

    Every signature is shorter than the look-ahead, so a hit that starts inside a chunk always
    ends within the bytes read: the first hit is simply each signature's next occurrence at or
    after the cursor, the lowest position first and the lower slot at a tie. Keeping those
    occurrences makes a scan with many hits (the frame syncs of MP3 data) linear."""

    def __init__(self, data, slots):
        self.data = data
        self.slots = list(slots)
        self.next = [-1] * len(self.slots)  # -1: not searched yet or behind the cursor

    def first(self, cursor):
        best = None
        for index, (slot, signature) in enumerate(self.slots):
            position = self.next[index]
            if position is not None and position < cursor:
                found = self.data.find(signature, cursor)
                position = self.next[index] = None if found == -1 else found
            if position is not None and (best is None or position < best[1]):
                best = (slot, position)
        return best


def scan(data, slots, others=()):
    """Every hit the program handles when it scans the whole file and saves every find.

    `others` are slots beyond the seventeen that are enabled as well: their hits only move the
    cursor (by their signature's length) and are recorded with the outcome "other kind".
    A find whose copy runs past the end of the file (only an XM can be measured so) ends the
    scan, as the failed copy read does."""
    src = _Source(data)
    hits = []
    cursor = 0
    steps = {slot: len(signature) for slot, signature in others}
    finder = _HitFinder(data, sorted([*slots, *others]))
    while True:
        found = finder.first(cursor)
        if found is None:
            return hits
        slot, position = found
        if slot in steps:
            hits.append(Hit(cursor, slot, position, "other kind"))
            cursor = min(position + steps[slot], src.size)
            continue
        measure, step = RECOGNISERS[slot]
        try:
            kind, start, size = measure(src, position)
        except (ShortRead, Rejected) as drop:
            outcome = "short read" if isinstance(drop, ShortRead) else "reject"
            # XM prints its kind line before its first read: a dropped XM hit is still seen.
            partial = Find("xm", position, None) if slot == XM_SLOT else None
            hits.append(Hit(cursor, slot, position, outcome, partial, str(drop)))
            cursor = min(position + _drop_step(slot, drop), src.size)
            continue
        find = Find(kind, start, size)
        if start + size > src.size:
            hits.append(Hit(cursor, slot, position, "copy runs out", find))
            return hits
        hits.append(Hit(cursor, slot, position, "find", find))
        cursor = min(position + step, src.size)


def reported(hits):
    """The finds in the order the program reports them, partial XM reports included."""
    return [hit.find for hit in hits if hit.find is not None]
