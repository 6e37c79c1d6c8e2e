// Sun/NeXT audio files: a big-endian header whose data offset and data size give the size.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "formats/kind.h"
#include "formats/offset_reader.h"
#include "formats/strict.h"

namespace zephran {

inline constexpr std::int64_t AuStep = 4;  // the length of ".snd"

inline constexpr std::string_view AuKind = "Найден Sun/NeXT audio (AU)";
inline constexpr std::string_view AuExtension = ".au";

// The header fields after ".snd", each 32-bit big-endian.
struct AuHeader {
  std::uint32_t DataOffset = 0;  // from the start of the file; the annotation fills 24 up to it
  std::uint32_t DataSize = 0;
  std::uint32_t Encoding = 0;
  std::uint32_t SampleRate = 0;
  std::uint32_t Channels = 0;

  bool operator==(const AuHeader&) const = default;
};

// The header of the sound file whose ".snd" is at offset 0 of `readAt`; nullopt when its 24
// bytes cannot be read. Both the measure and /STRICT read it through here.
std::optional<AuHeader> ReadAuHeader(const OffsetReader& readAt);

struct AuFind {
  std::int64_t Size = 0;  // data offset + data size
  AuHeader Header;

  bool operator==(const AuFind&) const = default;
};

// The sound file whose ".snd" is at offset 0 of `readAt`, `room` bytes from the end of the
// scanned file, found when its 24-byte header is there, its data offset leaves room for that
// header (24 or more), its data size is known (not FFFFFFFFh) and data offset + data size fits
// in `room`. Encoding, sample rate and channels are read, not judged. There is no title: the
// annotation is free-form bytes, zero in most files. nullopt when the hit is dropped, a short
// read included.
std::optional<AuFind> MeasureAu(const OffsetReader& readAt, std::int64_t room);

Recognised RecogniseAu(const Hit& hit);

// What /STRICT holds an AU header to: one of the encodings 1 to 27 that the format defines, 1 to
// 255 channels and a sample rate from 1 Hz to 1 MHz.
struct AuRule {
  static constexpr std::string_view Encoding = "encoding 1 to 27";
  static constexpr std::string_view Channels = "1 to 255 channels";
  static constexpr std::string_view SampleRate = "sample rate 1 Hz to 1 MHz";
};

StrictBreak StrictAu(const OffsetReader& readAt, std::int64_t size);

}  // namespace zephran
