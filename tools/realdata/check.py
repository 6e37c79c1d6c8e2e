"""The real-data test: real game music and sounds, packed into containers, found by the program.

usage: check.py [--program build/zephran] [--cache DIR] [--kinds wav,mod,...] [--seed N]
                [--modes default,strict,all,all-strict] [--new-switches IT,AIFF,...]
                [--report FILE] [--keep DIR]

Reads the files that fetch.sh collected, builds four containers from them (a blob with random
junk between the files, a tar, a zip of stored entries, a DOS executable with the files
appended), runs the program on each with every find saved (`echo a |`), and checks every
embedded file. The modes say which containers and switches:
- default: the eight kinds' files of the base packages, no switch (the table of the README);
- strict: the same containers with "/STRICT";
- all: every collected file of every kind, with "/ALL";
- all-strict: the containers of "all", with "/ALL /STRICT".
The kinds beyond the eight enter the "all" containers only for the switches that
--new-switches names (those the program has). In every mode:
- it is reported with its kind at its offset;
- the saved copy is exactly the bytes the program reported (start and size in the container);
- where the measured size is the file's real length, the copy is byte-identical to the file;
  where it is not, a real player renders the copy exactly as it renders the file;
- the program's finds of the eight kinds, hit by hit, are those of an independent model of the
  measuring rules (model.py), so a recogniser that measures differently from its rule is caught
  too; the other kinds' hits only move the model's cursor. With "/STRICT" the finds must be
  among the model's (a check drops a find, it never adds or moves one), and every embedded file
  must come out exactly as in the same containers' run without "/STRICT": a real file that
  "/STRICT" drops fails the test, by name.
A file the program does not report, or whose copy does not play the same, fails the test
unless it is listed in known_exceptions.tsv with the bytes that cause it. A file of the kinds
beyond the eight whose copy is not byte-exact but plays the same must be listed with its cause
in known_differences.tsv. Finds where nothing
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
from kinds import ALL_KINDS, KINDS, NEW_KINDS, classify, kinds_of_switches  # noqa: E402
from kinds import NEW_SWITCH_NAMES, NEW_SWITCHES, switch_of  # noqa: E402
from report_parser import parse  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
EXE_WARNING = "ВНИМАНИЕ! Файл является EXEшником"
PACKER_LINES = ("Файл возможно упакован", "Упакован")
TWILIGHT_ZONE = "Найден MOD от TWILIGHT ZONE"


@dataclass(frozen=True)
class Mode:
    """One way of running the program over one set of containers."""

    name: str
    group: str  # "base": the eight kinds of the base packages; "all": every collected file
    strict: bool
    reference: str = None  # the mode whose run of the same containers a strict run must match


MODES = {
    "default": Mode("default", "base", False),
    "strict": Mode("strict", "base", True, "default"),
    "all": Mode("all", "all", False),
    "all-strict": Mode("all-strict", "all", True, "all"),
}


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
    group: str  # "base" or "more": the packages it came from (collect.py)

    def data(self):
        with open(self.path, "rb") as handle:
            return handle.read()


def load_collection(cache):
    items = []
    with open(os.path.join(cache, "files.tsv"), encoding="utf-8") as table:
        for line in table:
            digest, kind, length, package, path, group = line.rstrip("\n").split("\t")
            stored = os.path.join(cache, "files", f"{digest}.{kind}")
            item = Item(digest, kind, int(length), f"{package}/{path}", stored, 0, 0, group)
            _, item.slot, item.signature_offset = classify(item.data())
            items.append(item)
    return items


def checksums(items):
    return {item.path: hashlib.sha256(item.data()).hexdigest() for item in items}


def tsv_rows(path):
    """The fields of every row of a tab-separated table, without blank and comment lines; none
    when the table does not exist."""
    if not os.path.exists(path):
        return
    with open(path, encoding="utf-8") as table:
        for line in table:
            if line.strip() and not line.startswith("#"):
                yield line.rstrip("\n").split("\t")


def load_exceptions(path):
    """(sha256 prefix, container or *) -> (status, reason) of every accepted exception."""
    return {(prefix, container): (status, reason)
            for prefix, container, status, reason in tsv_rows(path)}


def load_differences(path):
    """sha256 prefix -> (kind, "shorter" or "longer", cause) of every known difference."""
    return {prefix: (kind, direction, cause) for prefix, kind, direction, cause in tsv_rows(path)}


def known_difference(differences, item):
    for prefix, value in differences.items():
        if item.sha256.startswith(prefix):
            return prefix, value
    return None, None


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


def program_switches(mode, kinds, all_kinds):
    """The switches after the container's name: none for every default kind, "/ALL" for every
    kind there is, else one per kind switch, and "/STRICT" in a strict mode."""
    if set(kinds) == set(all_kinds):
        switches = [] if mode.group == "base" else ["/ALL"]
    else:
        switches = list(dict.fromkeys(f"/{switch_of(kind)}" for kind in kinds))
    return switches + (["/STRICT"] if mode.strict else [])


class ContainerRun:
    def __init__(self, container, mode, program, kinds, switches, judge, workdir):
        self.container = container
        self.mode = mode
        self.program = program
        self.kinds = kinds
        self.switches = switches
        self.judge = judge
        self.workdir = workdir
        self.failures = []
        self.outcomes = []
        self.strays = []
        self.size = 0

    def fail(self, message):
        self.failures.append(f"{self.mode.name}: {self.container.name}: {message}")

    def run(self, items_by_sha):
        run_dir = os.path.join(self.workdir, f"run-{self.container.name}")
        os.makedirs(run_dir)
        name = os.path.basename(self.container.path)
        with open(self.container.path, "rb") as handle:
            data = handle.read()
        self.size = len(data)
        arguments = [self.program, name] + self.switches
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
        others = model.other_slots({switch_of(kind) for kind in self.kinds if kind in NEW_KINDS})
        hits = model.scan(data, model.slots_for(self.kinds), others)
        covered, end = self.finds_the_model_covers(reported, len(data))
        self.compare_with_model(covered, model.reported(h for h in hits if h.position < end))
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

    @staticmethod
    def finds_the_model_covers(reported, size):
        """The eight kinds' finds, and where the scan ended: at a find of another kind whose
        copy runs out of the container (the failed copy read ends the scan; the model does not
        measure that kind), else at the container's end."""
        covered = []
        for find in reported:
            if find.kind not in NEW_KINDS:
                covered.append(find)
            elif find.size is not None and find.start + find.size > size:
                return covered, find.start
        return covered, size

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
        if self.mode.strict:
            self.compare_as_subsequence(got, want)
            return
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

    def compare_as_subsequence(self, got, want):
        """With header checks the finds are the rules' finds less the dropped ones, in order."""
        remaining = iter(want)
        for index, find in enumerate(got):
            if not any(find == candidate for candidate in remaining):
                self.fail(f"find {index}: the program reports {find[0]} at {find[1]} size "
                          f"{find[2]}, which is not among the rules' finds in that order")
                return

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
                if hit.outcome == "other kind":
                    return (f"its signature is a hit of slot {hit.slot} there; the program "
                            f"reports no find of it")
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
    per_kind = {kind: defaultdict(int) for kind in ALL_KINDS}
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
    rows = [(kind, per_kind[kind]) for kind in ALL_KINDS if per_kind[kind]["embedded"]]
    total = defaultdict(int)
    for _, counts in rows:
        for key, value in counts.items():
            total[key] += value
    return rows + [("all", total)]


