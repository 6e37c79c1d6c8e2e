#include "formats/s3m.h"

#include <algorithm>
#include <bitset>
#include <vector>

namespace zephran {

namespace {

constexpr std::int64_t FixedHeaderSize = 96;
constexpr std::size_t OrderCountAt = 32;
constexpr std::size_t InstrumentCountAt = 34;
constexpr std::size_t PatternCountAt = 36;

// Instrument header fields.
constexpr std::size_t SampleParapointerAt = 14;
constexpr std::size_t SampleLengthAt = 16;  // low word only: the high word is never counted
constexpr std::size_t FlagsAt = 31;
constexpr std::size_t MarkAt = 76;
constexpr std::uint8_t StereoFlag = 0x02;      // left and right halves stored one after the other
constexpr std::uint8_t SixteenBitFlag = 0x04;  // the length counts samples of two bytes

struct S3mFind {
  S3mLead Lead;
  std::int64_t Size = 0;
};

// Reads the module's header, its instrument parapointers and every instrument header they
// point to, in table order. Nullopt when the hit is dropped: rejected, or a read fell short.
std::optional<S3mFind> MeasureS3mAt(const OffsetReader& readAt, std::int64_t room) {
  S3mFind find;
  if (readAt(0, find.Lead.Span())) return std::nullopt;  // short read
  const S3mCounts counts = ReadS3mCounts(find.Lead);
  if (counts.Instruments < 1) return std::nullopt;

  std::vector<std::uint8_t> parapointers(2 * static_cast<std::size_t>(counts.Instruments));
  if (readAt(S3mParapointerTableOffset(counts.Orders), parapointers)) {
    return std::nullopt;  // short read
  }
  // A header read twice yields the same end, so each distinct parapointer is read once: a
  // false hit in a run of "SCRM" would otherwise read the same two headers 20,000 times.
  std::bitset<65536> read;
  std::int64_t size = 0;
  for (std::size_t at = 0; const auto field = Le16At(parapointers, at); at += 2) {
    const std::uint16_t parapointer = *field;
    if (read.test(parapointer)) continue;
    read.set(parapointer);
    S3mInstrumentHeader header;
    if (readAt(S3mParagraphOffset(parapointer), header.Span())) {
      return std::nullopt;
    }
    size = std::max(size, S3mSampleEnd(header));
  }
  const auto fitted = FitNonEmpty(size, room);
  if (!fitted) return std::nullopt;
  find.Size = *fitted;
  return find;
}

}  // namespace

S3mCounts ReadS3mCounts(const S3mLead& lead) {
  return {.Orders = lead.Le16<OrderCountAt>(),
          .Instruments = static_cast<std::int16_t>(lead.Le16<InstrumentCountAt>()),
          .Patterns = lead.Le16<PatternCountAt>()};
}

std::int64_t S3mParapointerTableOffset(std::uint16_t orderCount) {
  return FixedHeaderSize + orderCount;
}

std::int64_t S3mSampleEnd(const S3mInstrumentHeader& header) {
  const auto mark = header.Field<MarkAt, 4>();
  if (!std::equal(mark.begin(), mark.end(), "SCRS")) return 0;
  std::int64_t dataBytes = header.Le16<SampleLengthAt>();
  const std::uint8_t flags = header.U8<FlagsAt>();
  if (flags & SixteenBitFlag) dataBytes *= 2;
  if (flags & StereoFlag) dataBytes *= 2;
  return S3mParagraphOffset(header.Le16<SampleParapointerAt>()) + dataBytes;
}

Recognised RecogniseS3m(const Hit& hit) {
  if (hit.Start < 0) return Dropped();  // no room for the header before the signature
  const auto find = MeasureS3mAt(hit.ReadAt, hit.Room);
  if (!find) return Dropped();
  return Accepted({.Title = TitleFrom(find->Lead.Field<0, S3mTitleWidth>()), .Size = find->Size});
}

namespace {

// The header up to the channel settings' end.
using S3mHeader = HeaderBytes<FixedHeaderSize>;
constexpr std::size_t MarkerAt = 28;
constexpr std::size_t FileTypeAt = 29;
constexpr std::size_t SampleFormatAt = 42;
constexpr std::size_t ChannelSettingsAt = 64;
constexpr std::size_t ChannelCount = 32;
constexpr std::uint8_t Marker = 0x1A;
constexpr std::uint8_t ModuleType = 16;
constexpr std::uint16_t MaxOrders = 256;
constexpr std::uint16_t MaxInstruments = 255;
constexpr std::uint16_t MaxPatterns = 256;
constexpr std::uint8_t ChannelUnused = 0xFF;
constexpr std::uint8_t ChannelMuted = 0x80;
constexpr std::uint8_t MaxChannelSetting = 31;

// Instrument header fields beyond those the measure reads.
constexpr std::uint8_t EmptyType = 0;
constexpr std::uint8_t SampleType = 1;
constexpr std::uint8_t MaxAdlibType = 7;
constexpr std::size_t FullLengthAt = 16;
constexpr std::size_t LoopBeginAt = 20;
constexpr std::size_t LoopEndAt = 24;
constexpr std::size_t VolumeAt = 28;
constexpr std::size_t PackingAt = 30;
constexpr std::uint8_t LoopFlag = 0x01;
constexpr std::uint8_t KnownFlags = 0x07;
constexpr std::uint8_t MaxVolume = 64;
constexpr std::uint8_t MaxPacking = 1;

bool IsMark(const S3mInstrumentHeader& header, std::string_view mark) {
  const auto at = header.Field<MarkAt, 4>();
  return std::equal(at.begin(), at.end(), mark.begin());
}

bool ChannelSettingHoldsUp(std::uint8_t setting) {
  return setting == ChannelUnused || (setting & ~ChannelMuted) <= MaxChannelSetting;
}

bool SampleHoldsUp(const S3mInstrumentHeader& header) {
  const std::uint8_t flags = header.U8<FlagsAt>();
  if (header.U8<VolumeAt>() > MaxVolume || header.U8<PackingAt>() > MaxPacking ||
      (flags & ~KnownFlags) != 0) {
    return false;
  }
  if (!(flags & LoopFlag)) return true;
  const std::uint32_t begin = header.Le32<LoopBeginAt>();
  const std::uint32_t end = header.Le32<LoopEndAt>();
  return begin <= end && end <= header.Le32<FullLengthAt>();
}

StrictBreak InstrumentBreak(const S3mInstrumentHeader& header) {
  const std::uint8_t type = header.U8<0>();
  if (type == EmptyType) return std::nullopt;
  if (type > MaxAdlibType || !IsMark(header, type == SampleType ? "SCRS" : "SCRI")) {
    return S3mRule::Instruments;
  }
  if (type == SampleType && !SampleHoldsUp(header)) return S3mRule::Samples;
  return std::nullopt;
}

}  // namespace

StrictBreak StrictS3m(const OffsetReader& readAt, std::int64_t) {
  S3mHeader header;
  if (readAt(0, header.Span())) return S3mRule::Marker;
  if (header.U8<MarkerAt>() != Marker) return S3mRule::Marker;
  if (header.U8<FileTypeAt>() != ModuleType) return S3mRule::FileType;
  const std::uint16_t format = header.Le16<SampleFormatAt>();
  if (format != 1 && format != 2) return S3mRule::SampleFormat;
  const std::uint16_t orders = header.Le16<OrderCountAt>();
  const std::uint16_t instruments = header.Le16<InstrumentCountAt>();
  const std::uint16_t patterns = header.Le16<PatternCountAt>();
  if (orders > MaxOrders || instruments > MaxInstruments || patterns > MaxPatterns) {
    return S3mRule::Counts;
  }
  const auto channels = header.Field<ChannelSettingsAt, ChannelCount>();
  if (!std::all_of(channels.begin(), channels.end(), ChannelSettingHoldsUp)) {
    return S3mRule::Channels;
  }

  // The orders, then the instrument parapointers right after them. The orders are not judged:
  // an order naming a pattern that is not stored plays as an empty pattern.
  std::vector<std::uint8_t> tables(orders + 2 * std::size_t{instruments});
  if (readAt(FixedHeaderSize, tables)) return S3mRule::Instruments;
  for (std::size_t at = orders; const auto parapointer = Le16At(tables, at); at += 2) {
    S3mInstrumentHeader instrument;
    if (readAt(S3mParagraphOffset(*parapointer), instrument.Span())) return S3mRule::Instruments;
    if (const StrictBreak broken = InstrumentBreak(instrument)) return broken;
  }
  return std::nullopt;
}

}  // namespace zephran
