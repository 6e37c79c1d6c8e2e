"""The header field values of the collected real files, as ranges per kind and field.

usage: stats.py [--cache DIR] [--out FILE]

For choosing header checks that no real file fails: per kind, every field a validator would
look at, with the smallest and largest value seen, the distinct values when there are few, and
the files that hold an extreme. Counts that bound a walk (instruments, samples, tracks, blocks)
are there too, for the caps on hostile input. Reads files.tsv and files/ of the cache that
fetch.sh filled; writes markdown.
"""

import argparse
import os
import struct
import sys
from collections import defaultdict

sys.dont_write_bytecode = True

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))


def le16(data, at):
    return int.from_bytes(data[at : at + 2], "little")


def le32(data, at):
    return int.from_bytes(data[at : at + 4], "little")


def be16(data, at):
    return int.from_bytes(data[at : at + 2], "big")


def be32(data, at):
    return int.from_bytes(data[at : at + 4], "big")


class Fields:
    """Values seen per field, each with the file it came from."""

    def __init__(self):
        self.values = defaultdict(list)

    def add(self, field, value, name):
        self.values[field].append((value, name))

    def lines(self):
        rows = ["| field | files or records | min | max | values seen |", "|---|---|---|---|---|"]
        for field, seen in self.values.items():
            values = [value for value, _ in seen]
            distinct = sorted(set(values), key=repr)
            shown = ", ".join(_show(v) for v in distinct) if len(distinct) <= 10 else (
                f"{len(distinct)} distinct")
            numeric = all(isinstance(v, int) for v in values)
            low = _show(min(values)) if numeric else ""
            high = _show(max(values)) if numeric else ""
            if numeric and len(distinct) > 1:
                low += f" ({os.path.basename(min(seen)[1])})"
                high += f" ({os.path.basename(max(seen)[1])})"
            rows.append(f"| {field} | {len(values)} | {low} | {high} | {shown} |")
        return rows


def _show(value):
    if isinstance(value, bytes):
        return value.decode("latin-1").encode("unicode_escape").decode()
    if isinstance(value, int) and value > 255:
        return f"{value} ({value:X}h)"
    return str(value)


def odd_text_bytes(piece):
    """How many bytes of a text field are neither printable ASCII nor 0."""
    return sum(1 for b in piece if b and not 32 <= b < 127)


def mod(data, name, f):
    for k in range(31):
        at = 20 + 30 * k
        f.add("sample name bytes outside 20h-7Eh and 0", odd_text_bytes(data[at : at + 22]), name)
        length = be16(data, at + 22)
        if length == 0:
            continue
        f.add("sample length (words)", length, name)
        f.add("sample finetune byte", data[at + 24], name)
        f.add("sample volume", data[at + 25], name)
        start, loop = be16(data, at + 26), be16(data, at + 28)
        f.add("loop start + loop length - length (words; > 0 is past the end)",
              start + loop - length, name)
        f.add("loop length (words)", loop, name)
    f.add("song length (orders)", data[950], name)
    f.add("restart byte", data[951], name)
    orders = data[952:1080]
    f.add("highest pattern in all 128 orders", max(orders), name)
    f.add("highest pattern in the song's orders", max(orders[: data[950]] or b"\0"), name)
    f.add("tag", data[1080:1084], name)
    f.add("title bytes outside 20h-7Eh and 0", odd_text_bytes(data[:20]), name)


def s3m(data, name, f):
    f.add("title bytes outside 20h-7Eh and 0", odd_text_bytes(data[:28]), name)
    f.add("byte 28 (1Ah)", data[28], name)
    f.add("type byte 29", data[29], name)
    orders, instruments, patterns = le16(data, 32), le16(data, 34), le16(data, 36)
    f.add("ordnum", orders, name)
    f.add("insnum", instruments, name)
    f.add("patnum", patterns, name)
    f.add("flags", le16(data, 38), name)
    f.add("cwt/v (tracker version)", le16(data, 40), name)
    f.add("ffi (sample format 1 signed, 2 unsigned)", le16(data, 42), name)
    f.add("global volume", data[48], name)
    f.add("initial speed", data[49], name)
    f.add("initial tempo", data[50], name)
    f.add("master volume", data[51], name)
    f.add("default pan byte 53", data[53], name)
    order_list = data[96 : 96 + orders]
    f.add("order values other than 254, 255 that are >= patnum",
          sum(1 for o in order_list if o < 254 and o >= patterns), name)
    f.add("channels enabled (setting < 16)", sum(1 for c in data[64:96] if c < 16), name)
    for k in range(instruments):
        at = 16 * le16(data, 96 + orders + 2 * k)
        header = data[at : at + 80]
        f.add("instrument type", header[0] if header else -1, name)
        if header[76:80] != b"SCRS":
            f.add("instrument header without SCRS (type)", header[0] if header else -1, name)
            continue
        f.add("sample memseg high byte", header[13], name)
        f.add("sample length", le32(header, 16), name)
        f.add("sample loop end - length (> 0 is past the end)",
              le32(header, 24) - le32(header, 16), name)
        f.add("sample volume", header[28], name)
        f.add("sample pack byte", header[30], name)
        f.add("sample flags", header[31], name)
        f.add("sample c2spd", le32(header, 32), name)


