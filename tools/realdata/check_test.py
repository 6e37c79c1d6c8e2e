"""The verdicts of the real-data check on built outcomes: switches per mode, known differences,
the /STRICT comparison, and judges that tell a cut copy from the original."""

import os
import subprocess
import tempfile
import unittest

import check
import judges
from containers import Container, Entry
from report_parser import ReportedFind


def item(kind="it", length=1000, sha256="ab" * 32, name="pkg/song"):
    return check.Item(sha256, kind, length, name, f"/nonexistent/{name}", 18, 0, "more")


def run_with(mode, outcomes, strays=()):
    container = Container("blob", "/nonexistent/BLOB.DAT", [])
    run = check.ContainerRun(container, check.MODES[mode], "zephran", [], [], None, "/tmp")
    run.outcomes = list(outcomes)
    run.strays = list(strays)
    return run


class SwitchesTest(unittest.TestCase):
    def test_switches_per_mode(self):
        all_kinds = list(check.KINDS) + ["it", "aiff", "aifc", "8svx"]
        rows = [
            ("default kinds", "default", list(check.KINDS), []),
            ("default kinds, strict", "strict", list(check.KINDS), ["/STRICT"]),
            ("some default kinds", "default", ["wav", "mid"], ["/WAV", "/MID"]),
            ("every kind there is", "all", all_kinds, ["/ALL"]),
            ("every kind, strict", "all-strict", all_kinds, ["/ALL", "/STRICT"]),
            ("the three FORM kinds ask for one switch", "all", ["mod", "aiff", "aifc", "8svx"],
             ["/MOD", "/AIFF"]),
        ]
        for name, mode, kinds, expected in rows:
            with self.subTest(name):
                group = check.MODES[mode].group
                every = list(check.KINDS) if group == "base" else all_kinds
                self.assertEqual(check.program_switches(check.MODES[mode], kinds, every),
                                 expected)


class KnownDifferencesTest(unittest.TestCase):
    def judged(self, measured, kind="it"):
        return check.Outcome(item(kind), 100, "judged", measured, "12 zero bytes after it")

    def test_a_new_kind_copy_that_plays_the_same_needs_a_listed_cause(self):
        verdicts = check.Verdicts({}, {})
        mark = verdicts.mark(run_with("all", []), self.judged(988))
        self.assertIn("FAIL", mark)
        self.assertIn("known_differences.tsv gives no cause", verdicts.failures[0])
        self.assertIn("pkg/song", verdicts.failures[0])

    def test_a_listed_cause_explains_it_only_in_its_direction(self):
        rows = [
            ("listed shorter, measured shorter", 988, [], "known difference: padding"),
            ("listed shorter, measured longer", 1012, ["no cause"], "FAIL"),
        ]
        for name, measured, failures, mark in rows:
            with self.subTest(name):
                verdicts = check.Verdicts({}, {"abab": ("it", "shorter", "padding")})
                self.assertIn(mark, verdicts.mark(run_with("all", []), self.judged(measured)))
                self.assertEqual(len(verdicts.failures), len(failures))
                for text, failure in zip(failures, verdicts.failures):
                    self.assertIn(text, failure)

    def test_the_default_kinds_are_explained_by_their_reasons_alone(self):
        verdicts = check.Verdicts({}, {})
        self.assertEqual(verdicts.mark(run_with("all", []), self.judged(988, "s3m")), "")
        self.assertEqual(verdicts.failures, [])

    def test_a_listed_difference_that_no_longer_happens_fails(self):
        verdicts = check.Verdicts({}, {"abab": ("it", "shorter", "padding")})
        exact = check.Outcome(item(), 100, "exact", 1000)
        verdicts.mark(run_with("all", []), exact)
        stale = verdicts.stale([exact], ["it"])
        self.assertEqual(len(stale), 1)
        self.assertIn("abab", stale[0])
        self.assertEqual(verdicts.stale([exact], ["mod"]), [])  # not searched: not stale


