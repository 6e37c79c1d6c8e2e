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

// The header up to its sample format.
constexpr std::size_t FileTypeAt = 29;
constexpr std::size_t SampleFormatAt = 42;
constexpr std::uint8_t ModuleType = 16;
using S3mHeader = HeaderBytes<SampleFormatAt + 2>;

}  // namespace

// Players load any 1Ah byte, counts, channel settings, instrument types and marks, and clamp
// volumes and loops; what they refuse is another file type or sample format.
StrictBreak StrictS3m(const OffsetReader& readAt, std::int64_t) {
  S3mHeader header;
  if (readAt(0, header.Span())) return S3mRule::FileType;
  if (header.U8<FileTypeAt>() != ModuleType) return S3mRule::FileType;
  const std::uint16_t format = header.Le16<SampleFormatAt>();
  if (format != 1 && format != 2) return S3mRule::SampleFormat;
  return std::nullopt;
}

}  // namespace zephran
