#include "formats/xm.h"

#include <unordered_map>
#include <vector>

#include "formats/byte_fields.h"

namespace zephran {

namespace {

// The header size H is counted from its own field: the first pattern begins at 60 + H. The
// pattern and instrument counts follow at 70 and 72; the three are read in one piece.
constexpr std::int32_t HeaderSizeOffset = 60;
using XmCounts = HeaderBytes<14>;              // from the header size to the instrument count
constexpr std::size_t PatternCountAt = 10;     // module offset 70
constexpr std::size_t InstrumentCountAt = 12;  // module offset 72

// A pattern: its header length at 0 and the size of its packed data at 7.
using PatternFields = HeaderBytes<9>;
constexpr std::size_t PackedDataSizeAt = 7;
// An instrument: its header size at 0 and its sample count at 27.
using InstrumentFields = HeaderBytes<29>;
constexpr std::size_t SampleCountAt = 27;
// The sample headers follow the instrument header back to back; each opens with the length of
// its sample data, which follows the last sample header.
constexpr std::int32_t SampleHeaderSize = 40;

}  // namespace

namespace {

// One instrument from `offset`: its header, then its sample headers back to back. Returns the
// offset after its sample data; nullopt when a read falls short.
std::optional<std::int32_t> WalkInstrument(const OffsetReader& readAt, std::int32_t offset) {
  InstrumentFields instrument;
  if (readAt(offset, instrument.Span())) return std::nullopt;
  offset = WrappingAdd32(offset, AsSigned32(instrument.Le32<0>()));
  const std::uint16_t samples = instrument.Le16<SampleCountAt>();
  // The sample headers' positions depend on the instrument header size alone, not on the
  // sample lengths added on the way.
  std::int64_t sampleHeader = offset;
  for (std::uint16_t s = 0; s < samples; ++s) {
    HeaderBytes<4> length;
    if (readAt(sampleHeader, length.Span())) return std::nullopt;
    sampleHeader += SampleHeaderSize;
    offset = WrappingAdd32(WrappingAdd32(offset, SampleHeaderSize), AsSigned32(length.Le32<0>()));
  }
  return offset;
}

}  // namespace

// The walk cannot run forever: each of its three loops is bounded by an unsigned 16-bit count
// read before it starts, whatever the sizes it adds.
std::optional<std::int32_t> MeasureXm(const OffsetReader& readAt) {
  XmCounts counts;
  if (readAt(HeaderSizeOffset, counts.Span())) return std::nullopt;
  std::int32_t offset = WrappingAdd32(HeaderSizeOffset, AsSigned32(counts.Le32<0>()));
  const std::uint16_t patterns = counts.Le16<PatternCountAt>();
  const std::uint16_t instruments = counts.Le16<InstrumentCountAt>();

  for (std::uint16_t p = 0; p < patterns; ++p) {
    PatternFields pattern;
    if (readAt(offset, pattern.Span())) return std::nullopt;
    offset = WrappingAdd32(offset, AsSigned32(pattern.Le32<0>()));
    offset = WrappingAdd32(offset, pattern.Le16<PackedDataSizeAt>());
  }

  // An instrument that starts where an earlier one started reads the same bytes and ends where
  // that one ended, so once a start comes round again the rest of the walk repeats the round
  // and its end can be counted out. Without this, a crafted header of 65,535 instruments of
  // 65,535 samples each that lead back to their start would cost 4.3 billion reads.
  std::unordered_map<std::int32_t, std::uint16_t> firstStartedAt;
  std::vector<std::int32_t> starts;
  for (std::uint16_t i = 0; i < instruments; ++i) {
    if (const auto seen = firstStartedAt.find(offset); seen != firstStartedAt.end()) {
      const std::size_t round = i - seen->second;
      return starts[seen->second + (instruments - i) % round];
    }
    firstStartedAt.emplace(offset, i);
    starts.push_back(offset);
    const std::optional<std::int32_t> next = WalkInstrument(readAt, offset);
    if (!next) return std::nullopt;
    offset = *next;
  }
  return offset;
}

// A short read ends the hit with the lines shown so far; so does a negative size, which no copy
// could take as a byte count.
Recognised RecogniseXm(const Hit& hit) {
  Find find;
  hit.Announce.Show(find);  // the kind line, before any read
  HeaderBytes<XmTitleWidth> title;
  if (hit.ReadAt(XmTitleOffset, title.Span())) return Dropped();
  find.Title = TitleFrom(title.Bytes);
  hit.Announce.Show(find);
  const std::optional<std::int32_t> size = MeasureXm(hit.ReadAt);
  if (!size || *size < 0) return Dropped();
  find.Size = *size;
  return Accepted(find);
}

}  // namespace zephran
