// Scream Tracker 2 songs: the size is where the sample data stored last end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "formats/byte_fields.h"
#include "formats/kind.h"
#include "formats/strict.h"

namespace zephran {

// The step after a tag without its end-of-file marker, and after a read that falls short.
inline constexpr std::int64_t StmMissStep = 1;
// The step after every other outcome: a song found, or rejected once its marker was seen.
inline constexpr std::int64_t StmStep = 4;
// "!Scream!" follows the 20-byte title.
inline constexpr std::int64_t StmSignatureOffset = 20;
// The end-of-file marker, counted from the tag.
inline constexpr std::int64_t StmMarkerOffset = 8;
inline constexpr std::uint8_t StmMarker = 0x1A;
inline constexpr std::size_t StmTitleWidth = 20;
inline constexpr std::size_t StmInstrumentCount = 31;
// The song from its title to the length word of the last instrument record: all the
// measurement needs.
inline constexpr std::size_t StmHeadSize = 1026;

using StmHead = HeaderBytes<StmHeadSize>;

// The end of the sample stored last: the record with the largest non-zero paragraph (the
// lowest-numbered among equals) and a non-zero length. 0 when there is no such record.
std::int64_t MeasureStm(const StmHead& head);

Recognised RecogniseStm(const Hit& hit);

// What /STRICT holds an STM header to: file type 2 (a module, with its samples) and version
// 2.x, as Scream Tracker 2 writes them. Counts, volumes, loops and orders are left to players,
// which load them as they come.
struct StmRule {
  static constexpr std::string_view FileType = "file type 2";
  static constexpr std::string_view Version = "version 2.x";
};

StrictBreak StrictStm(const OffsetReader& readAt, std::int64_t size);

}  // namespace zephran
