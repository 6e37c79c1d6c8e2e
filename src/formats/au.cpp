/*
 * Reads the fixed header once per call and judges it in two separate ways. MeasureAu derives the
 * size from the header's offset and length, and RecogniseAu passes that size on or drops the hit.
 * StrictAu reads the header again and tests the fields that the measure leaves unjudged.
 */
#include "formats/au.h"

#include "formats/byte_fields.h"

namespace zephran {

namespace {

// ".snd", then data offset, data size, encoding, sample rate and channels.
using AuHeaderBytes = HeaderBytes<24>;
constexpr std::uint32_t HeaderSize = 24;
constexpr std::uint32_t UnknownDataSize = 0xFFFFFFFFu;

}  // namespace

std::optional<AuHeader> ReadAuHeader(const OffsetReader& readAt) {
  AuHeaderBytes bytes;
  // A true result from readAt means the bytes were not read.
  if (readAt(0, bytes.Span())) return std::nullopt;
  return AuHeader{.DataOffset = bytes.Be32<4>(),
                  .DataSize = bytes.Be32<8>(),
                  .Encoding = bytes.Be32<12>(),
                  .SampleRate = bytes.Be32<16>(),
                  .Channels = bytes.Be32<20>()};
}

std::optional<AuFind> MeasureAu(const OffsetReader& readAt, std::int64_t room) {
  const std::optional<AuHeader> header = ReadAuHeader(readAt);
  if (!header || header->DataOffset < HeaderSize || header->DataSize == UnknownDataSize) {
    return std::nullopt;
  }
  // Added in 64 bits, since a 32-bit sum could wrap: 24 + FFFFFFFEh would come to 22 and seem to
  // fit.
  const std::int64_t size = std::int64_t{header->DataOffset} + header->DataSize;
  if (size > room) return std::nullopt;
  return AuFind{.Size = size, .Header = *header};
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
  const std::optional<AuHeader> header = ReadAuHeader(readAt);
  // An unreadable header is reported as a broken encoding rule. The first rule broken is the one
  // returned, and nullopt means all three hold.
  if (!header || header->Encoding < 1 || header->Encoding > MaxEncoding) return AuRule::Encoding;
  if (header->Channels < 1 || header->Channels > MaxChannels) return AuRule::Channels;
  if (header->SampleRate < 1 || header->SampleRate > MaxSampleRate) return AuRule::SampleRate;
  return std::nullopt;
}

}  // namespace zephran
