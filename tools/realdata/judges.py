"""Real players as judges: what a file sounds like, as bytes that can be compared.

render(kind, path) returns the judge's rendering of a file, or raises Unreadable when the judge
cannot read it. Two files play the same when their renderings are equal:
- modules: openmpt123 renders the whole song to raw 16-bit samples, dithering off;
- WAV and VOC: sox decodes the samples to raw data, dithering off;
- MIDI: mido reads the file; the rendering is its type, its time division and every message of
  every track, in order.
"""

import shutil
import subprocess

MODULE_KINDS = {"mod", "s3m", "stm", "mtm", "xm"}
SOX_TYPES = {"wav": "wav", "voc": "voc"}


class Unreadable(Exception):
    pass


def missing_judges():
    """The judges that are not installed, by the name of what provides them."""
    missing = [tool for tool in ("openmpt123", "sox") if shutil.which(tool) is None]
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
    raise ValueError(kind)


def first_difference(one, other):
    """A short account of where two renderings part."""
    for index, (a, b) in enumerate(zip(one, other)):
        if a != b:
            return f"renderings differ from byte {index} on ({len(one)} and {len(other)} bytes)"
    return f"one rendering is a prefix of the other ({len(one)} and {len(other)} bytes)"
