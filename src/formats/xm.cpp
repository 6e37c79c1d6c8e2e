#include "formats/xm.h"

#include <algorithm>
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

// Sums the length fields that open runs of sample headers, modulo 2^32. A crafted module can
// give 65,535 instruments 65,535 sample headers each, their runs sliding over one another, so
// runs are summed by blocks: the headers of one lane (positions 40 bytes apart) are cut into
// blocks of BlockHeaders at fixed places, each block is read and summed once, and a run adds
// its whole blocks from memory and reads only its two ends. A run is readable exactly when
// every header in it is, so the order of the reads does not matter.
class SampleLengthSums {
 public:
  explicit SampleLengthSums(const OffsetReader& readAt) : ReadAt_(readAt) {}

  std::optional<std::uint32_t> Sum(std::int64_t first, std::int64_t count) {
    std::uint32_t sum = 0;
    // The index of a header in its lane, and the lane's position of index 0.
    const std::int64_t index = FloorDiv(first, SampleHeaderSize);
    const std::int64_t lane = first - index * SampleHeaderSize;
    const std::int64_t end = index + count;
    std::int64_t at = index;
    while (at < end) {
      const std::int64_t blockEnd = (FloorDiv(at, BlockHeaders) + 1) * BlockHeaders;
      const bool wholeBlock = at % BlockHeaders == 0 && blockEnd <= end;
      const std::int64_t upTo = std::min(end, blockEnd);
      const auto part = wholeBlock ? BlockSum(lane + at * SampleHeaderSize)
                                   : SumRead(lane + at * SampleHeaderSize, upTo - at);
      if (!part) return std::nullopt;
      sum += *part;
      at = upTo;
    }
    return sum;
  }

 private:
  static constexpr std::int64_t BlockHeaders = 256;

  static std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - (a % b != 0 && a < 0 ? 1 : 0);
  }

  std::optional<std::uint32_t> BlockSum(std::int64_t first) {
    if (const auto known = Blocks_.find(first); known != Blocks_.end()) return known->second;
    return Blocks_[first] = SumRead(first, BlockHeaders);
  }

  // The headers from `first` in one read, up to the last header's length field.
  std::optional<std::uint32_t> SumRead(std::int64_t first, std::int64_t count) {
    Bytes_.resize(static_cast<std::size_t>((count - 1) * SampleHeaderSize + 4));
    if (ReadAt_(first, Bytes_)) return std::nullopt;
    return SumLe32Column(Bytes_, SampleHeaderSize);
  }

  const OffsetReader& ReadAt_;
  std::unordered_map<std::int64_t, std::optional<std::uint32_t>> Blocks_;
  std::vector<std::uint8_t> Bytes_;
};

// One instrument from `offset`: its header, then its sample headers back to back. Returns the
// offset after its sample data; nullopt when a read falls short. The sample headers' positions
// depend on the instrument header size alone, not on the sample lengths added on the way.
std::optional<std::int32_t> WalkInstrument(const OffsetReader& readAt, SampleLengthSums& lengths,
                                           std::int32_t offset) {
  InstrumentFields instrument;
  if (readAt(offset, instrument.Span())) return std::nullopt;
  offset = WrappingAdd32(offset, AsSigned32(instrument.Le32<0>()));
  const std::uint16_t samples = instrument.Le16<SampleCountAt>();
  if (samples == 0) return offset;
  const std::optional<std::uint32_t> sum = lengths.Sum(offset, samples);
  if (!sum) return std::nullopt;
  const auto headers = static_cast<std::uint32_t>(SampleHeaderSize) * samples;
  return WrappingAdd32(offset, AsSigned32(headers + *sum));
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
  SampleLengthSums lengths(readAt);
  for (std::uint16_t i = 0; i < instruments; ++i) {
    if (const auto seen = firstStartedAt.find(offset); seen != firstStartedAt.end()) {
      const std::size_t round = i - seen->second;
      return starts[seen->second + (instruments - i) % round];
    }
    firstStartedAt.emplace(offset, i);
    starts.push_back(offset);
    const std::optional<std::int32_t> next = WalkInstrument(readAt, lengths, offset);
    if (!next) return std::nullopt;
    offset = *next;
  }
  return offset;
}

