// Builds Ogg streams page by page: the codec's header packets and some audio packets of one
// logical stream, laced into pages with correct CRCs; groups of streams multiplexed, groups
// chained. Needs only the standard library and the byte builder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zephran::testing {

inline constexpr std::uint8_t OggContinued = 0x01;
inline constexpr std::uint8_t OggBeginsStream = 0x02;
inline constexpr std::uint8_t OggEndsStream = 0x04;

enum class OggFixtureCodec { Vorbis, Opus, Flac, Speex, Theora, Unknown };

// One logical stream: its codec's identification packet, its comment packet, then audio.
struct OggStreamFixture {
  std::uint32_t Serial = 0x5EED;
  OggFixtureCodec Codec = OggFixtureCodec::Vorbis;
  std::optional<std::string> Title = "demo";  // no TITLE entry when absent
  std::string TitleKey = "TITLE";
  // An entry of this many bytes ahead of the title, to push it deep into the comment packet.
  std::size_t FillerCommentBytes = 0;
  std::size_t AudioPackets = 4;
  std::size_t AudioPacketBytes = 700;
  // Pages carry at most this many body bytes; longer packets go on over the next page.
  std::size_t MaxPageBody = 1000;

  std::vector<std::vector<std::uint8_t>> Packets() const;
};

// One page, its CRC computed when it is built.
struct OggPage {
  std::uint8_t Version = 0;
  std::uint8_t Flags = 0;
  std::uint64_t Granule = 0;
  std::uint32_t Serial = 0x5EED;
  std::uint32_t Sequence = 0;
  std::vector<std::uint8_t> Lacing;
  std::vector<std::uint8_t> Body;

  std::vector<std::uint8_t> Build() const;
};

// The stream's pages: the identification packet alone on the beginning-of-stream page, the
// rest laced on, the last page marked end-of-stream.
std::vector<OggPage> PagesOf(const OggStreamFixture& stream);

// A group of streams: every stream's first page, then the other pages taking turns.
std::vector<OggPage> Multiplex(const std::vector<OggStreamFixture>& streams);

struct OggBytes {
  std::vector<std::uint8_t> Bytes;
  std::vector<std::size_t> PageStarts;  // where each page begins in Bytes
};

// The pages back to back; groups are chained by appending their pages one after the other.
OggBytes Serialise(const std::vector<OggPage>& pages);

}  // namespace zephran::testing
