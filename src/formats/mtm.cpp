#include "formats/mtm.h"

#include <array>

namespace zephran {

namespace {

// The 66-byte header and the 128-byte order table.
constexpr std::int64_t FixedTables = 194;
constexpr std::int64_t TrackSize = 192;
constexpr std::int64_t PatternEntrySize = 64;

// Header fields, counted from the title at module offset 4.
constexpr std::size_t TracksAt = 20;
constexpr std::size_t LastPatternAt = 22;
constexpr std::size_t CommentLengthAt = 24;
constexpr std::size_t SamplesAt = 26;

constexpr std::size_t MaxSampleLengthsSpan = MtmSampleLengthsSpan(255);

struct MtmFind {
  MtmHeader Header;
  std::int64_t Size = 0;
};

// Reads the header and the sample lengths of the module. Nullopt when the hit is dropped:
// rejected, or a read fell short.
std::optional<MtmFind> MeasureMtmAt(const OffsetReader& readAt, std::int64_t room) {
  MtmFind find;
  if (readAt(MtmHeaderOffset, find.Header.Span())) return std::nullopt;
  const MtmCounts counts = ReadMtmCounts(find.Header);
  // Filled by the read before it is used; zeroing its 9 KiB at every hit would show in the scan
  // of a file dense with "MTM".
  std::array<std::uint8_t, MaxSampleLengthsSpan> lengthBytes;  // NOLINT(*-member-init)
  const std::span<std::uint8_t> lengths(lengthBytes.data(), MtmSampleLengthsSpan(counts.Samples));
  if (!lengths.empty() && readAt(MtmFirstSampleLengthOffset, lengths)) {
    return std::nullopt;  // short read
  }
  const auto size = MeasureMtm(counts, MtmSampleTotal(lengths, counts.Samples), room);
  if (!size) return std::nullopt;
  find.Size = *size;
  return find;
}

}  // namespace

MtmCounts ReadMtmCounts(const MtmHeader& header) {
  return {.Tracks = header.Le16<TracksAt>(),
          .LastPattern = header.U8<LastPatternAt>(),
          .CommentLength = header.Le16<CommentLengthAt>(),
          .Samples = header.U8<SamplesAt>()};
}

std::int32_t MtmSampleTotal(std::span<const std::uint8_t> lengths, std::uint8_t samples) {
  std::int32_t total = 0;
  for (std::size_t k = 0; k < samples; ++k) {
    total = WrappingAdd32(total, AsSigned32(*Le32At(lengths, MtmSampleRecordSize * k)));
  }
  return total;
}

std::optional<std::int64_t> MeasureMtm(const MtmCounts& counts, std::int32_t sampleTotal,
                                       std::int64_t room) {
  // At most 12,674,268: exact in 32 bits.
  const std::int64_t fixedPart = FixedTables + std::int64_t{MtmSampleRecordSize} * counts.Samples +
                                 TrackSize * counts.Tracks +
                                 PatternEntrySize * (counts.LastPattern + 1) + counts.CommentLength;
  // Sample lengths are not those of a real module when the sum wraps to zero or below.
  const std::int32_t size = WrappingAdd32(static_cast<std::int32_t>(fixedPart), sampleTotal);
  if (size <= 0 || size > room) return std::nullopt;
  return size;
}

Recognised RecogniseMtm(const Hit& hit) {
  const auto find = MeasureMtmAt(hit.ReadAt, hit.Room);
  if (!find) return Dropped();
  return Accepted({.Title = TitleFrom(find->Header.Field<0, MtmTitleWidth>()), .Size = find->Size});
}

}  // namespace zephran