class Verdicts:
    """The accepted exceptions and known differences, and which of them the runs used."""

    def __init__(self, exceptions, differences):
        self.exceptions = exceptions
        self.differences = differences
        self.used_exceptions = set()
        self.used_differences = set()
        self.failures = []

    def mark(self, run, outcome):
        """The mark of an outcome in the report; a bad one that is not accepted fails."""
        item = outcome.item
        place = f"{run.mode.name}: {run.container.name}: {item.kind} {item.name} at {outcome.offset}"
        key, accepted = accepted_exception(self.exceptions, item, run.container.name)
        bad = outcome.status in ("missing", "unloadable") or outcome.note.startswith("the judge")
        if bad and accepted and accepted[0] == outcome.status:
            self.used_exceptions.add(key)
            return " (accepted exception)"
        if bad:
            self.failures.append(f"{place}: {outcome.status}: {outcome.note}")
            return " (FAIL)"
        if outcome.status == "judged" and item.kind in NEW_KINDS:
            direction = "shorter" if outcome.measured < item.length else "longer"
            prefix, known = known_difference(self.differences, item)
            if known and known[:2] == (item.kind, direction):
                self.used_differences.add(prefix)
                return f" (known difference: {known[2]})"
            self.failures.append(f"{place}: measured {outcome.measured} of {item.length} and "
                                 f"plays the same, but known_differences.tsv gives no cause")
            return " (FAIL: no known cause)"
        return ""

    def stale(self, outcomes, kinds):
        """Listed exceptions and differences that no run showed, for files that were searched."""
        searched = [o for o in outcomes if o.item.kind in kinds and o.status != "not searched"]
        failures = []
        for key in sorted(set(self.exceptions) - self.used_exceptions):
            if any(o.item.sha256.startswith(key[0]) for o in searched):
                failures.append(f"listed exception no longer happens: {key[0]} {key[1]} "
                                f"{self.exceptions[key][0]}")
        for prefix in sorted(set(self.differences) - self.used_differences):
            if any(o.item.sha256.startswith(prefix) for o in searched):
                failures.append(f"listed difference no longer happens: {prefix} "
                                f"{self.differences[prefix][1]}")
        return failures


