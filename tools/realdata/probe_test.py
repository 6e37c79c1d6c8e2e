"""The switch probe: its tiny files are real files of their kinds, and it tells a missing switch
from a broken one."""

import os
import stat
import subprocess
import sys
import tempfile
import unittest

import probe

HERE = os.path.dirname(os.path.abspath(__file__))


def decoded(command, data, suffix):
    """What a real player prints for the data, the file's path put where the command has {}."""
    with tempfile.NamedTemporaryFile(suffix=suffix) as handle:
        handle.write(data)
        handle.flush()
        arguments = [handle.name if part == "{}" else part for part in command]
        return subprocess.run(arguments, capture_output=True, check=True).stdout


class TinyFilesTest(unittest.TestCase):
    """A probe file that a real player rejects would make the gate skip a kind that works."""

    def test_real_players_read_the_tiny_files(self):
        rows = [
            ("IT module with one sample and one pattern", ["openmpt123", "--info", "{}"],
             probe.tiny_impulse_module(), ".it",
             lambda out: b"Samples....: 1" in out and b"Patterns...: 1" in out),
            ("MPEG audio: eight frames of 1,152 stereo samples", ["mpg123", "-q", "-s", "{}"],
             probe.tiny_mpeg_audio(), ".mp3", lambda out: len(out) == 8 * 1152 * 2 * 2),
            ("wave of 64 samples", ["sox", "{}", "-t", "raw", "-"], probe.tiny_wave(), ".wav",
             lambda out: len(out) == 64),
        ]
        for name, command, data, suffix, holds in rows:
            with self.subTest(name):
                self.assertTrue(holds(decoded(command, data, suffix)))


FAKE_PROGRAM = """#!/bin/sh
# Knows /MP3; names STRICT (this line) without finding anything with it.
if [ "$2" = "/MP3" ]; then printf '\\n\\320\\235\\320\\260\\320\\271\\320\\264\\320\\265\\320\\275 MP3\\n'; fi
"""


class ProbeTest(unittest.TestCase):
    def run_probe(self, script):
        with tempfile.TemporaryDirectory() as directory:
            program = os.path.join(directory, "zephran")
            with open(program, "w", encoding="utf-8") as out:
                out.write(script)
            os.chmod(program, stat.S_IRWXU)
            return subprocess.run([sys.executable, os.path.join(HERE, "probe.py"), "--program",
                                   program], capture_output=True, text=True)

    def test_working_missing_and_broken_switches(self):
        result = self.run_probe(FAKE_PROGRAM)
        self.assertEqual(result.stdout.split(), ["MP3"])
        self.assertIn("skipped: /IT is not in", result.stderr)
        self.assertIn("probe: /STRICT: the program names it but does not find", result.stderr)
        self.assertEqual(result.returncode, 1)

    def test_a_program_without_the_switches_skips_them_all(self):
        result = self.run_probe("#!/bin/sh\nexit 0\n")
        self.assertEqual(result.stdout.split(), [])
        self.assertEqual(result.stderr.count("skipped: "), len(probe.PROBES))
        self.assertEqual(result.returncode, 0)


if __name__ == "__main__":
    unittest.main()