namespace {

// The header from the signature to the end of the order table.
using XmHeader = HeaderBytes<336>;
constexpr std::size_t HeaderSizeAt = 60;
constexpr std::size_t SongLengthAt = 64;
constexpr std::size_t ChannelsAt = 68;
constexpr std::size_t PatternsAt = 70;
constexpr std::size_t InstrumentsAt = 72;
constexpr std::uint32_t FieldsBeforeOrders = 20;  // counted from the header size field
constexpr std::uint16_t MaxSongLength = 256;
constexpr std::uint16_t MaxChannels = 128;
constexpr std::uint16_t MaxPatterns = 256;
constexpr std::uint16_t MaxInstruments = 255;

// An instrument header up to its sample count, which the sample header size follows when there
// are samples; the sample headers up to their loop length.
using StrictInstrument = HeaderBytes<29>;
constexpr std::uint32_t SampleCountEnd = 29;
constexpr std::uint32_t SampleHeaderSizeEnd = 33;
constexpr std::uint16_t MaxSamples = 32;
constexpr std::uint32_t MaxStoredSampleHeaderSize = 256;
using StrictSample = HeaderBytes<4>;

// The limits players load a module within. The 1Ah byte, the version, the order entries, the
// packing type, sample volumes and loop fields are left alone: players read past or clamp them
// (an order naming a missing pattern plays an empty one, loop type 3 loops, a loop past the
// sample ends at the sample's end).
StrictBreak HeaderBreak(const XmHeader& header) {
  const std::uint16_t songLength = header.Le16<SongLengthAt>();
  if (songLength > MaxSongLength) return XmRule::SongLength;
  const std::uint32_t headerSize = header.Le32<HeaderSizeAt>();
  if (headerSize < FieldsBeforeOrders || headerSize > FieldsBeforeOrders + MaxSongLength) {
    return XmRule::HeaderSize;
  }
  const std::uint16_t channels = header.Le16<ChannelsAt>();
  if (channels < 1 || channels > MaxChannels) return XmRule::Channels;
  if (header.Le16<PatternsAt>() > MaxPatterns || header.Le16<InstrumentsAt>() > MaxInstruments) {
    return XmRule::Counts;
  }
  return std::nullopt;
}

// One instrument's headers at `offset`, which then moves on past its sample data. Its sample
// headers are 40 bytes apart, as players read them, whatever size the instrument gives them.
StrictBreak CheckInstrument(const OffsetReader& readAt, std::int64_t& offset) {
  StrictInstrument instrument;
  if (readAt(offset, instrument.Span())) return XmRule::Instruments;
  const std::uint32_t headerSize = instrument.Le32<0>();
  const std::uint16_t samples = instrument.Le16<27>();
  if (headerSize < SampleCountEnd || samples > MaxSamples) return XmRule::Instruments;
  if (samples > 0) {
    HeaderBytes<4> sampleHeaderSize;
    if (headerSize < SampleHeaderSizeEnd ||
        readAt(offset + SampleCountEnd, sampleHeaderSize.Span()) ||
        sampleHeaderSize.Le32<0>() > MaxStoredSampleHeaderSize) {
      return XmRule::Instruments;
    }
  }
  const std::int64_t firstSample = offset + headerSize;
  offset = firstSample + std::int64_t{SampleHeaderSize} * samples;
  for (std::uint16_t s = 0; s < samples; ++s) {
    StrictSample sample;
    if (readAt(firstSample + std::int64_t{SampleHeaderSize} * s, sample.Span()) ||
        AsSigned32(sample.Le32<0>()) < 0) {
      return XmRule::Samples;
    }
    offset += sample.Le32<0>();
  }
  return std::nullopt;
}

}  // namespace

// Every count is checked before its walk, so the walk reads at most 256 pattern headers and 255
// instruments of 32 samples each.
StrictBreak StrictXm(const OffsetReader& readAt, std::int64_t) {
  XmHeader header;
  if (readAt(0, header.Span())) return XmRule::HeaderSize;  // too short for its order table
  if (const StrictBreak broken = HeaderBreak(header)) return broken;
  std::int64_t offset = HeaderSizeAt + std::int64_t{header.Le32<HeaderSizeAt>()};
  for (std::uint16_t p = 0; p < header.Le16<PatternsAt>(); ++p) {
    PatternFields pattern;
    if (readAt(offset, pattern.Span())) return XmRule::Patterns;
    offset += std::int64_t{pattern.Le32<0>()} + pattern.Le16<7>();
  }
  for (std::uint16_t i = 0; i < header.Le16<InstrumentsAt>(); ++i) {
    if (const StrictBreak broken = CheckInstrument(readAt, offset)) return broken;
  }
  return std::nullopt;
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