def outcome_lines(run, verdicts):
    """The report's lines for one container's files that are not simply byte-exact."""
    lines = []
    for outcome in run.outcomes:
        if outcome.status in ("exact", "not searched") and not outcome.note:
            continue
        mark = verdicts.mark(run, outcome)
        size_text = "" if outcome.measured is None else (
            f", measured {outcome.measured} of {outcome.item.length}")
        lines.append(f"- {outcome.status}{mark}: {outcome.item.kind} {outcome.item.name} at "
                     f"{outcome.offset}{size_text}: {outcome.note}")
    lines.append(f"- finds where nothing was embedded: {len(run.strays)}")
    for find, place in run.strays:
        lines.append(f"  - {find.kind} at {find.start}, size {find.size}: {place}")
    return lines


def compare_with_reference(run, reference):
    """A strict run against the run of the same container without "/STRICT": every embedded
    file comes out the same, and the finds where nothing was embedded are only fewer. Returns
    the failures and the report's line on the dropped finds."""
    failures = []
    for strict, plain in zip(run.outcomes, reference.outcomes):
        if (strict.status, strict.measured) != (plain.status, plain.measured):
            item = strict.item
            what = "drops" if strict.status == "missing" else "changes"
            failures.append(
                f"{run.mode.name}: {run.container.name}: /STRICT {what} the real file "
                f"{item.kind} {item.name} at {strict.offset}: {plain.status} "
                f"(measured {plain.measured}) without it, {strict.status} (measured "
                f"{strict.measured}) with it{': ' + strict.note if strict.note else ''}")
    place = lambda pair: (pair[0].kind, pair[0].start, pair[0].size)  # noqa: E731
    plain_strays = {place(pair) for pair in reference.strays}
    strict_strays = {place(pair) for pair in run.strays}
    for kind, start, size in sorted(strict_strays - plain_strays):
        failures.append(f"{run.mode.name}: {run.container.name}: /STRICT adds a find: {kind} "
                        f"at {start} size {size}")
    dropped = len(plain_strays - strict_strays)
    return failures, f"- finds where nothing was embedded that /STRICT drops: {dropped}"


def build_report(mode_runs, verdicts, seed, kinds):
    """The report as markdown, and the failures it finds."""
    failures = []
    report = []
    all_outcomes = []
    for mode, (runs, mode_kinds, switches) in mode_runs.items():
        files = {o.item.sha256 for run in runs for o in run.outcomes}
        report += [f"## {mode.name}: switches {' '.join(switches) or 'none'}", "",
                   f"Real data: {len(files)} distinct files, seed {seed}, kinds "
                   f"{','.join(mode_kinds)}", ""]
        references = mode_runs.get(MODES[mode.reference]) if mode.reference else None
        outcomes = []
        for index, run in enumerate(runs):
            outcomes += run.outcomes
            report += [f"### {run.container.name} ({run.size} bytes)", "",
                       format_table(tally(run.outcomes)), ""]
            report += outcome_lines(run, verdicts)
            if references:
                more, line = compare_with_reference(run, references[0][index])
                failures += more
                report.append(line)
            report.append("")
        report += ["### all containers", "", format_table(tally(outcomes)), ""]
        all_outcomes += outcomes
    failures += verdicts.failures + verdicts.stale(all_outcomes, kinds)
    return "\n".join(report), failures


