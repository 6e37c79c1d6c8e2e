// Extended modules: the size is walked from the header over every pattern, instrument and
// sample, in signed 32-bit sums that wrap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "formats/kind.h"
#include "formats/offset_reader.h"
#include "formats/strict.h"

namespace zephran {

inline constexpr std::int64_t XmStep = 17;
inline constexpr std::int64_t XmTitleOffset = 17;
inline constexpr std::size_t XmTitleWidth = 20;

// The module size: 60 + the header size, + header length and packed data size of every
// pattern, + header size of every instrument and 40 + length of each of its samples, all added
// modulo 2^32 as signed 32-bit values. Fields that are not those of a module can make it
// negative. nullopt when a read falls short.
std::optional<std::int32_t> MeasureXm(const OffsetReader& readAt);

// What /STRICT holds an XM header to, the limits players load a module within: a song of at
// most 256 orders in a header of 20 to 276 bytes, 1 to 128 channels, at most 256 patterns and 255
// instruments, pattern headers inside the file, at most 32 samples per instrument with sample
// headers of at most 256 bytes, sample lengths that are not negative.
struct XmRule {
  static constexpr std::string_view SongLength = "song length 0 to 256";
  static constexpr std::string_view HeaderSize = "a header size of 20 to 276";
  static constexpr std::string_view Channels = "1 to 128 channels";
  static constexpr std::string_view Counts = "at most 256 patterns and 255 instruments";
  static constexpr std::string_view Patterns = "pattern headers inside the file";
  static constexpr std::string_view Instruments = "at most 32 samples of headers up to 256 bytes";
  static constexpr std::string_view Samples = "sample lengths not negative";
};

// Walks the header, the pattern headers and the instrument and sample headers on its own, so
// that it can run before anything of the find is shown.
StrictBreak StrictXm(const OffsetReader& readAt, std::int64_t size);

// Announces the module before it reads anything, and its title once that is read. No fit test:
// a module whose size runs past the end of the scanned file is offered all the same.
Recognised RecogniseXm(const Hit& hit);

}  // namespace zephran