def xm(data, name, f):
    f.add("title bytes outside 20h-7Eh and 0", odd_text_bytes(data[17:37]), name)
    f.add("tracker name", data[38:58].rstrip(b" \0"), name)
    f.add("byte 37 (1Ah)", data[37], name)
    f.add("version", le16(data, 58), name)
    header_size = le32(data, 60)
    f.add("header size", header_size, name)
    f.add("song length", le16(data, 64), name)
    f.add("restart position", le16(data, 66), name)
    f.add("channels", le16(data, 68), name)
    patterns, instruments = le16(data, 70), le16(data, 72)
    f.add("patterns", patterns, name)
    f.add("instruments", instruments, name)
    f.add("flags", le16(data, 74), name)
    f.add("tempo", le16(data, 76), name)
    f.add("bpm", le16(data, 78), name)
    f.add("highest order value - patterns (>= 0 names a missing pattern)",
          max(data[80 : 80 + le16(data, 64)] or b"\0") - patterns, name)
    at = 60 + header_size
    for _ in range(patterns):
        f.add("pattern header length", le32(data, at), name)
        f.add("pattern packing type", data[at + 4], name)
        f.add("pattern rows", le16(data, at + 5), name)
        at += le32(data, at) + le16(data, at + 7)
    samples_total = 0
    for _ in range(instruments):
        size, count = le32(data, at), le16(data, at + 27)
        f.add("instrument header size", size, name)
        f.add("instrument type byte", data[at + 26], name)
        f.add("samples per instrument", count, name)
        sample_header_size = le32(data, at + 29) if count else None
        if count:
            f.add("sample header size", sample_header_size, name)
        headers = at + size
        at = headers + 40 * count
        for k in range(count):
            h = headers + 40 * k
            length = le32(data, h)
            f.add("sample length", length, name)
            f.add("sample loop start + loop length - length (> 0 is past the end)",
                  le32(data, h + 4) + le32(data, h + 8) - length, name)
            f.add("sample volume", data[h + 12], name)
            f.add("sample type byte", data[h + 14], name)
            at += length
        samples_total += count
    f.add("instruments x samples (all sample headers)", samples_total, name)
    f.add("file length - measured end", len(data) - at, name)


def midi(data, name, f):
    f.add("header length", be32(data, 4), name)
    f.add("format", be16(data, 8), name)
    f.add("ntracks", be16(data, 10), name)
    f.add("division", be16(data, 12), name)
    at, chunks, others = 8 + be32(data, 4), 0, 0
    while at + 8 <= len(data):
        if data[at : at + 4] == b"MTrk":
            chunks += 1
        else:
            others += 1
        at += 8 + be32(data, at + 4)
    f.add("MTrk chunks - ntracks", chunks - be16(data, 10), name)
    f.add("chunks other than MTrk", others, name)


def voc(data, name, f):
    f.add("byte 19 (1Ah)", data[19], name)
    f.add("header size", le16(data, 20), name)
    version = le16(data, 22)
    f.add("version", version, name)
    f.add("checksum - (~version + 1234h)", le16(data, 24) - ((~version + 0x1234) & 0xFFFF), name)
    at, blocks = le16(data, 20), 0
    types = set()
    while at < len(data):
        block = data[at]
        types.add(block)
        if block == 0:
            break
        blocks += 1
        length = int.from_bytes(data[at + 1 : at + 4], "little")
        if block == 1:
            f.add("type 1 codec", data[at + 5], name)
            f.add("type 1 time constant", data[at + 4], name)
        if block == 9:
            f.add("type 9 codec", le16(data, at + 10), name)
            f.add("type 9 sample rate", le32(data, at + 4), name)
        at += 4 + length
    f.add("blocks before the terminator", blocks, name)
    f.add("block types", " ".join(str(t) for t in sorted(types)), name)
    f.add("bytes after the terminator", len(data) - at - 1, name)


