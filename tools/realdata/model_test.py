"""The model of the measuring rules against the rules' own worked numbers.

The real-data test trusts model.py as its second opinion on every find, so the model is pinned
here on small files built field by field."""

import unittest

import model
from kinds import NEW_SLOTS, SLOTS, classify


def put(buffer, at, value):
    buffer[at : at + len(value)] = value


def le(value, width):
    return value.to_bytes(width, "little", signed=value < 0)


def be(value, width):
    return value.to_bytes(width, "big")


def mod_file(tag, highest, sample_words=(), size=None):
    data = bytearray(1084)
    for k, words in enumerate(sample_words):
        put(data, 42 + 30 * k, be(words, 2))
    data[952 + 5] = highest  # a later order position counts as much as the first
    put(data, 1080, tag)
    return data + bytes(max(0, (size or 0) - len(data)))


def s3m_file(flags, sample_paragraph, sample_length, size):
    data = bytearray(size)
    put(data, 44, b"SCRM")
    put(data, 32, le(2, 2) + le(1, 2) + le(0, 2))  # orders, instruments, patterns
    put(data, 53, b"\xfc")
    put(data, 98, le(13, 2))  # the header at paragraph 13, behind a 32-byte pan table
    header = 13 * 16
    put(data, header + 14, le(sample_paragraph, 2) + le(sample_length, 2))
    data[header + 31] = flags
    put(data, header + 76, b"SCRS")
    return data


def wave_file(riff_length, data_length, form=b"WAVE"):
    """A RIFF form with a 16-byte "fmt " chunk and a "data" chunk of data_length bytes."""
    fmt = b"fmt " + le(16, 4) + bytes(16)
    return b"RIFF" + le(riff_length, 4) + form + fmt + b"data" + le(data_length, 4) + bytes(
        data_length)


def midi_file(track_lengths, tail=b"JUNK"):
    data = bytearray(b"MThd" + be(6, 4) + bytes(6))
    for length in track_lengths:
        data += b"MTrk" + be(length, 4) + bytes(length)
    return data + tail


def xm_file():
    data = bytearray(336)
    put(data, 0, b"Extended Module: ")
    put(data, 60, le(276, 4))
    put(data, 70, le(1, 2) + le(1, 2))
    pattern = bytearray(109)
    put(pattern, 0, le(9, 4))
    put(pattern, 7, le(100, 2))
    instrument = bytearray(263)
    put(instrument, 0, le(263, 4))
    put(instrument, 27, le(1, 2))
    sample_header = le(1000, 4) + bytes(36)
    return data + pattern + instrument + sample_header + bytes(1000)


def voc_file(blocks, first_block=26):
    data = bytearray(b"Creative Voice File\x1a" + le(first_block, 2) + bytes(4))
    data += bytes(max(0, first_block - len(data)))
    for block_type, length in blocks:
        data += bytes([block_type]) + le(length, 3) + bytes(length)
    return data + b"\x00"


