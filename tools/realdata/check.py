"""The real-data test: real game music and sounds, packed into containers, found by the program.

usage: check.py [--program build/zephran] [--cache DIR] [--kinds wav,mod,...] [--seed N]
                [--report FILE] [--keep DIR]

Reads the files that fetch.sh collected, builds four containers from them (a blob with random
junk between the files, a tar, a zip of stored entries, a DOS executable with the files
appended), runs the program on each with every find saved (`echo a |`), and checks every
embedded file:
- it is reported with its kind at its offset;
- the saved copy is exactly the bytes the program reported (start and size in the container);
- where the measured size is the file's real length, the copy is byte-identical to the file;
  where it is not, a real player renders the copy exactly as it renders the file;
- the program's finds, hit by hit, are those of an independent model of the measuring rules
  (model.py), so a recogniser that measures differently from its rule is caught too.
A file the program does not report, or whose copy does not play the same, fails the test
unless it is listed in known_exceptions.tsv with the bytes that cause it. Finds where nothing
was embedded are counted and listed, not failed. The collected files are never written to: the
containers are built from copies in a temporary directory, and their checksums are compared at
the end.

Exit status 0 when every check holds, 1 otherwise.
"""

import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
from collections import defaultdict
from dataclasses import dataclass

sys.dont_write_bytecode = True  # leave no __pycache__ in the checkout

import containers  # noqa: E402
import judges  # noqa: E402
import model  # noqa: E402
import reasons  # noqa: E402
from kinds import KINDS, classify  # noqa: E402
from report_parser import parse  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
EXE_WARNING = "ВНИМАНИЕ! Файл является EXEшником"
PACKER_LINES = ("Файл возможно упакован", "Упакован")
TWILIGHT_ZONE = "Найден MOD от TWILIGHT ZONE"


@dataclass
class Item:
    """One collected file."""

    sha256: str
    kind: str
    length: int
    name: str
    path: str
    slot: int
    signature_offset: int

    def data(self):
        with open(self.path, "rb") as handle:
            return handle.read()


def load_collection(cache):
    items = []
    with open(os.path.join(cache, "files.tsv"), encoding="utf-8") as table:
        for line in table:
            digest, kind, length, package, path = line.rstrip("\n").split("\t")
            stored = os.path.join(cache, "files", f"{digest}.{kind}")
            item = Item(digest, kind, int(length), f"{package}/{path}", stored, 0, 0)
            _, item.slot, item.signature_offset = classify(item.data())
            items.append(item)
    return items


def checksums(items):
    return {item.path: hashlib.sha256(item.data()).hexdigest() for item in items}


def load_exceptions(path):
    """(sha256 prefix, container or *) -> (status, reason) of every accepted exception."""
    accepted = {}
    if not os.path.exists(path):
        return accepted
    with open(path, encoding="utf-8") as table:
        for line in table:
            if not line.strip() or line.startswith("#"):
                continue
            prefix, container, status, reason = line.rstrip("\n").split("\t")
            accepted[(prefix, container)] = (status, reason)
    return accepted


def accepted_exception(exceptions, item, container):
    for (prefix, where), value in exceptions.items():
        if item.sha256.startswith(prefix) and where in ("*", container):
            return (prefix, where), value
    return None, None


class Judge:
    """Renders each original once and each saved copy on demand."""

    def __init__(self):
        self.originals = {}

    def original(self, item):
        if item.sha256 not in self.originals:
            try:
                self.originals[item.sha256] = judges.render(item.kind, item.path)
            except judges.Unreadable as error:
                self.originals[item.sha256] = error
        return self.originals[item.sha256]

    def same(self, item, copy_path):
        """None when the copy plays exactly like the original, else why not."""
        reference = self.original(item)
        if isinstance(reference, judges.Unreadable):
            return f"the judge cannot read the original: {reference}"
        try:
            rendering = judges.render(item.kind, copy_path)
        except judges.Unreadable as error:
            return f"the judge cannot read the copy: {error}"
        if rendering != reference:
            return judges.first_difference(rendering, reference)
        return None