def wav(data, name, f):
    f.add("form type", data[8:12], name)
    f.add("file length - (RIFF length + 8)", len(data) - le32(data, 4) - 8, name)
    at, ids = 12, []
    end = min(len(data), le32(data, 4) + 8)
    while at + 8 <= len(data):
        chunk, size = data[at : at + 4], le32(data, at + 4)
        ids.append(chunk.decode("latin-1"))
        if chunk == b"fmt ":
            f.add("fmt size", size, name)
            f.add("format tag", le16(data, at + 8), name)
            channels, rate = le16(data, at + 10), le32(data, at + 12)
            byte_rate, align, bits = le32(data, at + 16), le16(data, at + 20), le16(data, at + 22)
            f.add("channels", channels, name)
            f.add("sample rate", rate, name)
            f.add("bits per sample", bits, name)
            f.add("block align - channels x bytes", align - channels * ((bits + 7) // 8), name)
            f.add("byte rate - rate x align", byte_rate - rate * align, name)
        if chunk == b"data":
            f.add("data chunk end - RIFF end (> 0 runs past the RIFF length)",
                  at + 8 + size - end, name)
        at += 8 + size + (size & 1)
    f.add("chunk ids", " ".join(ids), name)


def impulse(data, name, f):
    f.add("title bytes outside 20h-7Eh and 0", odd_text_bytes(data[4:30]), name)
    orders, instruments, samples, patterns = (le16(data, 0x20 + 2 * k) for k in range(4))
    f.add("ordnum", orders, name)
    f.add("insnum", instruments, name)
    f.add("smpnum", samples, name)
    f.add("patnum", patterns, name)
    f.add("cwt/v", le16(data, 0x28), name)
    f.add("cmwt", le16(data, 0x2A), name)
    f.add("flags", le16(data, 0x2C), name)
    f.add("special", le16(data, 0x2E), name)
    f.add("global volume", data[0x30], name)
    f.add("mix volume", data[0x31], name)
    f.add("initial speed", data[0x32], name)
    f.add("initial tempo", data[0x33], name)
    f.add("separation", data[0x34], name)
    f.add("message length", le16(data, 0x36), name)
    order_list = data[0xC0 : 0xC0 + orders]
    f.add("order values other than 254, 255 that are >= patnum",
          sum(1 for o in order_list if o < 254 and o >= patterns), name)
    table = 0xC0 + orders
    ends = [table + 4 * (instruments + samples + patterns)]
    if le16(data, 0x2E) & 1:
        ends.append(le32(data, 0x38) + le16(data, 0x36))
    for k in range(instruments):
        at = le32(data, table + 4 * k)
        f.add("instrument magic", data[at : at + 4], name)
        ends.append(at + 554)
    compressed = 0
    for k in range(samples):
        at = le32(data, table + 4 * (instruments + k))
        header = data[at : at + 80]
        f.add("sample magic", header[:4], name)
        flags, length = header[0x12], le32(header, 0x30)
        f.add("sample flags", flags, name)
        f.add("sample convert byte", header[0x2E], name)
        f.add("sample volume", header[0x13], name)
        f.add("sample global volume", header[0x11], name)
        f.add("sample length", length, name)
        f.add("sample loop end - length (> 0 is past the end)",
              le32(header, 0x38) - length, name)
        f.add("sample c5speed", le32(header, 0x3C), name)
        ends.append(at + 80)
        if flags & 1 and not flags & 8:
            width = (2 if flags & 2 else 1) * (2 if flags & 4 else 1)
            ends.append(le32(header, 0x48) + length * width)
        elif flags & 9 == 9:
            compressed += 1
    for k in range(patterns):
        at = le32(data, table + 4 * (instruments + samples + k))
        if at:
            f.add("pattern rows", le16(data, at + 2), name)
            ends.append(at + 8 + le16(data, at))
    f.add("compressed samples (IT 2.14/2.15 blocks) per file", compressed, name)
    if not compressed:
        f.add("file length - farthest end pointed at (files without compressed samples)",
              len(data) - max(ends), name)


def form(data, name, f):
    f.add("file length - (FORM length + 8)", len(data) - be32(data, 4) - 8, name)
    at, ids = 12, []
    while at + 8 <= len(data):
        chunk, size = data[at : at + 4], be32(data, at + 4)
        ids.append(chunk.decode("latin-1"))
        if chunk == b"COMM":
            f.add("COMM size", size, name)
            f.add("channels", be16(data, at + 8), name)
            f.add("sample frames", be32(data, at + 10), name)
            f.add("bits", be16(data, at + 14), name)
            f.add("rate exponent (80-bit)", be16(data, at + 16), name)
        at += 8 + size + (size & 1)
    f.add("chunk ids", " ".join(ids), name)


def au(data, name, f):
    offset, size = be32(data, 4), be32(data, 8)
    f.add("data offset", offset, name)
    f.add("file length - (offset + data size)", len(data) - offset - size, name)
    f.add("encoding", be32(data, 12), name)
    f.add("sample rate", be32(data, 16), name)
    f.add("channels", be32(data, 20), name)


def ogg(data, name, f):
    at, pages, streams, bad = 0, 0, set(), 0
    while at + 27 <= len(data) and data[at : at + 4] == b"OggS":
        segments = data[at + 26]
        length = 27 + segments + sum(data[at + 27 : at + 27 + segments])
        f.add("header type flags", data[at + 5], name) if pages < 1 else None
        streams.add(le32(data, at + 14))
        pages += 1
        at += length
    f.add("pages", pages, name)
    f.add("logical streams", len(streams), name)
    f.add("file length - end of the last page", len(data) - at, name)


def flac(data, name, f):
    at, types = 4, []
    while at + 4 <= len(data):
        header = data[at]
        length = int.from_bytes(data[at + 1 : at + 4], "big")
        types.append(header & 0x7F)
        if header & 0x7F == 0:
            info = data[at + 4 : at + 4 + 34]
            f.add("min block size", be16(info, 0), name)
            f.add("max block size", be16(info, 2), name)
            packed = int.from_bytes(info[10:18], "big")
            f.add("sample rate", packed >> 44, name)
            f.add("channels", (packed >> 41 & 7) + 1, name)
            f.add("bits per sample", (packed >> 36 & 31) + 1, name)
            f.add("total samples", packed & (1 << 36) - 1, name)
        at += 4 + length
        if header & 0x80:
            break
    f.add("metadata block types", " ".join(map(str, types)), name)


_MP3_RATES = {3: (44100, 48000, 32000), 2: (22050, 24000, 16000), 0: (11025, 12000, 8000)}


def mp3(data, name, f):
    at = 0
    if data.startswith(b"ID3"):
        f.add("ID3v2 version", data[3], name)
        f.add("ID3v2 flags", data[5], name)
        size = sum((data[6 + k] & 0x7F) << (21 - 7 * k) for k in range(4))
        at = 10 + size + (10 if data[5] & 0x10 else 0)
    header = data[at : at + 4]
    if len(header) == 4 and header[0] == 0xFF and header[1] & 0xE0 == 0xE0:
        version = header[1] >> 3 & 3
        f.add("MPEG version bits (3: 1, 2: 2, 0: 2.5)", version, name)
        f.add("layer bits (1: III)", header[1] >> 1 & 3, name)
        f.add("bitrate index of the first frame", header[2] >> 4, name)
        rate = _MP3_RATES.get(version, (0, 0, 0))[header[2] >> 2 & 3] if (
            header[2] >> 2 & 3) < 3 else 0
        f.add("sample rate", rate, name)
        f.add("channel mode", header[3] >> 6, name)
    else:
        f.add("bytes before the first frame sync after the tag", data.find(b"\xff", at) - at, name)
    f.add("ID3v1 tag at the end", int(data[-128:-125] == b"TAG"), name)
    f.add("APEv2 tag", int(b"APETAGEX" in data[-4096:]), name)


READERS = {"mod": mod, "s3m": s3m, "xm": xm, "mid": midi, "voc": voc, "wav": wav,
           "it": impulse, "aiff": form, "aifc": form, "8svx": form, "au": au, "ogg": ogg,
           "opus": ogg, "flac": flac, "mp3": mp3}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--cache", default=os.environ.get(
        "REALDATA_CACHE", os.path.join(REPO, ".cache", "realdata")))
    parser.add_argument("--out", help="write the markdown here (else standard output)")
    args = parser.parse_args()
    per_kind = defaultdict(Fields)
    counts = defaultdict(int)
    with open(os.path.join(args.cache, "files.tsv"), encoding="utf-8") as table:
        for line in table:
            digest, kind, _, package, path, _ = line.rstrip("\n").split("\t")
            with open(os.path.join(args.cache, "files", f"{digest}.{kind}"), "rb") as handle:
                data = handle.read()
            counts[kind] += 1
            if kind in READERS:
                READERS[kind](data, f"{package}/{path}", per_kind[kind])
    lines = ["# Header fields of the real files", ""]
    lines.append("Files per kind: " + ", ".join(f"{k} {n}" for k, n in counts.items()) + "; no "
                 "STM or MTM among them.")
    for kind, fields in per_kind.items():
        lines += ["", f"## {kind} ({counts[kind]} files)", ""] + fields.lines()
    text = "\n".join(lines) + "\n"
    if args.out:
        with open(args.out, "w", encoding="utf-8") as out:
            out.write(text)
    else:
        sys.stdout.write(text)


if __name__ == "__main__":
    main()
