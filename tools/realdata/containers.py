"""Containers that hold the collected files the way game data holds them.

Each builder writes one container into a directory and returns its manifest: one Entry per
embedded file with its kind, offset, length and sha256, checked against the container's bytes
before it is returned. The order of the files and every junk byte come from a seeded random
generator, so a given seed always gives the same containers.
"""

import hashlib
import os
import random
import subprocess
import tarfile
import zipfile
from dataclasses import dataclass


ZIP_TIME = 946728000  # 2000-01-01 12:00 UTC, the modification time of every zip entry


@dataclass
class Entry:
    kind: str
    offset: int
    length: int
    sha256: str
    name: str  # package/path of the collected file


@dataclass
class Container:
    name: str
    path: str
    entries: list


def _shuffled(files, rng):
    order = list(files)
    rng.shuffle(order)
    return order


def _check(container):
    """Every entry's bytes in the container are exactly the embedded file."""
    with open(container.path, "rb") as handle:
        data = handle.read()
    for entry in container.entries:
        piece = data[entry.offset : entry.offset + entry.length]
        if hashlib.sha256(piece).hexdigest() != entry.sha256:
            raise RuntimeError(f"{container.name}: manifest is wrong for {entry.name}")
    return container


def _entry(item, offset):
    return Entry(item.kind, offset, item.length, item.sha256, item.name)


def build_blob(files, directory, rng):
    """All files back to back with 0 to 4,096 random bytes before each and after the last."""
    path = os.path.join(directory, "BLOB.DAT")
    entries = []
    with open(path, "wb") as out:
        for item in _shuffled(files, rng):
            out.write(rng.randbytes(rng.randint(0, 4096)))
            entries.append(_entry(item, out.tell()))
            out.write(item.data())
        out.write(rng.randbytes(rng.randint(0, 4096)))
    return _check(Container("blob", path, entries))


def build_tar(files, directory, rng):
    """A ustar archive; each member's data starts on a 512-byte block."""
    path = os.path.join(directory, "DATA.TAR")
    order = _shuffled(files, rng)
    with tarfile.open(path, "w", format=tarfile.USTAR_FORMAT) as archive:
        for index, item in enumerate(order):
            info = tarfile.TarInfo(f"{index:03d}_{os.path.basename(item.name)}")
            info.size = item.length
            info.mtime = 0
            with open(item.path, "rb") as handle:
                archive.addfile(info, handle)
    entries = []
    with tarfile.open(path) as archive:
        for member, item in zip(archive.getmembers(), order):
            entries.append(_entry(item, member.offset_data))
    return _check(Container("tar", path, entries))


def build_zip(files, directory, rng):
    """A zip archive made by `zip -0`: stored entries, each after its local header."""
    staging = os.path.join(directory, "zip-staging")
    os.makedirs(staging)
    order = _shuffled(files, rng)
    names = []
    for index, item in enumerate(order):
        name = f"{index:03d}_{os.path.basename(item.name)}"
        staged = os.path.join(staging, name)
        with open(item.path, "rb") as source, open(staged, "wb") as copy:
            copy.write(source.read())
        os.utime(staged, (ZIP_TIME, ZIP_TIME))  # zip stores it: the same archive every run
        names.append(name)
    path = os.path.join(directory, "DATA.ZIP")
    subprocess.run(["zip", "-0", "-X", "-q", path, *names], cwd=staging, check=True)
    entries = []
    with zipfile.ZipFile(path) as archive, open(path, "rb") as raw:
        by_name = {info.filename: info for info in archive.infolist()}
        for name, item in zip(names, order):
            info = by_name[name]
            raw.seek(info.header_offset)
            local = raw.read(30)
            name_length = int.from_bytes(local[26:28], "little")
            extra_length = int.from_bytes(local[28:30], "little")
            entries.append(_entry(item, info.header_offset + 30 + name_length + extra_length))
    return _check(Container("zip", path, entries))


def dos_stub():
    """A plain DOS program of 80 bytes: it loads two segment values and exits.

    Its two relocation entries (the two segment loads) and its unpacked entry code are what an
    ordinary executable looks like: no packer is named and none is suspected."""
    code = bytes(
        [0xB8, 0x00, 0x00, 0x8E, 0xD8]  # mov ax, seg; mov ds, ax   (relocated word at 1)
        + [0xB8, 0x00, 0x00, 0x8E, 0xC0]  # mov ax, seg; mov es, ax   (relocated word at 6)
        + [0xB8, 0x00, 0x4C, 0xCD, 0x21]  # mov ax, 4C00h; int 21h
        + [0x90]  # nop, pads the code to 16 bytes
    )
    header_paragraphs = 4
    image = header_paragraphs * 16 + len(code)
    fields = [
        0x5A4D,  # "MZ"
        image % 512,  # bytes in the last page
        (image + 511) // 512,  # pages
        2,  # relocation entries
        header_paragraphs,
        0x0010,  # minimum extra paragraphs
        0xFFFF,  # maximum extra paragraphs
        0x0000,  # initial SS
        0x0100,  # initial SP
        0x0000,  # checksum
        0x0000,  # initial IP
        0x0000,  # initial CS
        0x001C,  # relocation table offset
        0x0000,  # overlay number
    ]
    header = b"".join(value.to_bytes(2, "little") for value in fields)
    relocations = (1).to_bytes(2, "little") + bytes(2) + (6).to_bytes(2, "little") + bytes(2)
    header += relocations
    header += bytes(header_paragraphs * 16 - len(header))
    return header + code


def build_exe(files, directory, rng):
    """The DOS stub with every file appended, each on a 16-byte boundary (zero padding)."""
    path = os.path.join(directory, "GAME.EXE")
    entries = []
    with open(path, "wb") as out:
        out.write(dos_stub())
        for item in _shuffled(files, rng):
            out.write(bytes(-out.tell() % 16))
            entries.append(_entry(item, out.tell()))
            out.write(item.data())
    return _check(Container("exe", path, entries))


BUILDERS = (build_blob, build_tar, build_zip, build_exe)


def build_all(files, directory, seed):
    """Every container, each from its own generator derived from the seed."""
    containers = []
    for builder in BUILDERS:
        rng = random.Random(f"{seed}:{builder.__name__}")
        containers.append(builder(files, directory, rng))
    return containers
