#include "formats/au.h"

#include "formats/byte_fields.h"

namespace zephran {

namespace {

// ".snd", then data offset, data size, encoding, sample rate and channels.
using AuHeaderBytes = HeaderBytes<24>;
constexpr std::uint32_t HeaderSize = 24;
constexpr std::uint32_t UnknownDataSize = 0xFFFFFFFFu;

}  // namespace

std::optional<AuFind> MeasureAu(const OffsetReader& readAt, std::int64_t room) {
  AuHeaderBytes bytes;
  if (readAt(0, bytes.Span())) return std::nullopt;
  const AuHeader header{.DataOffset = bytes.Be32<4>(),
                        .DataSize = bytes.Be32<8>(),
                        .Encoding = bytes.Be32<12>(),
                        .SampleRate = bytes.Be32<16>(),
                        .Channels = bytes.Be32<20>()};
  if (header.DataOffset < HeaderSize || header.DataSize == UnknownDataSize) return std::nullopt;
  const std::int64_t size = std::int64_t{header.DataOffset} + header.DataSize;
  if (size > room) return std::nullopt;
  return AuFind{.Size = size, .Header = header};
}

Recognised RecogniseAu(const Hit& hit) {
  const std::optional<AuFind> au = MeasureAu(hit.ReadAt, hit.Room);
  if (!au) return Dropped();
  return Accepted({.Size = au->Size});
}

namespace {

constexpr std::uint32_t MaxEncoding = 27;
constexpr std::uint32_t MaxChannels = 255;
constexpr std::uint32_t MaxSampleRate = 1'000'000;

}  // namespace

StrictBreak StrictAu(const OffsetReader& readAt, std::int64_t) {
  AuHeaderBytes bytes;
  if (readAt(0, bytes.Span())) return AuRule::Encoding;
  const std::uint32_t encoding = bytes.Be32<12>();
  if (encoding < 1 || encoding > MaxEncoding) return AuRule::Encoding;
  const std::uint32_t channels = bytes.Be32<20>();
  if (channels < 1 || channels > MaxChannels) return AuRule::Channels;
  const std::uint32_t rate = bytes.Be32<16>();
  if (rate < 1 || rate > MaxSampleRate) return AuRule::SampleRate;
  return std::nullopt;
}

}  // namespace zephran