class StrictComparisonTest(unittest.TestCase):
    def stray(self, start):
        return ReportedFind("mod", "Найден MOD", size=2000, start=start), "in the junk"

    def test_a_real_file_dropped_by_strict_is_named(self):
        song = item(name="pingus-data/music/song.it")
        plain = run_with("all", [check.Outcome(song, 4096, "exact", 1000)])
        strict = run_with("all-strict", [check.Outcome(song, 4096, "missing", None, "")])
        failures, _ = check.compare_with_reference(strict, plain)
        self.assertEqual(len(failures), 1)
        self.assertIn("/STRICT drops the real file it pingus-data/music/song.it at 4096",
                      failures[0])

    def test_strict_may_drop_strays_but_not_add_them(self):
        song = check.Outcome(item(), 0, "exact", 1000)
        plain = run_with("default", [song], [self.stray(10), self.stray(20)])
        rows = [
            ("one dropped", [self.stray(10)], [], "drops: 1"),
            ("one added", [self.stray(10), self.stray(20), self.stray(30)],
             ["/STRICT adds a find: mod at 30"], "drops: 0"),
        ]
        for name, strays, expected, line in rows:
            with self.subTest(name):
                failures, text = check.compare_with_reference(
                    run_with("strict", [song], strays), plain)
                self.assertEqual(len(failures), len(expected))
                for want, failure in zip(expected, failures):
                    self.assertIn(want, failure)
                self.assertTrue(text.endswith(line))

    def test_strict_finds_must_be_the_rules_finds_in_order(self):
        want = [("mod", 0, 10), ("wav", 50, 8), ("mid", 90, 22)]
        rows = [
            ("one dropped", [("mod", 0, 10), ("mid", 90, 22)], 0),
            ("all kept", want, 0),
            ("out of order", [("wav", 50, 8), ("mod", 0, 10)], 1),
            ("measured otherwise", [("mod", 0, 10), ("wav", 50, 9)], 1),
        ]
        for name, got, failures in rows:
            with self.subTest(name):
                run = run_with("strict", [])
                run.compare_as_subsequence(got, want)
                self.assertEqual(len(run.failures), failures)


class ModelCoverageTest(unittest.TestCase):
    def test_a_new_kind_find_that_runs_out_ends_what_the_model_is_held_to(self):
        finds = [ReportedFind("mod", "", 10, 0), ReportedFind("it", "", 50, 20),
                 ReportedFind("wav", "", 8, 80), ReportedFind("mp3", "", 500, 100),
                 ReportedFind("wav", "", 8, 700)]
        covered, end = check.ContainerRun.finds_the_model_covers(finds, 400)
        self.assertEqual([(f.kind, f.start) for f in covered], [("mod", 0), ("wav", 80)])
        self.assertEqual(end, 100)
        covered, end = check.ContainerRun.finds_the_model_covers(finds[:3], 400)
        self.assertEqual((len(covered), end), (2, 400))


class CutCopyTest(unittest.TestCase):
    """A copy that lost its end must not be judged to play like the original."""

    def test_cut_streams_do_not_play_the_same(self):
        rows = [("flac", "flac"), ("ogg", "ogg"), ("aiff", "aiff"), ("au", "au"), ("mp3", "mp3")]
        with tempfile.TemporaryDirectory() as directory:
            for kind, extension in rows:
                with self.subTest(kind):
                    whole = os.path.join(directory, f"whole.{extension}")
                    cut = os.path.join(directory, f"cut.{extension}")
                    width = [] if kind in ("ogg", "mp3") else ["-b", "16"]  # lossy: no width
                    subprocess.run(["sox", "-n", "-r", "8000", "-c", "1", *width, whole,
                                    "synth", "1", "sine", "440"], check=True)
                    with open(whole, "rb") as source, open(cut, "wb") as out:
                        data = source.read()
                        out.write(data[: len(data) - 200])
                    reference = judges.render(kind, whole)
                    try:
                        self.assertNotEqual(judges.render(kind, cut), reference)
                    except judges.Unreadable:
                        pass  # a judge that refuses the cut copy tells it apart too


if __name__ == "__main__":
    unittest.main()
