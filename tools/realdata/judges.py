"""Real players as judges: what a file sounds like, as bytes that can be compared.

render(kind, path) returns the judge's rendering of a file, or raises Unreadable when the judge
cannot read it. Two files play the same when their renderings are equal:
- modules: openmpt123 renders the whole song to raw 16-bit samples, dithering off;
- WAV and VOC: sox decodes the samples to raw data, dithering off;
- MIDI: mido reads the file; the rendering is its type, its time division and every message of
  every track, in order;
- IT: openmpt123, as the other modules;
- AIFF, AIFF-C, 8SVX, AU and Ogg Vorbis: sox decodes the samples to raw data, dithering off;
- Ogg Opus: opusdec decodes to raw 16-bit samples, dithering off;
- FLAC: flac decodes to raw samples (and checks the stream's MD5 signature on the way);
- MP3: mpg123 decodes to raw 16-bit samples.
"""

import shutil
import subprocess

MODULE_KINDS = {"mod", "s3m", "stm", "mtm", "xm", "it"}
SOX_TYPES = {"wav": "wav", "voc": "voc", "aiff": "aiff", "aifc": "aifc", "8svx": "8svx",
             "au": "au", "ogg": "vorbis"}
DECODERS = {
    "opus": lambda path: ["opusdec", "--quiet", "--no-dither", path, "-"],
    "flac": lambda path: ["flac", "--decode", "--silent", "--stdout", "--force-raw-format",
                          "--endian=little", "--sign=signed", path],
    "mp3": lambda path: ["mpg123", "--quiet", "--stdout", path],
    "wv": lambda path: ["wvunpack", "-q", "-r", path, "-o", "-"],
}
# The program that judges each kind, for the kinds not judged by openmpt123, sox or mido.
DECODER_TOOLS = {"opus": "opusdec", "flac": "flac", "mp3": "mpg123", "wv": "wvunpack"}


class Unreadable(Exception):
    pass


def missing_judges(kinds=()):
    """The judges of the eight kinds and of `kinds` that are not installed."""
    tools = ["openmpt123", "sox"] + sorted({DECODER_TOOLS[k] for k in kinds if k in DECODER_TOOLS})
    missing = [tool for tool in tools if shutil.which(tool) is None]
    try:
        import mido  # noqa: F401
    except ImportError:
        missing.append("mido")
    return missing


def _run(command):
    result = subprocess.run(command, capture_output=True, timeout=300)
    if result.returncode != 0 or not result.stdout:
        message = result.stderr.decode("utf-8", "replace").strip().splitlines()
        raise Unreadable(message[-1] if message else f"exit code {result.returncode}, no output")
    return result.stdout


def _render_module(path):
    return _run(
        ["openmpt123", "--quiet", "--batch", "--stdout", "--no-float", "--dither", "0",
         "--samplerate", "22050", "--channels", "2", "--", path]
    )


def _render_samples(kind, path):
    return _run(["sox", "-V1", "-D", "-t", SOX_TYPES[kind], path, "-t", "raw", "-"])


def _render_midi(path):
    import mido

    try:
        song = mido.MidiFile(path)
    except (OSError, ValueError, EOFError, KeyError, IndexError) as error:
        raise Unreadable(f"mido: {type(error).__name__} {error}") from error
    lines = [f"type {song.type} ticks {song.ticks_per_beat} tracks {len(song.tracks)}"]
    for number, track in enumerate(song.tracks):
        lines.append(f"track {number}: {len(track)} messages")
        lines.extend(repr(message) for message in track)
    if not any(len(track) for track in song.tracks):
        raise Unreadable("mido: no events")
    return "\n".join(lines).encode()


def render(kind, path):
    if kind in MODULE_KINDS:
        return _render_module(path)
    if kind in SOX_TYPES:
        return _render_samples(kind, path)
    if kind == "mid":
        return _render_midi(path)
    if kind in DECODERS:
        return _run(DECODERS[kind](path))
    raise Unreadable(f"no judge for {kind} streams")


def first_difference(one, other):
    """A short account of where two renderings part."""
    for index, (a, b) in enumerate(zip(one, other)):
        if a != b:
            return f"renderings differ from byte {index} on ({len(one)} and {len(other)} bytes)"
    return f"one rendering is a prefix of the other ({len(one)} and {len(other)} bytes)"
