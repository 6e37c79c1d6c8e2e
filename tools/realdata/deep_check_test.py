"""Tests of deep_check.py's own parts: the files it builds and how it asks unzip for an entry."""

import gzip
import os
import subprocess
import tempfile
import unittest
import zipfile
import zlib

import deep_check


class Sound:
    def __init__(self, data, label):
        self.data, self.label, self.kind = data, label, "wav"


WAVE = b"RIFF" + (36).to_bytes(4, "little") + b"WAVEfmt " + bytes(28)


class BuiltStreamsTest(unittest.TestCase):
    def test_each_stream_lies_at_its_offset_and_gives_the_sound_back(self):
        sounds = [Sound(WAVE + bytes([n]) * 300, f"s{n}") for n in range(4)]
        for container in ("gzip", "zlib"):
            with self.subTest(container), tempfile.TemporaryDirectory() as directory:
                path = os.path.join(directory, "built")
                expected = deep_check.build_streams(sounds, container, path)
                data = open(path, "rb").read()
                for number, item in enumerate(expected):
                    ((kind, member, offset),) = item.inner
                    self.assertEqual((kind, member), (container, None))
                    stream = bytearray(data[offset:])
                    if container == "gzip":
                        # Every other member has the game archives' first two bytes.
                        first = b"\x1e\x8c" if number % 2 == 0 else b"\x1f\x8b"
                        self.assertEqual(bytes(stream[:2]), first)
                        stream[:2] = b"\x1f\x8b"
                        inflated = zlib.decompressobj(31).decompress(bytes(stream))
                    else:
                        inflated = zlib.decompressobj().decompress(bytes(stream))
                    self.assertEqual(inflated, sounds[number].data)


class UnzipTest(unittest.TestCase):
    @unittest.skipUnless(subprocess.run(["which", "unzip"], capture_output=True).returncode == 0,
                         "unzip is not installed")
    def test_an_entry_name_with_wildcards_gives_that_entry_alone(self):
        with tempfile.TemporaryDirectory() as directory:
            path = os.path.join(directory, "a.pk3")
            with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
                archive.writestr("sound/[a].wav", b"one")
                archive.writestr("sound/a.wav", b"two")
                archive.writestr("sound/*.wav", b"three")
            self.assertEqual(deep_check.unzip_bytes(path, "sound/[a].wav"), b"one")
            self.assertEqual(deep_check.unzip_bytes(path, "sound/*.wav"), b"three")
            self.assertEqual(deep_check.unzip_bytes(path, "sound/a.wav"), b"two")

    def test_the_deflated_sounds_of_a_pk3_are_expected_by_content(self):
        with tempfile.TemporaryDirectory() as directory:
            path = os.path.join(directory, "a.pk3")
            with zipfile.ZipFile(path, "w") as archive:
                archive.writestr("music/theme.dat", WAVE, zipfile.ZIP_DEFLATED)
                archive.writestr("textures/wall.tga", b"not a sound", zipfile.ZIP_DEFLATED)
                archive.writestr("sound/stored.wav", WAVE, zipfile.ZIP_STORED)
            expected, stored = deep_check.pk3_expected(path)
            self.assertEqual([(item.label, item.data, item.inner) for item in expected],
                             [("music/theme.dat", WAVE, (("zip", "music/theme.dat", 0),))])
            self.assertEqual(stored, 1)


if __name__ == "__main__":
    unittest.main()
