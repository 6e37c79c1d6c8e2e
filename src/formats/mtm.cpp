#include "formats/mtm.h"

#include <algorithm>
#include <array>
#include <vector>

namespace zephran {

namespace {

// The 66-byte header and the 128-byte order table.
constexpr std::int64_t FixedTables = 194;
constexpr std::int64_t TrackSize = 192;
constexpr std::int64_t PatternEntrySize = 64;

// The header's fields, at their module offsets.
constexpr std::size_t VersionAt = 3;
constexpr std::size_t TitleAt = 4;
constexpr std::size_t TracksAt = 24;
constexpr std::size_t LastPatternAt = 26;
constexpr std::size_t LastOrderAt = 27;
constexpr std::size_t CommentLengthAt = 28;
constexpr std::size_t SamplesAt = 30;
constexpr std::size_t RowsPerTrackAt = 32;
constexpr std::size_t ChannelsAt = 33;
constexpr std::size_t PanningAt = 34;

constexpr std::size_t MaxSampleLengthsSpan = MtmSampleLengthsSpan(255);

struct MtmFind {
  MtmHeader Header;
  std::int64_t Size = 0;
};

// Reads the header and the sample lengths of the module. Nullopt when the hit is dropped:
// rejected, or a read fell short.
std::optional<MtmFind> MeasureMtmAt(const OffsetReader& readAt, std::int64_t room) {
  MtmFind find;
  if (readAt(0, find.Header.Span())) return std::nullopt;
  const MtmCounts counts = ReadMtmCounts(find.Header);
  // Filled by the read before it is used; zeroing its 9 KiB at every hit would show in the scan
  // of a file dense with "MTM".
  std::array<std::uint8_t, MaxSampleLengthsSpan> lengthBytes;  // NOLINT(*-member-init)
  const std::span<std::uint8_t> lengths(lengthBytes.data(), MtmSampleLengthsSpan(counts.Samples));
  if (!lengths.empty() && readAt(MtmFirstSampleLengthOffset, lengths)) {
    return std::nullopt;  // short read
  }
  const auto size = MeasureMtm(counts, MtmSampleTotal(lengths), room);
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

std::int32_t MtmSampleTotal(std::span<const std::uint8_t> lengths) {
  // Two's-complement sums wrap alike whether the terms are taken as signed or unsigned.
  return AsSigned32(SumLe32Column(lengths, MtmSampleRecordSize));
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
  return Accepted(
      {.Title = TitleFrom(find->Header.Field<TitleAt, MtmTitleWidth>()), .Size = find->Size});
}

namespace {

constexpr std::int64_t FirstSampleRecord = MtmHeaderSize;
constexpr std::size_t RecordLengthAt = 22;
constexpr std::size_t RecordVolumeAt = 35;
constexpr std::int64_t OrderTableSize = 128;
constexpr std::size_t TrackNumberBytes = 64;  // per pattern: a 16-bit track for each of 32 channels

constexpr std::uint8_t VersionMajorMask = 0xF0;
constexpr std::uint8_t VersionOne = 0x10;
constexpr std::uint8_t MaxRowsPerTrack = 64;
constexpr std::uint8_t MaxChannels = 32;
constexpr std::uint8_t MaxLastOrder = 127;
constexpr std::uint8_t MaxPanning = 15;
constexpr std::uint8_t MaxVolume = 64;

StrictBreak HeaderBreak(const MtmHeader& header) {
  if ((header.U8<VersionAt>() & VersionMajorMask) != VersionOne) return MtmRule::Version;
  if (header.U8<RowsPerTrackAt>() > MaxRowsPerTrack) return MtmRule::RowsPerTrack;
  const std::uint8_t channels = header.U8<ChannelsAt>();
  if (channels < 1 || channels > MaxChannels) return MtmRule::Channels;
  if (header.U8<LastOrderAt>() > MaxLastOrder) return MtmRule::LastOrder;
  const auto panning = header.Field<PanningAt, MaxChannels>();
  if (std::any_of(panning.begin(), panning.begin() + channels,
                  [](std::uint8_t pan) { return pan > MaxPanning; })) {
    return MtmRule::Panning;
  }
  return std::nullopt;
}

// True when every sample record in `records`, which holds them back to back, holds up.
bool SamplesHoldUp(std::span<const std::uint8_t> records) {
  for (std::size_t at = 0; const auto record = HeaderAt<MtmSampleRecordSize>(records, at);
       at += MtmSampleRecordSize) {
    if (AsSigned32(record->Le32<RecordLengthAt>()) < 0) return false;
    if (record->U8<RecordVolumeAt>() > MaxVolume) return false;
  }
  return true;
}

// The pattern table: 32 track numbers per pattern, 0 for an empty channel.
bool TracksHoldUp(std::span<const std::uint8_t> table, std::uint16_t tracks) {
  for (std::size_t at = 0; const auto track = Le16At(table, at); at += 2) {
    if (*track > tracks) return false;
  }
  return true;
}

}  // namespace

StrictBreak StrictMtm(const OffsetReader& readAt, std::int64_t) {
  MtmHeader header;
  if (readAt(0, header.Span())) return MtmRule::Version;
  if (const StrictBreak broken = HeaderBreak(header)) return broken;
  const MtmCounts counts = ReadMtmCounts(header);
  const std::uint16_t tracks = counts.Tracks;
  const std::uint8_t lastPattern = counts.LastPattern;
  const std::uint8_t samples = counts.Samples;

  std::vector<std::uint8_t> records(MtmSampleRecordSize * samples);
  if (readAt(FirstSampleRecord, records) || !SamplesHoldUp(records)) {
    return MtmRule::Samples;
  }
  const std::int64_t ordersAt = FirstSampleRecord + static_cast<std::int64_t>(records.size());
  std::vector<std::uint8_t> orders(std::size_t{header.U8<LastOrderAt>()} + 1);
  if (readAt(ordersAt, orders) || *std::max_element(orders.begin(), orders.end()) > lastPattern) {
    return MtmRule::Orders;
  }
  const std::int64_t patternTableAt = ordersAt + OrderTableSize + TrackSize * tracks;
  std::vector<std::uint8_t> table(TrackNumberBytes * (std::size_t{lastPattern} + 1));
  if (readAt(patternTableAt, table) || !TracksHoldUp(table, tracks)) {
    return MtmRule::Tracks;
  }
  return std::nullopt;
}

}  // namespace zephran
