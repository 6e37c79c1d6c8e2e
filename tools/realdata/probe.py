"""Which switches beyond the default kinds the program has, tried on tiny files.

usage: probe.py [--program build/zephran]

For each kind switch beyond the eight ("/IT", "/AIFF", "/AU", "/OGG", "/FLAC", "/MP3", "/WV") the
program scans a tiny file of that kind with only that switch; for "/ALL" and "/STRICT" a tiny
WAV file. A switch the program does not have counts as an unknown argument, which searches
nothing, so the switch works exactly when the file is found. Prints the working switches on one
line of standard output (for .ci/stages/real_data.sh) and "skipped: ..." for each other one on
standard error.

A switch that finds nothing although the program's binary names it (its kind line or switch text
is in the file) is a broken switch, not a missing one: the probe then fails, so a check is never
skipped for a kind that is there.

Exit status 0, or 1 when a switch the binary names does not work.
"""

import argparse
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))

sys.dont_write_bytecode = True


def le(value, width):
    return value.to_bytes(width, "little")


def tiny_wave():
    """A mono 8-bit PCM wave of 64 samples at 8,000 Hz."""
    fmt = le(1, 2) + le(1, 2) + le(8000, 4) + le(8000, 4) + le(1, 2) + le(8, 2)
    samples = bytes(128 + (k % 16) * 4 for k in range(64))
    body = b"WAVE" + b"fmt " + le(len(fmt), 4) + fmt + b"data" + le(len(samples), 4) + samples
    return b"RIFF" + le(len(body), 4) + body


def tiny_impulse_module():
    """An Impulse Tracker module: two orders, no instruments, one 8-bit sample of 64 bytes and
    one empty pattern of 64 rows, every part where the header's pointers say."""
    orders = bytes([0, 255])
    sample_header_at = 0xC0 + len(orders) + 4 + 4
    sample_data_at = sample_header_at + 0x50
    pattern_at = sample_data_at + 64
    header = bytearray(0xC0)
    header[0:4] = b"IMPM"
    header[4:12] = b"probe.it"
    header[0x1E:0x20] = le(0x1004, 2)  # row highlight
    header[0x20:0x28] = le(len(orders), 2) + le(0, 2) + le(1, 2) + le(1, 2)
    header[0x28:0x2C] = le(0x0214, 2) + le(0x0200, 2)  # made with / compatible with
    header[0x2C:0x2E] = le(0x0009, 2)  # stereo, linear slides
    header[0x30:0x36] = bytes([128, 48, 6, 125, 128, 0])  # volumes, speed, tempo, separation
    header[0x40:0x80] = bytes([32] * 4 + [32 + 128] * 60)  # four channels on, the rest off
    header[0x80:0xC0] = bytes([64] * 64)
    sample = bytearray(0x50)
    sample[0:4] = b"IMPS"
    sample[0x11:0x14] = bytes([64, 0x01, 64])  # global volume, flags (sample present), volume
    sample[0x2E] = 0x01  # signed samples
    sample[0x30:0x34] = le(64, 4)
    sample[0x3C:0x40] = le(8363, 4)
    sample[0x48:0x4C] = le(sample_data_at, 4)
    data = bytes((k * 8) & 0x7F for k in range(64))
    pattern = le(64, 2) + le(64, 2) + bytes(4) + bytes(64)  # 64 rows, each only its end byte
    pointers = le(sample_header_at, 4) + le(pattern_at, 4)
    return bytes(header) + orders + pointers + bytes(sample) + data + pattern


def tiny_mpeg_audio():
    """Eight MPEG 1 Layer III frames of 128 kbit/s at 44,100 Hz, no CRC, no padding: 417 bytes
    each, silent (no main data)."""
    frame = b"\xff\xfb\x90\x00" + bytes(413)
    return frame * 8


def sox_file(directory, name):
    """Half a second of a 440 Hz tone written by sox in the format the name's extension says."""
    path = os.path.join(directory, name)
    subprocess.run(["sox", "-n", "-r", "8000", "-c", "1", "-b", "16", path, "synth", "0.5",
                    "sine", "440"], check=True, capture_output=True)
    with open(path, "rb") as handle:
        return handle.read()


def wavpack_file(directory):
    """The tone of sox_file, packed by Debian's wavpack encoder."""
    wave = os.path.join(directory, "for-wavpack.wav")
    sox_file(directory, "for-wavpack.wav")
    packed = os.path.join(directory, "made.wv")
    subprocess.run(["wavpack", "-q", "-y", wave, "-o", packed], check=True, capture_output=True)
    with open(packed, "rb") as handle:
        return handle.read()


# switch: (file name, how to make it, the kind line that shows the find, text the binary holds
# exactly when the switch is built in)
PROBES = {
    "IT": ("probe.it", lambda d: tiny_impulse_module(), "Найден Impulse Tracker (IT)",
           b"Impulse Tracker"),
    "AIFF": ("probe.aiff", lambda d: sox_file(d, "made.aiff"), "Найден AIFF", b"AIFF"),
    "AU": ("probe.au", lambda d: sox_file(d, "made.au"), "Найден Sun/NeXT audio (AU)",
           b"Sun/NeXT"),
    "OGG": ("probe.ogg", lambda d: sox_file(d, "made.ogg"), "Найден Ogg Vorbis", b"OggS"),
    "FLAC": ("probe.flac", lambda d: sox_file(d, "made.flac"), "Найден FLAC", b"fLaC"),
    "MP3": ("probe.mp3", lambda d: tiny_mpeg_audio(), "Найден MP3", b"MP3"),
    "WV": ("probe.wv", wavpack_file, "Найден WavPack", b"WavPack"),
    "ALL": ("probe.wav", lambda d: tiny_wave(), "Найден Windows waveform digitized sound",
            b"ALL"),
    "STRICT": ("probe.wav", lambda d: tiny_wave(), "Найден Windows waveform digitized sound",
               b"STRICT"),
}


def finds(program, directory, name, switch, kind_line):
    result = subprocess.run([program, name, f"/{switch}"], cwd=directory, input=b"",
                            capture_output=True, timeout=60)
    return f"\n{kind_line}\n" in result.stdout.decode("utf-8", "replace")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", default=os.path.join(REPO, "build", "zephran"))
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    with open(program, "rb") as handle:
        binary = handle.read()
    working, broken = [], []
    with tempfile.TemporaryDirectory(prefix="zephran-probe-") as directory:
        for switch, (name, make, kind_line, marker) in PROBES.items():
            with open(os.path.join(directory, name), "wb") as out:
                out.write(make(directory))
            if finds(program, directory, name, switch, kind_line):
                working.append(switch)
            elif marker in binary:
                broken.append(switch)
                print(f"probe: /{switch}: the program names it but does not find the tiny "
                      f"{name} with it", file=sys.stderr)
            else:
                print(f"skipped: /{switch} is not in {args.program} yet", file=sys.stderr)
    print(" ".join(working))
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
