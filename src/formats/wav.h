// RIFF files: the chunk length after "RIFF" gives the whole file's size.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "formats/kind.h"
#include "formats/offset_reader.h"
#include "formats/strict.h"

namespace zephran {

inline constexpr std::int64_t WavStep = 4;

// The size of a RIFF file whose chunk length field holds `chunkLength`, when it fits in the
// `room` bytes from its start to the end of the scanned file.
std::optional<std::int64_t> MeasureWav(std::uint32_t chunkLength, std::int64_t room);

// The RIFF file at offset 0 of `readAt`: MeasureWav of its length field, except for a "WAVE"
// form whose "data" chunk begins inside the RIFF length (its 8-byte header within it, the
// chunks before it too, at most 64 of them) but ends beyond it, and within `room`: that find
// ends where the data chunk ends. nullopt when the length field cannot be read or the RIFF
// length does not fit in `room`.
std::optional<std::int64_t> MeasureWave(const OffsetReader& readAt, std::int64_t room);

// What /STRICT holds a RIFF file to: form type "WAVE"; chunks with names of printable
// characters up to the "data" chunk; a "fmt " chunk before it, of 14 bytes or more, with 1 or more
// channels and a sample rate, for PCM 1 to 32 bits per sample, for other tags a block size.
// Nothing after the start of the "data" chunk is judged.
struct WavRule {
  static constexpr std::string_view Form = "form type WAVE";
  static constexpr std::string_view Chunks = "chunks with printable names before the data";
  static constexpr std::string_view Format = "a format chunk before the data, in range";
  static constexpr std::string_view Data = "a data chunk";
};

StrictBreak StrictWav(const OffsetReader& readAt, std::int64_t size);

Recognised RecogniseWav(const Hit& hit);

}  // namespace zephran
