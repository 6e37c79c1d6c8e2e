"""Why a measuring rule's size differs from a real file's length, told from the file's bytes."""

import string

_PRINTABLE = set(string.printable.encode()) - set(b"\x0b\x0c")


def describe_bytes(piece):
    """A short account of a run of bytes: zeros, one repeated value, text, or its first bytes."""
    count = len(piece)
    if count == 0:
        return "no bytes"
    if not any(piece):
        return f"{count} zero bytes"
    if piece.count(piece[0]) == count:
        return f"{count} bytes of {piece[0]:02X}h"
    if all(byte in _PRINTABLE for byte in piece[:64]):
        text = piece[:40].decode("ascii").replace("\n", "\\n").replace("\r", "\\r")
        return f"{count} bytes of text \"{text}{'...' if count > 40 else ''}\""
    head = " ".join(f"{byte:02X}" for byte in piece[:12])
    return f"{count} bytes beginning {head}{' ...' if count > 12 else ''}"


def _le16(data, at):
    return int.from_bytes(data[at : at + 2], "little")


def _s3m_instruments(data):
    """(number, header offset) of every instrument, from the instrument parapointers."""
    orders, count = _le16(data, 32), _le16(data, 34)
    return [(k + 1, 16 * _le16(data, 96 + orders + 2 * k)) for k in range(count)]


def _s3m_shorter(data, measured):
    farthest = None
    for number, at in _s3m_instruments(data):
        header = data[at : at + 80]
        if header[76:80] != b"SCRS":
            continue
        start = 16 * (header[13] << 16 | _le16(header, 14))
        length = int.from_bytes(header[16:20], "little")
        width = (2 if header[31] & 4 else 1) * (2 if header[31] & 2 else 1)
        end = start + length * width
        if farthest is None or end > farthest[0]:
            farthest = (end, number, start, length, header[31], width)
    if farthest and farthest[0] > measured:
        end, number, start, length, flags, width = farthest
        kinds = {2: "16-bit", 4: "16-bit stereo"}
        wide = kinds.get(width, "stereo") if width > 1 else ""
        return (
            f"instrument {number} is a {wide} sample (flags {flags:02X}h): {length} samples of "
            f"{width} bytes from offset {start} end at {end}; the rule counts its length in "
            f"bytes and ends at {measured}"
        )
    if farthest:
        padding = " (padding to a 16-byte paragraph)" if len(data) % 16 == 0 and (
            len(data) - measured < 16) else ""
        return f"{describe_bytes(data[measured:])} after the farthest sample's data{padding}"
    return None


def _mod_longer(data, measured):
    song_length = data[950]
    orders = data[952:1080]
    stored = max(orders[:song_length] or b"\x00") + 1
    counted = max(orders) + 1
    if counted > stored:
        return (
            f"the order table names pattern {counted - 1} after the song's {song_length} "
            f"positions; the file stores only {stored} patterns"
        )
    return None


def explain_size(kind, data, measured):
    """Why the rule measures `measured` bytes for a real file of len(data) bytes."""
    real = len(data)
    if kind == "s3m" and measured < real:
        reason = _s3m_shorter(data, measured)
        if reason:
            return reason
    if kind == "mod" and measured > real:
        reason = _mod_longer(data, measured)
        if reason:
            return reason
    if measured < real:
        tail = data[measured:]
        what = {
            "wav": "after the RIFF chunk",
            "mid": "after the last track chunk",
            "voc": "after the terminating block",
            "mod": "after the last sample's data",
            "s3m": "after the farthest sample's data",
            "xm": "after the last instrument's sample data",
        }.get(kind, "after the measured end")
        return f"{describe_bytes(tail)} {what}"
    return f"the header fields reach {measured - real} bytes beyond the file's end"
