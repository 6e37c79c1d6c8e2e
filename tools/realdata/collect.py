"""Collects every module and sound file from the unpacked packages into CACHE/files.

usage: collect.py CACHE SPEC_PACKAGE... [-- MORE_PACKAGE...]

Files are recognised by content (a .stm that is an S3M counts as an S3M); gzip-compressed
files are decompressed first. Each distinct file is stored once, as files/<sha256>.<kind>,
read-only, and listed in files.tsv with the first package and path it came from and its group:
"base" for the packages before "--", whose files of the eight default kinds make the default
run's containers, "more" for the packages after it, which are there for the kinds beyond the
eight. The base packages are collected first, so a file that a more package holds as well keeps
its base row and the default containers never change with the more packages.

Of each more package, each kind is sampled to at most MORE_CAP bytes: its files in sorted path
order, each taken while it still fits under the cap, so the check stays quick and the sample is
the same on every run.
"""

import gzip
import hashlib
import os
import sys
import zlib

from kinds import ALL_KINDS, classify

MORE_CAP = 3 * 1024 * 1024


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


def package_files(root):
    """(path, bytes, kind) of every module or sound file under root, in sorted path order."""
    for folder, dirs, names in os.walk(root):
        dirs.sort()
        for name in sorted(names):
            path = os.path.join(folder, name)
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            data = contents(path)
            found = classify(data) if data else None
            if found:
                yield path, data, found[0]


def collect_package(store, rows, package, root, group):
    taken = {}  # kind -> bytes taken from this package
    for path, data, kind in package_files(root):
        digest = hashlib.sha256(data).hexdigest()
        if digest in rows:
            continue
        if group == "more":
            if taken.get(kind, 0) + len(data) > MORE_CAP:
                continue
            taken[kind] = taken.get(kind, 0) + len(data)
        rows[digest] = (kind, len(data), package, os.path.relpath(path, root), group)
        target = os.path.join(store, f"{digest}.{kind}")
        if not os.path.exists(target):
            with open(target, "wb") as handle:
                handle.write(data)
            os.chmod(target, 0o444)


def main():
    cache, packages = sys.argv[1], sys.argv[2:]
    split = packages.index("--") if "--" in packages else len(packages)
    groups = [(name, "base") for name in packages[:split]]
    groups += [(name, "more") for name in packages[split + 1 :]]
    unpacked = os.path.join(cache, "unpacked")
    store = os.path.join(cache, "files")
    os.makedirs(store, exist_ok=True)
    rows = {}
    base_first = sorted(groups, key=lambda pair: (pair[1] != "base", pair[0]))
    for package, group in base_first:
        root = os.path.join(unpacked, package)
        if os.path.isdir(root):
            collect_package(store, rows, package, root, group)
    with open(os.path.join(cache, "files.tsv"), "w", encoding="utf-8") as table:
        for digest, row in sorted(rows.items(), key=lambda r: r[1][2:4]):
            kind, length, package, path, group = row
            table.write(f"{digest}\t{kind}\t{length}\t{package}\t{path}\t{group}\n")
    for group in ("base", "more"):
        counts = {kind: 0 for kind in ALL_KINDS}
        for kind, *_, row_group in rows.values():
            if row_group == group:
                counts[kind] += 1
        summary = ", ".join(f"{kind} {count}" for kind, count in counts.items() if count)
        print(f"collect: {sum(counts.values())} distinct files from the {group} packages "
              f"({summary or 'none'})")


if __name__ == "__main__":
    main()
