#!/usr/bin/env python3
"""Runs zephran.exe under Wine on a pseudo-terminal, where Wine gives it a real console (its
output is written with WriteConsoleW, its answers read with ReadConsoleW, its colours set on
the console): an answer typed at the first question saves that find, and Ctrl-C typed at the
second ends the run with exit code 255, one "^C", and the default colour put back before it.

usage: wine_console.py ZEPHRAN_EXE DEMO_DAT
"""
import os
import pty
import re
import select
import shutil
import signal
import sys
import tempfile
import time

QUESTION = "Изволите записать (Y/N/A/S)?".encode()
# The first find of the demo file: a wave file of 844 bytes at offset 435.
FIRST_FIND = (435, 844)
DEADLINE_SECONDS = 60
SGR = re.compile(rb"\x1b\[([0-9;]*)m")


def run(program, directory):
    """The bytes the console showed and the exit code, typing as the questions come."""
    pid, terminal = pty.fork()
    if pid == 0:
        os.chdir(directory)
        os.execvp("wine", ["wine", program, "DEMO.DAT"])
    shown = b""
    typed = 0
    deadline = time.monotonic() + DEADLINE_SECONDS
    while time.monotonic() < deadline:
        ready, _, _ = select.select([terminal], [], [], 0.2)
        if ready:
            try:
                chunk = os.read(terminal, 65536)
            except OSError:  # the child has gone and closed the terminal
                break
            if not chunk:
                break
            shown += chunk
        questions = shown.count(QUESTION)
        if questions > typed:
            time.sleep(0.3)  # the console is reading the line by now
            os.write(terminal, b"y\r" if typed == 0 else b"\x03")
            typed += 1
    else:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        sys.exit(f"wine_console: no end within {DEADLINE_SECONDS} s; shown: {shown[-500:]!r}")
    _, status = os.waitpid(pid, 0)
    return shown, os.waitstatus_to_exitcode(status)


def main():
    program, demo = os.path.abspath(sys.argv[1]), sys.argv[2]
    failures = []
    with tempfile.TemporaryDirectory() as directory:
        shutil.copy(demo, os.path.join(directory, "DEMO.DAT"))
        shown, code = run(program, directory)
        with open(demo, "rb") as source:
            source.seek(FIRST_FIND[0])
            expected = source.read(FIRST_FIND[1])
        saved_path = os.path.join(directory, "mus_0.wav")
        saved = open(saved_path, "rb").read() if os.path.exists(saved_path) else None
        if saved != expected:
            failures.append("the answer typed at the console did not save mus_0.wav exactly")
        if os.path.exists(os.path.join(directory, "mus_1.mod")):
            failures.append("a find after the break was saved")
    if code != 255:
        failures.append(f"exit code {code}, not 255")
    if shown.count(b"^C") != 1:
        failures.append(f'{shown.count(b"^C")} times "^C", not once')
    before_break = shown[: shown.find(b"^C")]
    colours = [m.group(1) for m in SGR.finditer(before_break)]
    if not {b"95", b"96"} & set(colours):
        failures.append("no colour shown on the console")
    if not colours or colours[-1] not in (b"39", b"0", b""):
        failures.append("the colour was not put back before the break")
    if QUESTION not in shown:
        failures.append("the Cyrillic question did not reach the console")
    if failures:
        print(f"shown: {shown[-800:]!r}")
        sys.exit("wine_console: " + "; ".join(failures))
    print("console under Wine: a typed answer saved the find, Ctrl-C ended the run with 255 and one ^C")


if __name__ == "__main__":
    main()
