#include "deep/inner_stream.h"

#include <algorithm>

namespace zephran {

namespace {

// The most inflated bytes a stream may give whose compressed bytes number at most `compressed`.
std::uint64_t LimitFor(std::uint64_t compressed, std::uint64_t budget) {
  const std::uint64_t byRatio = compressed > MaxInnerFileSize / MaxInflationRatio
                                    ? MaxInnerFileSize
                                    : compressed * MaxInflationRatio;
  return std::min({MaxInnerFileSize, byRatio, budget});
}

}  // namespace

InnerStream InflateStreamAt(Inflater& inflater, const OffsetReader& readAt, std::int64_t room,
                            const InflateSink& sink, std::uint64_t budget) {
  const std::optional<StreamHeader> header = ReadStreamHeader(readAt, room);
  if (!header) return {};
  InnerStream stream{.Verdict = StreamVerdict::TooLarge, .Header = *header};
  // A zip entry whose header gives its sizes is judged before any byte is inflated.
  if (header->Kind == Container::Zip && !header->SizesAfterData &&
      header->InflatedSize > LimitFor(header->CompressedSize, budget)) {
    return stream;
  }
  // The compressed bytes can be no more than the rest of the file.
  const auto mostCompressed = static_cast<std::uint64_t>(room - header->DataOffset);
  const Inflated inflated =
      inflater.Inflate(readAt, header->DataOffset, room, sink, LimitFor(mostCompressed, budget));
  switch (inflated.End) {
    case InflateEnd::Complete:
      break;
    case InflateEnd::NoDeflate:
      return {.Read = inflated.Read};
    case InflateEnd::TooLarge:
      return stream;
    case InflateEnd::SinkFailed:
      stream.Verdict = StreamVerdict::SinkFailed;
      return stream;
  }
  const std::optional<std::int64_t> end = CheckedStreamEnd(*header,
                                                           {.Crc = inflated.Crc,
                                                            .Adler = inflated.Adler,
                                                            .Size = inflated.Size,
                                                            .DataEnd = inflated.DataEnd},
                                                           readAt, room);
  if (!end) return {.Read = inflated.Read};
  const auto compressed = static_cast<std::uint64_t>(inflated.DataEnd - header->DataOffset);
  if (inflated.Size > LimitFor(compressed, budget)) return stream;
  return {
      .Verdict = StreamVerdict::Inflated, .Header = *header, .End = *end, .Size = inflated.Size};
}

bool MayBeginStream(Inflater& inflater, std::span<const std::uint8_t> ahead) {
  // How much deflate data the look takes: enough for zlib to judge a block header.
  constexpr std::size_t LookedAt = 128;
  struct Look {
    std::span<const std::uint8_t> Ahead;
    bool CutShort = false;
  } look{ahead};
  // One pointer captured, so that the reader needs no memory of its own.
  const OffsetReader readAhead = [at = &look](std::int64_t offset, std::span<std::uint8_t> into) {
    if (offset < 0 || static_cast<std::size_t>(offset) + into.size() > at->Ahead.size()) {
      at->CutShort = true;
      return true;
    }
    std::copy_n(at->Ahead.begin() + offset, into.size(), into.begin());
    return false;
  };
  // Room as if the file went on: what the look cannot see is no reason to drop the hit.
  constexpr std::int64_t Unbounded = std::int64_t{1} << 62;
  const std::optional<StreamHeader> header = ReadStreamHeader(readAhead, Unbounded);
  if (!header) return look.CutShort;
  const auto dataOffset = static_cast<std::size_t>(header->DataOffset);
  if (dataOffset >= ahead.size()) return true;
  const std::size_t length = std::min(LookedAt, ahead.size() - dataOffset);
  return inflater.MayBeginDeflate(ahead.subspan(dataOffset, length));
}

}  // namespace zephran