def mtm_file():
    data = bytearray(b"MTM\x10" + bytes(62))
    put(data, 24, le(400, 2))
    data[26] = 49
    data[30] = 31
    for k in range(31):
        data += bytes(22) + le(100000 // 31 + (1 if k < 100000 % 31 else 0), 4) + bytes(11)
    return data + bytes(181341 - len(data))


def stm_file():
    data = bytearray(48 + 31 * 32)
    put(data, 20, b"!Scream!\x1a")
    for record, paragraph, length in ((3, 100, 111), (7, 100, 777), (5, 50, 555)):
        put(data, 62 + 32 * record, le(paragraph, 2) + le(length, 2))
    return data + bytes(100 * 16 + 111 - len(data))


class MeasureTest(unittest.TestCase):
    def test_worked_sizes(self):
        rows = [
            ("16CH, highest order 9", model.measure_mod_1xch,
             mod_file(b"16CH", 9, size=42044), 1080, 42044),
            ("8CHN, one pattern", model.measure_mod_chn, mod_file(b"8CHN", 0, size=3132), 1081,
             3132),
            ("M.K. with FFFFh and 8000h words", model.measure_mod_mk,
             mod_file(b"M.K.", 0, (0xFFFF, 0x8000), size=1084 + 1024 + 131070 + 65536), 1080,
             1084 + 1024 + 131070 + 65536),
            ("S3M 8-bit sample at 1000h", model.measure_s3m, s3m_file(0, 0x1000, 40000, 105536),
             44, 105536),
            ("S3M 16-bit sample", model.measure_s3m, s3m_file(4, 0x1000, 40000, 145536), 44,
             145536),
            ("S3M 16-bit stereo sample", model.measure_s3m, s3m_file(6, 0x1000, 40000, 225536),
             44, 225536),
            ("STM tie goes to the lower record", model.measure_stm, stm_file(), 20, 1711),
            ("MTM of 181,341 bytes", model.measure_mtm, mtm_file(), 0, 181341),
            ("WAV of length 0", model.measure_wav, b"RIFF" + bytes(4), 0, 8),
            ("WAV whose RIFF length is the header alone", model.measure_wav,
             wave_file(36, 100) + bytes(20), 0, 144),
            ("WAV whose RIFF length is 4 short", model.measure_wav, wave_file(132, 100), 0, 144),
            ("WAV whose data runs past the file", model.measure_wav, wave_file(36, 200)[:144], 0,
             44),
            ("RIFF form other than WAVE", model.measure_wav, wave_file(36, 100, b"AVI "), 0, 44),
            ("MIDI 14 + 108 + 208", model.measure_midi, midi_file([100, 200]), 0, 330),
            ("MIDI ending at the file's end", model.measure_midi, midi_file([100], b""), 0, 122),
            ("XM of 1,748 bytes", model.measure_xm, xm_file(), 0, 1748),
            ("VOC standard file", model.measure_voc, voc_file([(1, 10)]), 0, 26 + 14 + 1),
            ("VOC type 9 walked over", model.measure_voc, voc_file([(9, 12), (1, 2)]), 0,
             26 + 16 + 6 + 1),
            ("VOC first block at 0", model.measure_voc, voc_file([], first_block=0), 0, 1),
        ]
        for name, measure, data, cursor, size in rows:
            with self.subTest(name):
                source = model._Source(bytes(data))
                self.assertEqual(measure(source, cursor)[2], size)

    def test_drops(self):
        rows = [
            ("MOD one byte past the end", model.measure_mod_1xch,
             mod_file(b"16CH", 9, size=42043), 1080, model.Rejected),
            ("CHN after a zero digit", model.measure_mod_chn, mod_file(b"0CHN", 0, size=3132),
             1081, model.Rejected),
            ("S3M sample past the end", model.measure_s3m, s3m_file(4, 0x1000, 40000, 145535),
             44, model.Rejected),
            ("MIDI track 2 bytes before the end", model.measure_midi, midi_file([100], b"xy"), 0,
             model.ShortRead),
            ("XM title cut off", model.measure_xm, b"Extended Module: " + bytes(19), 0,
             model.ShortRead),
        ]
        for name, measure, data, cursor, error in rows:
            with self.subTest(name):
                with self.assertRaises(error):
                    measure(model._Source(bytes(data)), cursor)


class ScanTest(unittest.TestCase):
    def test_lowest_position_in_a_chunk_is_handled_first(self):
        wave = b"RIFF" + le(4, 4) + b"WAVE"
        module = mod_file(b"M.K.", 0, size=2108)
        data = bytes(100) + wave + bytes(50) + bytes(module)
        finds = model.reported(model.scan(data, model.slots_for({"wav", "mod"})))
        self.assertEqual([(f.kind, f.start, f.size) for f in finds],
                         [("wav", 100, 12), ("mod", 162, 2108)])

    def test_short_read_drops_the_hit_and_the_scan_goes_on(self):
        cut_stm = bytes(20) + b"!Scream!\x1a" + bytes(10)  # its instrument table is cut off
        data = cut_stm + b"RIFF" + le(0, 4)
        hits = model.scan(data, model.slots_for({"stm", "wav"}))
        self.assertEqual([(h.slot, h.position, h.outcome) for h in hits],
                         [(1, 20, "short read"), (14, 39, "find")])

    def test_marker_test_steps_one_byte(self):
        data = bytes(20) + b"!Scream!" + b"!Scream!\x1a" + bytes(1100)
        hits = model.scan(data, model.slots_for({"stm"}))
        self.assertEqual([(h.position, h.outcome) for h in hits[:2]],
                         [(20, "reject"), (28, "reject")])
        self.assertEqual(hits[0].reason, "marker byte 21h")

    def test_signature_starting_at_the_last_byte_of_a_chunk_is_found(self):
        data = bytes(32767) + b"RIFF" + le(0, 4) + bytes(100)
        finds = model.reported(model.scan(data, model.slots_for({"wav"})))
        self.assertEqual([(f.start, f.size) for f in finds], [(32767, 8)])

    def test_dropped_xm_hit_is_still_reported_by_its_kind_line(self):
        data = bytes(5) + b"Extended Module: " + bytes(10)
        finds = model.reported(model.scan(data, model.slots_for({"xm"})))
        self.assertEqual([(f.kind, f.start, f.size) for f in finds], [("xm", 5, None)])

    def test_other_kind_hit_steps_over_a_signature_inside_its_own(self):
        # "IMPM" ends in the "M" of an "M.K." tag: with the IT slot enabled its hit moves the
        # cursor past that "M", so the module behind the tag is not seen. ("IMP" in the last
        # three orders names pattern 50h: the module holds 81 patterns.)
        module = bytearray(mod_file(b"M.K.", 0, size=1084 + 81 * 1024))
        put(module, 1077, b"IMP")
        alone = model.scan(bytes(module), model.slots_for({"mod"}))
        with_it = model.scan(bytes(module), model.slots_for({"mod"}), model.other_slots({"IT"}))
        self.assertEqual([(h.slot, h.position, h.outcome) for h in alone], [(3, 1080, "find")])
        self.assertEqual([(h.slot, h.position, h.outcome) for h in with_it],
                         [(18, 1077, "other kind")])

    def test_other_kind_hits_leave_the_finds_around_them(self):
        wave = b"RIFF" + le(4, 4) + b"WAVE"
        data = b"\xff\xf3\xff\xf3OggS" + wave + b"fLaC" + wave
        hits = model.scan(data, model.slots_for({"wav"}), model.other_slots({"MP3", "OGG"}))
        self.assertEqual([(h.slot, h.position, h.outcome) for h in hits],
                         [(26, 0, "other kind"), (26, 2, "other kind"), (21, 4, "other kind"),
                          (14, 8, "find"), (14, 24, "find")])

    def test_kept_occurrences_give_the_hits_of_the_chunked_search(self):
        # Signatures on both sides of chunk borders, two at one position (the lower slot first),
        # and the last one ending at the file's end.
        data = bytearray(3 * model.CHUNK + 100)
        for at, signature in ((0, b"MThd"), (model.CHUNK - 2, b"RIFF"), (model.CHUNK - 1, b"CHN"),
                              (model.CHUNK + 5, b"M.K."), (2 * model.CHUNK - 20, b"IMPM"),
                              (2 * model.CHUNK + 3, b"\xff\xf3"), (len(data) - 4, b"OggS")):
            put(data, at, signature)
        data = bytes(data)
        slots = sorted(model.slots_for({"wav", "mid", "mod"}) + model.other_slots({"IT", "MP3",
                                                                                    "OGG"}))
        finder = model._HitFinder(data, slots)
        for cursor in (0, 1, model.CHUNK - 2, model.CHUNK - 1, model.CHUNK, 2 * model.CHUNK,
                       len(data) - 4, len(data) - 3):
            with self.subTest(cursor=cursor):
                self.assertEqual(finder.first(cursor), model._first_hit(data, cursor, slots))


class ClassifyTest(unittest.TestCase):
    def test_kind_slot_and_signature_offset_come_from_the_content(self):
        rows = [
            ("M.K. module", bytes(mod_file(b"M.K.", 0)), ("mod", 3, 1080)),
            ("8CHN module", bytes(mod_file(b"8CHN", 0)), ("mod", 4, 1081)),
            ("10CH module", bytes(mod_file(b"10CH", 0)), ("mod", 5, 1080)),
            ("12CH module", bytes(mod_file(b"12CH", 0)), ("mod", 9, 1080)),
            ("16CH module", bytes(mod_file(b"16CH", 0)), ("mod", 13, 1080)),
            ("4TZ module", bytes(mod_file(b"4TZ ", 0)), ("mod", 6, 1081)),
            ("S3M named anything", bytes(s3m_file(0, 0, 0, 300)), ("s3m", 2, 44)),
            ("STM", bytes(stm_file()), ("stm", 1, 20)),
            ("XM", xm_file(), ("xm", 17, 0)),
            ("text", b"just some text" * 100, None),
            ("IT", b"IMPM" + bytes(200), ("it", 18, 0)),
            ("AIFF-C", b"FORM" + be(4, 4) + b"AIFC", ("aifc", 19, 0)),
            ("8SVX", b"FORM" + be(4, 4) + b"8SVX", ("8svx", 19, 0)),
            ("IFF picture", b"FORM" + be(4, 4) + b"ILBM", None),
            ("AU", b".snd" + be(24, 4) + bytes(16), ("au", 20, 0)),
            ("Ogg Opus", b"OggS" + bytes(22) + b"\x01" + b"\x13OpusHead", ("opus", 21, 0)),
            ("Ogg Vorbis", b"OggS" + bytes(22) + b"\x01" + b"\x1e\x01vorbis", ("ogg", 21, 0)),
            ("FLAC", b"fLaC" + bytes(38), ("flac", 22, 0)),
            ("MP3 with a tag", b"ID3\x04" + bytes(20), ("mp3", 23, 0)),
            ("MPEG 2 Layer III", b"\xff\xf3\x84\xc4" + bytes(20), ("mp3", 26, 0)),
            ("frame sync with bitrate 15", b"\xff\xfb\xf0\x00" + bytes(20), None),
        ]
        signatures = {slot: signature for slot, signature, _ in SLOTS + NEW_SLOTS}
        for name, data, expected in rows:
            with self.subTest(name):
                found = classify(data)
                self.assertEqual(found, expected)
                if found:
                    slot_signature = signatures[found[1]]
                    self.assertEqual(data[found[2] : found[2] + len(slot_signature)],
                                     slot_signature)


if __name__ == "__main__":
    unittest.main()
