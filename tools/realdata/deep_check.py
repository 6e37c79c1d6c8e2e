"""The "/DEEP" check on real game data: the sounds inside deflated pk3 entries, gzip members and
zlib streams must be found at offset 0 of their inner file, named by their entry, and saved as
the very bytes the archive holds.

    deep_check.py --program build/zephran --cache .cache/realdata [--report FILE]

Sources: every .pk3 file of the deep packages (fetch.sh deep), each run as it is with
"/DEEP /ALL /JSON"; the expected bytes of an entry are what `unzip -p` gives for it. Two files
built here from a sample of those sounds: one of gzip members (every other one with its first
two bytes 1Eh 8Ch, as one family of game archives writes them) and one of zlib streams at
levels 1, 6 and 9 (Python's zlib), with random bytes between the streams."""

import argparse
import collections
import glob
import gzip
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kinds import classify  # noqa: E402

DEEP_PACKAGES = ("openarena-data", "nexuiz-data")
SWITCHES = ["/DEEP", "/ALL", "/JSON"]
# The built files take sounds of each kind in sorted name order while they fit in this much.
BUILT_SAMPLE_BYTES = 12 << 20
SEED = 22


class Expected:
    """One sound the run must find: where its inner file comes from and its bytes."""

    def __init__(self, inner, data, label):
        self.inner = inner  # the "inner" list the find must carry, as tuples
        self.data = data
        self.kind = classify(data)[0]
        self.label = label


def inner_key(inner):
    return tuple((link["container"], link.get("member"), link["offset"]) for link in inner or [])


def unzip_bytes(path, name):
    """What `unzip -p` gives for one entry (its wildcards escaped, so the name is taken as is)."""
    pattern = re.sub(r"([\[\]*?\\])", r"\\\1", name)
    return subprocess.run(["unzip", "-p", path, pattern], check=True, capture_output=True,
                          timeout=300).stdout


def pk3_expected(path):
    """The deflated entries of a pk3 that hold a sound, by content, with unzip's bytes."""
    expected, stored = [], 0
    with zipfile.ZipFile(path) as archive:
        for info in archive.infolist():
            head = archive.open(info).read(2048)
            if not head or classify(head) is None:
                continue
            if info.compress_type != zipfile.ZIP_DEFLATED:
                stored += 1  # the plain scan sees a stored entry; not what this check is for
                continue
            data = unzip_bytes(path, info.filename)
            if classify(data) is None:
                continue
            inner = (("zip", info.filename, info.header_offset),)
            expected.append(Expected(inner, data, info.filename))
    return expected, stored


def sample_sounds(expected):
    """Sounds of each kind in label order, each taken while the kind's share fits."""
    by_kind = collections.defaultdict(list)
    for item in sorted(expected, key=lambda item: item.label):
        by_kind[item.kind].append(item)
    share = BUILT_SAMPLE_BYTES // max(1, len(by_kind))
    chosen = []
    for kind in sorted(by_kind):
        used = 0
        for item in by_kind[kind]:
            if used + len(item.data) <= share:
                chosen.append(item)
                used += len(item.data)
    return chosen


def build_streams(sounds, container, path):
    """Writes the sounds as gzip members or zlib streams with random bytes between them."""
    rng = random.Random(SEED)
    expected = []
    with open(path, "wb") as out:
        for number, sound in enumerate(sounds):
            out.write(rng.randbytes(rng.randint(0, 4096)))
            offset = out.tell()
            if container == "gzip":
                stream = bytearray(gzip.compress(sound.data, mtime=0))
                if number % 2 == 0:
                    stream[0:2] = b"\x1e\x8c"
            else:
                stream = zlib.compress(sound.data, (1, 6, 9)[number % 3])
            out.write(stream)
            expected.append(Expected(((container, None, offset),), sound.data, sound.label))
        out.write(rng.randbytes(1000))
    return expected


def run_program(program, source, run_dir):
    """Runs the program with "/DEEP /ALL /JSON" on `source`, saving every find."""
    os.makedirs(run_dir)
    name = os.path.basename(source)
    target = os.path.join(run_dir, name)
    try:
        os.link(source, target)
    except OSError:
        shutil.copyfile(source, target)
    started = time.monotonic()
    result = subprocess.run([program, name] + SWITCHES, cwd=run_dir, input=b"a\n",
                            capture_output=True, timeout=1800)
    seconds = time.monotonic() - started
    os.remove(target)
    objects = [json.loads(line) for line in result.stdout.decode("utf-8").splitlines() if line]
    return result.returncode, objects, seconds


