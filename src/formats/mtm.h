// MultiTracker modules: the size is the sum of the parts the header counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "formats/byte_fields.h"
#include "formats/kind.h"
#include "formats/strict.h"

namespace zephran {

inline constexpr std::int64_t MtmStep = 3;
// The whole 66-byte header, from the signature on, read in one piece by the measure and by
// /STRICT alike; its fields are named once, at their module offsets, in mtm.cpp.
inline constexpr std::size_t MtmHeaderSize = 66;
inline constexpr std::size_t MtmTitleWidth = 20;
// The first sample record's length field, and the distance between sample records.
inline constexpr std::int64_t MtmFirstSampleLengthOffset = 88;
inline constexpr std::size_t MtmSampleRecordSize = 37;

using MtmHeader = HeaderBytes<MtmHeaderSize>;

struct MtmCounts {
  std::uint16_t Tracks = 0;
  std::uint8_t LastPattern = 0;  // patterns are numbered from 0
  std::uint16_t CommentLength = 0;
  std::uint8_t Samples = 0;
};

MtmCounts ReadMtmCounts(const MtmHeader& header);

// The bytes from the first sample length field to the end of the last one.
constexpr std::size_t MtmSampleLengthsSpan(std::uint8_t samples) {
  return samples == 0 ? 0 : MtmSampleRecordSize * (samples - 1u) + 4;
}

// The sample lengths in `lengths` (read from the first length field up to the end of the last,
// MtmSampleLengthsSpan bytes), each a signed 32-bit value, summed modulo 2^32 as the format
// defines.
std::int32_t MtmSampleTotal(std::span<const std::uint8_t> lengths);

// The module's size when it is a find: positive and within the `room` bytes from the module
// start to the end of the scanned file.
std::optional<std::int64_t> MeasureMtm(const MtmCounts& counts, std::int32_t sampleTotal,
                                       std::int64_t room);

// What /STRICT holds an MTM header to: MultiTracker 1.x wrote version bytes 10h..1Fh, 1 to 32
// channels of up to 64 rows, 128 orders, panning positions 0..15, sample volumes 0..64; every
// order names a stored pattern and every pattern names stored tracks (0 is the empty track).
struct MtmRule {
  static constexpr std::string_view Version = "version 1.x";
  static constexpr std::string_view RowsPerTrack = "at most 64 rows per track";
  static constexpr std::string_view Channels = "1 to 32 channels";
  static constexpr std::string_view LastOrder = "last order index at most 127";
  static constexpr std::string_view Panning = "panning positions 0 to 15 on the channels in use";
  static constexpr std::string_view Samples = "sample lengths not negative, volumes 0 to 64";
  static constexpr std::string_view Orders = "orders name stored patterns";
  static constexpr std::string_view Tracks = "patterns name stored tracks";
};

StrictBreak StrictMtm(const OffsetReader& readAt, std::int64_t size);

Recognised RecogniseMtm(const Hit& hit);

}  // namespace zephran
