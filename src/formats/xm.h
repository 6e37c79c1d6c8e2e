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

// What /STRICT holds an XM header to: FastTracker 2 and its successors write 1Ah after the
// title, versions 1.02 to 1.04, a header that holds the order table of 1 to 256 entries, 1 to 128
// channels, at most 256 patterns and 128 instruments, orders of the song that name stored
// patterns, packing type 0 in every pattern header, at most 16 samples per instrument with
// 40-byte sample headers, sample volumes 0..64, loop types 0..2 and loops inside their sample.
struct XmRule {
  static constexpr std::string_view Marker = "byte 1Ah after the title";
  static constexpr std::string_view Version = "version 1.02 to 1.04";
  static constexpr std::string_view SongLength = "song length 1 to 256";
  static constexpr std::string_view HeaderSize = "a header size that holds the order table";
  static constexpr std::string_view Channels = "1 to 128 channels";
  static constexpr std::string_view Counts = "at most 256 patterns and 128 instruments";
  static constexpr std::string_view Orders = "orders of the song name stored patterns";
  static constexpr std::string_view Patterns = "pattern headers of packing type 0";
  static constexpr std::string_view Instruments = "at most 16 samples of 40-byte headers each";
  static constexpr std::string_view Samples = "sample volumes 0 to 64, loops inside the sample";
};

// Walks the header, the pattern headers and the instrument and sample headers on its own, so
// that it can run before anything of the find is shown.
StrictBreak StrictXm(const OffsetReader& readAt, std::int64_t size);

// Announces the module before it reads anything, and its title once that is read. No fit test:
// a module whose size runs past the end of the scanned file is offered all the same.
Recognised RecogniseXm(const Hit& hit);

}  // namespace zephran
