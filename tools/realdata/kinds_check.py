"""Checks the kind table of kinds.py against the program's own, as `zephran --list-kinds` gives it.

    python3 tools/realdata/kinds_check.py path/to/zephran

Every slot of the program must be in SLOTS or NEW_SLOTS with its signature and kind or switch,
every kind line of the program in KIND_LINES, every kind beyond the eight in NEW_KINDS and
NEW_SWITCHES, and every switch of those in the PROBES of probe.py; each difference is printed with what to add,
and the exit code is 1."""

import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from kinds import (KIND_LINES, NEW_KINDS, NEW_SLOTS, NEW_SWITCH_NAMES, NEW_SWITCHES,  # noqa: E402
                   SLOTS, switch_of)
from probe import PROBES  # noqa: E402


def program_rows(program):
    """The program's slots, one dictionary each, in slot order."""
    output = subprocess.run([program, "--list-kinds"], check=True, capture_output=True).stdout
    return [json.loads(line) for line in output.decode("utf-8").splitlines()]


def differences(rows):
    """What kinds.py lacks or holds beyond the program's rows, one line each."""
    found = []
    default = {slot: (signature, kind) for slot, signature, kind in SLOTS}
    further = {slot: (signature, switch) for slot, signature, switch in NEW_SLOTS}
    default_kinds = {kind for _, _, kind in SLOTS}
    for row in rows:
        slot, signature = row["slot"], bytes.fromhex(row["signature"])
        kind, switch = row["extension"][1:], row["switch"][1:]
        if row["default"]:
            expected, table, entry = (signature, kind), default, (slot, signature, kind)
            name = "SLOTS"
        else:
            expected, table, entry = (signature, switch), further, (slot, signature, switch)
            name = "NEW_SLOTS"
        if table.pop(slot, None) != expected:
            found.append(f"add {entry!r} to {name} in tools/realdata/kinds.py")
        if row["kind_line"] not in KIND_LINES:
            found.append(f"add {row['kind_line']!r}: {kind!r} to KIND_LINES in tools/realdata/kinds.py")
        # A kind of the eight that a further switch finds more of (the MOD variants of /MODX)
        # keeps the switch of the eight.
        if kind in default_kinds:
            continue
        if kind not in NEW_KINDS or kind not in NEW_SWITCHES:
            found.append(f"add {kind!r} to NEW_KINDS and {kind!r}: {switch!r} to NEW_SWITCHES in "
                         "tools/realdata/kinds.py")
        elif switch_of(kind) != switch:
            found.append(f"switch_of({kind!r}) should give {switch!r} in tools/realdata/kinds.py")
    for slot in sorted(default) + sorted(further):
        found.append(f"slot {slot} of tools/realdata/kinds.py is no slot of the program")
    return found


def missing_probes(switches=NEW_SWITCH_NAMES, probes=PROBES):
    """The switches the real-data check runs with that probe.py has no tiny file for, one line
    each: the real-data stage would take such a switch for one the program lacks."""
    return [f"add a tiny file of /{switch} to PROBES in tools/realdata/probe.py"
            for switch in switches if switch not in probes]


def main():
    found = differences(program_rows(sys.argv[1])) + missing_probes()
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
