// Ogg streams: pages, each with its CRC, walked from a beginning-of-stream page through every
// logical stream of its group to their last pages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/chain_memo.h"
#include "formats/kind.h"
#include "formats/offset_reader.h"
#include "formats/strict.h"

namespace zephran {

inline constexpr std::int64_t OggStep = 4;

inline constexpr std::string_view OggVorbisKind = "Найден Ogg Vorbis";
inline constexpr std::string_view OggOpusKind = "Найден Ogg Opus";
inline constexpr std::string_view OggFlacKind = "Найден Ogg FLAC";
inline constexpr std::string_view OggSpeexKind = "Найден Ogg Speex";
inline constexpr std::string_view OggTheoraKind = "Найден Ogg Theora";
inline constexpr std::string_view OggOtherKind = "Найден Ogg";

// The codec of a stream, from the start of its first packet.
enum class OggCodec { Vorbis, Opus, Flac, Speex, Theora, Other };

struct OggFind {
  std::int64_t Size = 0;
  OggCodec Codec = OggCodec::Other;  // of the first stream
  std::string_view Kind;             // the kind line for Codec
  // ".ogg" for Vorbis and for codecs not named here, ".opus", ".oga" for FLAC in Ogg, ".spx"
  // for Speex, ".ogv" for Theora.
  std::string_view Extension;
  // The first stream's TITLE comment, UTF-8 bytes as stored; its comment packet is read up to
  // OggMaxCommentBytes.
  std::optional<std::string> Title;
};

// Comment packets can hold pictures; titles come first in practice, so the rest is not kept.
inline constexpr std::size_t OggMaxCommentBytes = 65536;

// Measures the stream whose first page starts at offset 0 of `readAt`, `room` bytes before
// the end of the scanned file. nullopt unless that page is a beginning-of-stream page whose CRC
// holds. The find ends after the last page that holds up: when every stream of the group has
// had its end-of-stream page, or before a page that is cut short, fails its CRC, is not a page,
// or belongs to no open stream of the group. A group that follows (a chained stream, or another
// Ogg file stored right after this one) is not part of the find: its first page is a hit of
// its own.
//
// Pages of crafted hits overlap (every "OggS" in a page's body a hit whose page reaches as far),
// so `blocks` remembers the CRCs of the aligned blocks of OggCrcBlockSize bytes that page CRCs
// are summed from; a page is read whole only once its CRC holds.
std::optional<OggFind> MeasureOgg(const OffsetReader& readAt, std::int64_t room,
                                  ChainMemo::View blocks = NoChainMemo());

// The stream at a hit, with the kind line, extension and UTF-8 title of its first stream.
Recognised RecogniseOgg(const Hit& hit);

// What /STRICT holds an Ogg stream to beyond its CRCs: a first page that only begins its stream
// (no continued packet, no end), at granule position 0 and page number 0, as every encoder
// writes the page of the codec's identification header.
struct OggRule {
  static constexpr std::string_view FirstPage =
      "a first page that only begins, at granule 0, page 0";
};

StrictBreak StrictOgg(const OffsetReader& readAt, std::int64_t size);

}  // namespace zephran
