// Scream Tracker 3 modules: the size is where the farthest sample data end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "formats/byte_fields.h"
#include "formats/kind.h"
#include "formats/strict.h"

namespace zephran {

inline constexpr std::int64_t S3mStep = 4;
// "SCRM" stands this far into the module.
inline constexpr std::int64_t S3mSignatureOffset = 44;
// The title and the order, instrument and pattern counts.
inline constexpr std::size_t S3mLeadSize = 38;
inline constexpr std::size_t S3mTitleWidth = 28;
inline constexpr std::size_t S3mInstrumentHeaderSize = 80;

using S3mLead = HeaderBytes<S3mLeadSize>;
using S3mInstrumentHeader = HeaderBytes<S3mInstrumentHeaderSize>;

struct S3mCounts {
  std::uint16_t Orders = 0;
  std::int16_t Instruments = 0;  // taken as signed: below 1 there is no module
  std::uint16_t Patterns = 0;
};

S3mCounts ReadS3mCounts(const S3mLead& lead);

// Module offset of the instrument parapointers, which follow the 96-byte header and the orders.
std::int64_t S3mParapointerTableOffset(std::uint16_t orderCount);

// Module offset of a parapointer, which counts 16-byte paragraphs.
inline std::int64_t S3mParagraphOffset(std::uint16_t parapointer) {
  return std::int64_t{parapointer} * 16;
}

// Module offset where a sampled instrument's data end, or 0 for a header not marked "SCRS".
std::int64_t S3mSampleEnd(const S3mInstrumentHeader& header);

Recognised RecogniseS3m(const Hit& hit);

// What /STRICT holds an S3M header to: Scream Tracker 3 writes 1Ah after the title, file type
// 16 and sample format 1 or 2; at most 256 orders, 255 instruments and 256 patterns; channel
// settings 0..31 (128 more when muted) or 255 for a channel not used; instruments of types 0..7,
// "SCRS" on a sample and "SCRI" on an AdLib one, sample volumes 0..64, packing 0 or 1, no flags
// beyond loop, stereo and 16-bit, and a loop inside its sample. The order list is not judged:
// players play an order naming a missing pattern as an empty one.
struct S3mRule {
  static constexpr std::string_view Marker = "byte 1Ah after the title";
  static constexpr std::string_view FileType = "file type 16";
  static constexpr std::string_view SampleFormat = "sample format 1 or 2";
  static constexpr std::string_view Counts = "at most 256 orders, 255 instruments, 256 patterns";
  static constexpr std::string_view Channels = "channel settings 0 to 31, muted, or 255";
  static constexpr std::string_view Instruments = "instrument types 0 to 7 with their marks";
  static constexpr std::string_view Samples = "sample volume, packing, flags and loop in range";
};

StrictBreak StrictS3m(const OffsetReader& readAt, std::int64_t size);

}  // namespace zephran
