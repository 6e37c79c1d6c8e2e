import unittest

from kinds import NEW_SLOTS, SLOTS
from kinds_check import differences, missing_probes


def row(slot, signature, extension, switch, kind_line, default):
    return {"slot": slot, "signature": signature.hex(), "extension": extension,
            "switch": switch, "kind_line": kind_line, "default": default}


def rows_of_kinds_py():
    """The program's rows as kinds.py describes them."""
    rows = [row(slot, signature, "." + kind, "/" + kind.upper(),
                "Найден MIDI", True) for slot, signature, kind in SLOTS]
    # The MOD variants of /MODX are saved as MOD modules.
    rows += [row(slot, signature, ".mod" if switch == "MODX" else "." + switch.lower(),
                 "/" + switch, "Найден MP3", False)
             for slot, signature, switch in NEW_SLOTS]
    return rows


class DifferencesTest(unittest.TestCase):
    def test_the_table_as_it_stands_has_none(self):
        self.assertEqual(differences(rows_of_kinds_py()), [])

    def test_a_slot_the_program_adds_says_what_to_add(self):
        rows = rows_of_kinds_py()
        rows.append(row(len(rows) + 1, b"ZZZZ", ".zz", "/ZZ", "Найден ZZ", False))
        found = differences(rows)
        self.assertIn(f"add ({len(rows)}, b'ZZZZ', 'ZZ') to NEW_SLOTS in tools/realdata/kinds.py",
                      found)
        self.assertIn("add 'Найден ZZ': 'zz' to KIND_LINES in tools/realdata/kinds.py", found)
        self.assertIn("add 'zz' to NEW_KINDS and 'zz': 'ZZ' to NEW_SWITCHES in "
                      "tools/realdata/kinds.py", found)

    def test_a_slot_the_program_no_longer_has_is_named(self):
        found = differences(rows_of_kinds_py()[:-1])
        self.assertEqual(found, [f"slot {NEW_SLOTS[-1][0]} of tools/realdata/kinds.py is no slot "
                                 "of the program"])

    def test_every_switch_the_check_runs_with_has_a_probe(self):
        self.assertEqual(missing_probes(), [])
        self.assertEqual(missing_probes(("IT", "VGM"), {"IT": None}),
                         ["add a tiny file of /VGM to PROBES in tools/realdata/probe.py"])

    def test_a_changed_signature_is_a_difference(self):
        rows = rows_of_kinds_py()
        rows[0]["signature"] = b"!Screem!".hex()
        self.assertEqual(len(differences(rows)), 1)


if __name__ == "__main__":
    unittest.main()