@dataclass
class Outcome:
    """What happened to one embedded file in one container."""

    item: Item
    offset: int
    status: str  # "exact", "judged", "unloadable", "missing" or "not searched"
    measured: int = None
    note: str = ""


class ContainerRun:
    def __init__(self, container, program, kinds, judge, workdir):
        self.container = container
        self.program = program
        self.kinds = kinds
        self.judge = judge
        self.workdir = workdir
        self.failures = []
        self.outcomes = []
        self.strays = []
        self.size = 0

    def fail(self, message):
        self.failures.append(f"{self.container.name}: {message}")

    def run(self, items_by_sha):
        run_dir = os.path.join(self.workdir, f"run-{self.container.name}")
        os.makedirs(run_dir)
        name = os.path.basename(self.container.path)
        with open(self.container.path, "rb") as handle:
            data = handle.read()
        self.size = len(data)
        arguments = [self.program, name]
        if set(self.kinds) != set(KINDS):
            arguments += [f"/{'MID' if kind == 'mid' else kind.upper()}" for kind in self.kinds]
        shutil.copyfile(self.container.path, os.path.join(run_dir, name))
        result = subprocess.run(arguments, cwd=run_dir, input=b"a\n", capture_output=True,
                                timeout=600)
        output = result.stdout.decode("utf-8", "replace")
        with open(os.path.join(self.workdir, f"output-{self.container.name}.txt"), "wb") as log:
            log.write(result.stdout)
        if result.returncode != 0:
            self.fail(f"exit code {result.returncode}")
        if self.container.name == "exe":
            self.check_executable_lines(output)
        reported = parse(output)
        hits = model.scan(data, model.slots_for(self.kinds))
        self.compare_with_model(reported, model.reported(hits))
        self.check_copies(reported, data, run_dir)
        by_place = {(find.kind, find.start): find for find in reported}
        embedded = set()
        for entry in self.container.entries:
            item = items_by_sha[entry.sha256]
            embedded.add((item.kind, entry.offset))
            self.outcomes.append(self.judge_entry(item, entry, by_place, hits))
        for find in reported:
            if (find.kind, find.start) not in embedded:
                self.strays.append((find, self.locate(find.start)))

    def check_executable_lines(self, output):
        lines = output.split("\n")
        header = f"{os.path.basename(self.container.path)}  "
        at = lines.index(header) if header in lines else len(lines)
        after = lines[at + 1 : at + 3] + ["", ""]
        if after[0] != EXE_WARNING:
            self.fail(f"the executable warning is missing: {lines[: at + 3]!r}")
        if after[1].startswith(PACKER_LINES):
            self.fail(f"a packer is named or suspected for a plain executable: {after[1]!r}")

    def compare_with_model(self, reported, expected):
        got = [(f.kind, f.start, f.size) for f in reported]
        want = [(f.kind, f.start, f.size) for f in expected]
        if got == want:
            return
        for index, (one, other) in enumerate(zip(got, want)):
            if one != other:
                self.fail(f"find {index}: the program reports {one[0]} at {one[1]} size "
                          f"{one[2]}, the rules give {other[0]} at {other[1]} size {other[2]}")
                return
        longer, name = (got, "program") if len(got) > len(want) else (want, "rules")
        self.fail(f"the program reports {len(got)} finds, the rules give {len(want)}; the "
                  f"{name}' next: {longer[min(len(got), len(want))]}")

    def check_copies(self, reported, data, run_dir):
        for find in reported:
            if find.size is None:
                continue
            if not find.saved_as:
                self.fail(f"{find.kind} at {find.start} was not saved")
                continue
            path = os.path.join(run_dir, find.saved_as)
            if not os.path.isfile(path):
                self.fail(f"{find.saved_as} announced but not written")
                continue
            with open(path, "rb") as handle:
                saved = handle.read()
            expected = data[find.start : find.start + find.size]
            if find.start + find.size > len(data):  # the copy keeps its complete blocks
                expected = expected[: len(expected) // 32768 * 32768]
            if find.kind_line == TWILIGHT_ZONE and len(expected) >= 1084:
                expected = expected[:1081] + b"CHN" + expected[1084:]  # the saved copy's tag
            if saved != expected:
                self.fail(f"{find.saved_as} is not the bytes {find.start}..+{find.size}")
            find.saved_path = path

    def judge_entry(self, item, entry, by_place, hits):
        if item.kind not in self.kinds:
            return Outcome(item, entry.offset, "not searched")
        find = by_place.get((item.kind, entry.offset))
        if find is None or find.size is None:
            return Outcome(item, entry.offset, "missing", note=self.why_missing(item, entry, hits))
        copy = find.saved_path
        if copy is None:
            return Outcome(item, entry.offset, "missing", find.size, "reported but not saved")
        if find.size == item.length:
            with open(copy, "rb") as handle:
                exact = handle.read() == item.data()
            if not exact:
                return Outcome(item, entry.offset, "unloadable", find.size,
                               "right size but different bytes")
            reference = self.judge.original(item)
            note = f"the judge cannot read it: {reference}" if isinstance(
                reference, judges.Unreadable) else ""
            return Outcome(item, entry.offset, "exact", find.size, note)
        reason = reasons.explain_size(item.kind, item.data(), find.size)
        verdict = self.judge.same(item, copy)
        if verdict:
            return Outcome(item, entry.offset, "unloadable", find.size, f"{reason}; {verdict}")
        return Outcome(item, entry.offset, "judged", find.size, reason)

    def why_missing(self, item, entry, hits):
        signature_at = entry.offset + item.signature_offset
        for hit in hits:
            if hit.position == signature_at and hit.slot == item.slot:
                if hit.outcome in ("reject", "short read"):
                    return f"{hit.outcome} by the rule: {hit.reason}"
                return f"the rules find it ({hit.outcome}), the program does not"
            if hit.pass_start <= signature_at < hit.position:
                return (f"passed over: the pass from {hit.pass_start} handled slot {hit.slot} at "
                        f"{hit.position} ({hit.outcome})")
        if hits and hits[-1].outcome == "copy runs out":
            return f"the scan ended at {hits[-1].position}: the copy of that find ran out"
        return "never reached by the scan"

    def locate(self, position):
        for entry in self.container.entries:
            if entry.offset <= position < entry.offset + entry.length:
                return f"inside {entry.name} at +{position - entry.offset}"
        return "in the container's own bytes"


def format_table(rows):
    header = ["kind", "embedded", "found", "byte-exact", "loadable", "shorter", "longer",
              "missing"]
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    for kind, counts in rows:
        lines.append("| " + " | ".join([kind] + [str(counts[h]) for h in header[1:]]) + " |")
    return "\n".join(lines)


def tally(outcomes):
    per_kind = {kind: defaultdict(int) for kind in KINDS}
    for outcome in outcomes:
        if outcome.status == "not searched":
            continue
        counts = per_kind[outcome.item.kind]
        counts["embedded"] += 1
        if outcome.status in ("exact", "judged", "unloadable"):
            counts["found"] += 1
        if outcome.status == "exact":
            counts["byte-exact"] += 1
        if outcome.status in ("exact", "judged") and not outcome.note.startswith("the judge"):
            counts["loadable"] += 1
        if outcome.measured is not None and outcome.measured != outcome.item.length:
            counts["shorter" if outcome.measured < outcome.item.length else "longer"] += 1
        if outcome.status == "missing":
            counts["missing"] += 1
    rows = [(kind, per_kind[kind]) for kind in KINDS if per_kind[kind]["embedded"]]
    total = defaultdict(int)
    for _, counts in rows:
        for key, value in counts.items():
            total[key] += value
    return rows + [("all", total)]


def outcome_lines(run, exceptions, used, failures):
    """The report's lines for one container's files that are not simply byte-exact; a missing
    or unloadable file that is not an accepted exception is added to the failures."""
    lines = []
    for outcome in run.outcomes:
        if outcome.status in ("exact", "not searched") and not outcome.note:
            continue
        key, accepted = accepted_exception(exceptions, outcome.item, run.container.name)
        bad = outcome.status in ("missing", "unloadable") or outcome.note.startswith("the judge")
        mark = ""
        if bad and accepted and accepted[0] == outcome.status:
            used.add(key)
            mark = " (accepted exception)"
        elif bad:
            failures.append(f"{run.container.name}: {outcome.item.kind} {outcome.item.name} at "
                            f"{outcome.offset}: {outcome.status}: {outcome.note}")
            mark = " (FAIL)"
        size_text = "" if outcome.measured is None else (
            f", measured {outcome.measured} of {outcome.item.length}")
        lines.append(f"- {outcome.status}{mark}: {outcome.item.kind} {outcome.item.name} at "
                     f"{outcome.offset}{size_text}: {outcome.note}")
    lines.append(f"- finds where nothing was embedded: {len(run.strays)}")
    for find, place in run.strays:
        lines.append(f"  - {find.kind} at {find.start}, size {find.size}: {place}")
    return lines


def build_report(runs, exceptions, file_count, seed, kinds):
    """The report as markdown, and the failures it finds."""
    failures = []
    used = set()
    report = [f"Real data: {file_count} distinct files, seed {seed}, kinds {','.join(kinds)}", ""]
    all_outcomes = []
    for run in runs:
        all_outcomes += run.outcomes
        report += [f"### {run.container.name} ({run.size} bytes)", "",
                   format_table(tally(run.outcomes)), ""]
        report += outcome_lines(run, exceptions, used, failures) + [""]
    report += ["### all containers", "", format_table(tally(all_outcomes)), ""]
    for key in sorted(set(exceptions) - used):
        status, _ = exceptions[key]
        if any(o.item.sha256.startswith(key[0]) and o.item.kind in kinds for o in all_outcomes):
            failures.append(f"listed exception no longer happens: {key[0]} {key[1]} {status}")
    return "\n".join(report), failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", default=os.path.join(REPO, "build", "zephran"))
    parser.add_argument("--cache", default=os.environ.get(
        "REALDATA_CACHE", os.path.join(REPO, ".cache", "realdata")))
    parser.add_argument("--kinds", default=",".join(KINDS))
    parser.add_argument("--seed", type=int, default=5)
    parser.add_argument("--report", help="also write the report (markdown) to this file")
    parser.add_argument("--keep", help="build and run in this new directory and keep it")
    parser.add_argument("--exceptions", default=os.path.join(HERE, "known_exceptions.tsv"))
    args = parser.parse_args()
    kinds = [kind for kind in args.kinds.split(",") if kind]
    if any(kind not in KINDS for kind in kinds):
        sys.exit(f"unknown kind in {args.kinds}; kinds are {','.join(KINDS)}")
    missing = judges.missing_judges()
    if missing:
        sys.exit(f"judges not installed: {', '.join(missing)}")
    program = os.path.abspath(args.program)
    items = load_collection(args.cache)
    if not items:
        sys.exit(f"no collected files in {args.cache}: run tools/realdata/fetch.sh")
    before = checksums(items)
    items_by_sha = {item.sha256: item for item in items}
    exceptions = load_exceptions(args.exceptions)

    if args.keep and os.path.exists(args.keep):
        sys.exit(f"--keep {args.keep}: the directory exists already")
    workdir = args.keep or tempfile.mkdtemp(prefix="zephran-realdata-")
    os.makedirs(workdir, exist_ok=True)
    judge = Judge()
    runs = []
    failures = []
    try:
        built = containers.build_all(items, workdir, args.seed)
        for container in built:
            run = ContainerRun(container, program, kinds, judge, workdir)
            run.run(items_by_sha)
            runs.append(run)
            failures += run.failures
    finally:
        if not args.keep:
            shutil.rmtree(workdir, ignore_errors=True)
    if checksums(items) != before:
        failures.append("a collected file was changed during the test")

    text, report_failures = build_report(runs, exceptions, len(items), args.seed, kinds)
    failures += report_failures
    print(text)
    if args.report:
        with open(args.report, "w", encoding="utf-8") as out:
            out.write(text + "\n")
    if failures:
        print(f"\n{len(failures)} failed checks:")
        for failure in failures:
            print(f"FAIL {failure}")
        return 1
    print("\nreal data: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
