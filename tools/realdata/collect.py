"""Collects every module and sound file from the unpacked packages into CACHE/files.

usage: collect.py CACHE

Files are recognised by content (a .stm that is an S3M counts as an S3M); gzip-compressed
files are decompressed first. Each distinct file is stored once, as files/<sha256>.<kind>,
read-only, and listed in files.tsv with the first package and path it came from.
"""

import gzip
import hashlib
import os
import sys
import zlib

from kinds import KINDS, classify


def contents(path):
    """The bytes of a file, decompressed when it is gzip data; None when it cannot be read."""
    with open(path, "rb") as handle:
        data = handle.read()
    if data[:2] == b"\x1f\x8b":
        try:
            return gzip.decompress(data)
        except (OSError, EOFError, zlib.error):
            return None
    return data


def main():
    cache = sys.argv[1]
    unpacked = os.path.join(cache, "unpacked")
    store = os.path.join(cache, "files")
    os.makedirs(store, exist_ok=True)
    rows = {}
    for package in sorted(os.listdir(unpacked)):
        root = os.path.join(unpacked, package)
        for folder, dirs, names in os.walk(root):
            dirs.sort()
            for name in sorted(names):
                path = os.path.join(folder, name)
                if os.path.islink(path) or not os.path.isfile(path):
                    continue
                data = contents(path)
                found = classify(data) if data else None
                if not found:
                    continue
                digest = hashlib.sha256(data).hexdigest()
                if digest in rows:
                    continue
                kind = found[0]
                rows[digest] = (kind, len(data), package, os.path.relpath(path, root))
                target = os.path.join(store, f"{digest}.{kind}")
                if not os.path.exists(target):
                    with open(target, "wb") as handle:
                        handle.write(data)
                    os.chmod(target, 0o444)
    with open(os.path.join(cache, "files.tsv"), "w", encoding="utf-8") as table:
        for digest, (kind, length, package, path) in sorted(rows.items(), key=lambda r: r[1][2:]):
            table.write(f"{digest}\t{kind}\t{length}\t{package}\t{path}\n")
    counts = {kind: 0 for kind in KINDS}
    for kind, *_ in rows.values():
        counts[kind] += 1
    summary = ", ".join(f"{kind} {count}" for kind, count in counts.items())
    print(f"collect: {len(rows)} distinct files ({summary})")


if __name__ == "__main__":
    main()
