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

// What /STRICT holds an S3M header to: file type 16 and sample format 1 (signed) or 2
// (unsigned), the fields players refuse a module for. The 1Ah byte, the counts, channel
// settings, orders, instrument types and marks, volumes, packing, flags and loops are left to
// players, which load them as they come or clamp them.
struct S3mRule {
  static constexpr std::string_view FileType = "file type 16";
  static constexpr std::string_view SampleFormat = "sample format 1 or 2";
};

StrictBreak StrictS3m(const OffsetReader& readAt, std::int64_t size);

}  // namespace zephran