class SourceResult:
    def __init__(self, name):
        self.name = name
        self.rows = collections.Counter()  # (kind, column) -> count
        self.extra = 0
        self.failures = []
        self.seconds = 0.0
        self.size = 0


def check_source(program, name, source, expected, workdir):
    """Runs one source and holds every expected sound to its find and saved copy."""
    result = SourceResult(name)
    result.size = os.path.getsize(source)
    run_dir = os.path.join(workdir, "run-" + name)
    code, objects, result.seconds = run_program(program, source, run_dir)
    if code != 0:
        result.failures.append(f"{name}: exit code {code}")
    finds = {}
    for item in objects:
        if item["type"] == "find":
            finds[(inner_key(item.get("inner")), item["offset"])] = item
        elif item["type"] == "saved":
            key = (inner_key(item.get("inner")), item["offset"])
            if key in finds:
                finds[key]["saved_name"] = item["name"]
                finds[key]["complete"] = item["complete"]
        elif item["type"] == "error":
            result.failures.append(f"{name}: error {item.get('message')} ({item.get('path')})")
    wanted = {(item.inner, 0) for item in expected}
    result.extra = sum(1 for key in finds if key not in wanted)
    for item in expected:
        result.rows[(item.kind, "embedded")] += 1
        find = finds.get((item.inner, 0))
        if find is None:
            result.rows[(item.kind, "missing")] += 1
            result.failures.append(f"{name}: {item.label}: not found at offset 0 of its inner file")
            continue
        if find["extension"].lstrip(".") != item.kind:
            result.failures.append(f"{name}: {item.label}: found as {find['extension']}")
            continue
        result.rows[(item.kind, "found")] += 1
        saved = os.path.join(run_dir, find.get("saved_name", "\0"))
        if not find.get("complete") or not os.path.isfile(saved):
            result.failures.append(f"{name}: {item.label}: not saved whole")
            continue
        with open(saved, "rb") as handle:
            copy = handle.read()
        if copy == item.data:
            result.rows[(item.kind, "byte-exact")] += 1
        else:
            result.failures.append(
                f"{name}: {item.label}: saved {len(copy)} bytes, the entry holds {len(item.data)}")
    shutil.rmtree(run_dir)
    return result


def table(results):
    columns = ("embedded", "found", "byte-exact", "missing")
    lines = ["| source | kind | " + " | ".join(columns) + " | other finds | MB | seconds |",
             "|---" * (len(columns) + 5) + "|"]
    for result in results:
        kinds = sorted({kind for kind, _ in result.rows})
        for kind in kinds:
            cells = " | ".join(str(result.rows[(kind, column)]) for column in columns)
            lines.append(f"| {result.name} | {kind} | {cells} | {result.extra} | "
                         f"{result.size / 1e6:.1f} | {result.seconds:.1f} |")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--cache", required=True, help="the cache fetch.sh deep filled")
    parser.add_argument("--report", help="write the table as markdown to this file")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    sources = []
    for package in DEEP_PACKAGES:
        found = sorted(glob.glob(os.path.join(args.cache, "unpacked", package, "**", "*.pk3"),
                                 recursive=True))
        if not found:
            sys.exit(f"deep_check: no pk3 file of {package} in {args.cache}")
        sources += [(f"{package}/{os.path.basename(path)}", path) for path in found]
    results, every_sound = [], []
    with tempfile.TemporaryDirectory(prefix="zephran-deep-") as workdir:
        for name, path in sources:
            expected, stored = pk3_expected(path)
            if not expected:
                sys.exit(f"deep_check: {name} holds no deflated sound")
            every_sound += expected
            results.append(check_source(program, name, path, expected, workdir))
            print(f"deep_check: {name}: {len(expected)} deflated sounds, {stored} stored")
        sounds = sample_sounds(every_sound)
        for container in ("gzip", "zlib"):
            path = os.path.join(workdir, f"built.{container}")
            expected = build_streams(sounds, container, path)
            results.append(check_source(program, f"built {container}", path, expected, workdir))
    report = table(results)
    print(report)
    if args.report:
        with open(args.report, "w", encoding="utf-8") as handle:
            handle.write(report + "\n")
    failures = [failure for result in results for failure in result.failures]
    for failure in failures[:200]:
        print("FAIL", failure)
    if failures:
        sys.exit(f"deep_check: {len(failures)} failures")
    print("deep_check: every sound found and saved byte-exact")


if __name__ == "__main__":
    main()