def parse_list(text, allowed, what):
    values = [value for value in text.split(",") if value]
    unknown = [value for value in values if value not in allowed]
    if unknown:
        sys.exit(f"unknown {what} {','.join(unknown)}; they are {','.join(allowed)}")
    return values


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", default=os.path.join(REPO, "build", "zephran"))
    parser.add_argument("--cache", default=os.environ.get(
        "REALDATA_CACHE", os.path.join(REPO, ".cache", "realdata")))
    parser.add_argument("--kinds", default=",".join(ALL_KINDS),
                        help="search only these kinds (the program gets their switches)")
    parser.add_argument("--modes", default="default",
                        help="comma-separated: default, strict, all, all-strict")
    parser.add_argument("--new-switches", default=",".join(NEW_SWITCH_NAMES),
                        help="the kind switches beyond the eight that the program has")
    parser.add_argument("--seed", type=int, default=5)
    parser.add_argument("--report", help="also write the report (markdown) to this file")
    parser.add_argument("--keep", help="build and run in this new directory and keep it")
    parser.add_argument("--exceptions", default=os.path.join(HERE, "known_exceptions.tsv"))
    parser.add_argument("--differences", default=os.path.join(HERE, "known_differences.tsv"))
    args = parser.parse_args()
    kinds = parse_list(args.kinds, ALL_KINDS, "kind")
    new_switches = parse_list(args.new_switches, NEW_SWITCH_NAMES, "switch")
    modes = [MODES[name] for name in parse_list(args.modes, list(MODES), "mode")]
    for mode in list(modes):  # a strict run is compared with the run without /STRICT
        if mode.reference and MODES[mode.reference] not in modes:
            modes.insert(modes.index(mode), MODES[mode.reference])
    present = kinds_of_switches(new_switches)
    kinds_by_group = {
        "base": [kind for kind in kinds if kind in KINDS],
        "all": [kind for kind in kinds if kind in KINDS or kind in present],
    }
    all_of_group = {"base": list(KINDS), "all": list(KINDS) + present}
    missing = judges.missing_judges(kinds_by_group["all"] if any(
        mode.group == "all" for mode in modes) else ())
    if missing:
        sys.exit(f"judges not installed: {', '.join(missing)}")
    program = os.path.abspath(args.program)
    items = load_collection(args.cache)
    if not items:
        sys.exit(f"no collected files in {args.cache}: run tools/realdata/fetch.sh")
    before = checksums(items)
    items_by_sha = {item.sha256: item for item in items}
    members = {
        "base": [item for item in items if item.group == "base" and item.kind in KINDS],
        "all": [item for item in items if item.kind in KINDS or item.kind in present],
    }
    verdicts = Verdicts(load_exceptions(args.exceptions), load_differences(args.differences))

    if args.keep and os.path.exists(args.keep):
        sys.exit(f"--keep {args.keep}: the directory exists already")
    workdir = args.keep or tempfile.mkdtemp(prefix="zephran-realdata-")
    os.makedirs(workdir, exist_ok=True)
    judge = Judge()
    mode_runs = {}
    failures = []
    built = {}
    try:
        for mode in modes:
            group = mode.group
            if group not in built:
                directory = os.path.join(workdir, f"containers-{group}")
                os.makedirs(directory)
                built[group] = containers.build_all(members[group], directory, args.seed)
            mode_kinds = kinds_by_group[group]
            switches = program_switches(mode, mode_kinds, all_of_group[group])
            mode_dir = os.path.join(workdir, f"mode-{mode.name}")
            os.makedirs(mode_dir)
            runs = []
            for container in built[group]:
                run = ContainerRun(container, mode, program, mode_kinds, switches, judge,
                                   mode_dir)
                run.run(items_by_sha)
                runs.append(run)
                failures += run.failures
            mode_runs[mode] = (runs, mode_kinds, switches)
    finally:
        if not args.keep:
            shutil.rmtree(workdir, ignore_errors=True)
    if checksums(items) != before:
        failures.append("a collected file was changed during the test")

    text, report_failures = build_report(mode_runs, verdicts, args.seed, kinds)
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
    print(f"\nreal data: all checks passed ({', '.join(mode.name for mode in modes)})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
