/*
 * Builds logical Ogg streams from the packets inwards to the bytes outwards. Packets() makes the
 * identification, comment and audio packets, PagesOf() cuts them into pages through LacingOf(),
 * Multiplex() interleaves the pages of several streams, and Serialise() writes them out and notes
 * where they start. Checksums are made last, in OggPage::Build(), so a page's fields can be
 * changed until then.
 */
#include "support/ogg_fixture.h"

#include <algorithm>
#include <stdexcept>

#include "support/byte_builder.h"
#include "support/comment_fixture.h"
#include "support/slow_crc.h"

namespace zephran::testing {

namespace {

// Where the checksum begins: 4 bytes of capture pattern, version, flags, 8 of granule position, 4
// of serial and 4 of sequence number.
constexpr std::size_t CrcField = 22;
constexpr std::size_t MaxSegments = 255;
constexpr std::uint8_t FullSegment = 255;

std::vector<std::uint8_t> IdentificationPacket(OggFixtureCodec codec) {
  ByteBuilder packet;
  switch (codec) {
    case OggFixtureCodec::Vorbis:
      packet.U8(0x01).Ascii("vorbis").Le32(0).U8(2).Le32(44100);  // version, channels, rate
      packet.Le32(0).Le32(128000).Le32(0).U8(0xB8).U8(1);         // bitrates, block sizes, framing
      break;
    case OggFixtureCodec::Opus:
      packet.Ascii("OpusHead").U8(1).U8(2).Le16(312).Le32(48000).Le16(0).U8(0);
      break;
    case OggFixtureCodec::Flac:
      // Mapping version 1.0, one header packet after this one, then "fLaC" and STREAMINFO.
      packet.U8(0x7F).Ascii("FLAC").U8(1).U8(0).Be16(1).Ascii("fLaC");
      // The 34 is the length of what follows it: 2 + 2 + 6 + 4 + 20. A changed field has to keep
      // that sum.
      packet.U8(0x00).U8(0).Be16(34).Be16(4096).Be16(4096).Fill(6).Be32(0x0AC442F0).Fill(20);
      break;
    case OggFixtureCodec::Speex:
      packet.Ascii("Speex   ").Text("1.2", 20).Le32(1).Le32(80).Le32(16000).Le32(1);
      packet.Le32(4).Le32(1).Le32(0xFFFFFFFFu).Le32(320).Le32(0).Le32(1).Le32(0).Le32(0);
      break;
    case OggFixtureCodec::Theora:
      packet.U8(0x80).Ascii("theora").U8(3).U8(2).U8(1).Be16(20).Be16(15).Fill(22).U8(0);
      // Brings the packet to 42 bytes; the fields so far take 37.
      packet.Fill(42 - packet.Size());
      break;
    case OggFixtureCodec::Unknown:
      packet.Ascii("\x01mystery").Fill(20, 0x11);
      break;
  }
  return packet.Build();
}

std::vector<std::uint8_t> CommentPacket(const OggStreamFixture& stream) {
  const std::vector<std::uint8_t> comments =
      CommentFixture{.Entries =
                         TagEntries(stream.Title, stream.TitleKey, stream.FillerCommentBytes)}
          .Build();
  ByteBuilder packet;
  switch (stream.Codec) {
    case OggFixtureCodec::Vorbis:
      packet.U8(0x03).Ascii("vorbis").Append(comments).U8(1);  // framing bit
      break;
    case OggFixtureCodec::Opus:
      packet.Ascii("OpusTags").Append(comments);
      break;
    case OggFixtureCodec::Flac:  // a VORBIS_COMMENT block marked last
      // The block length has 24 bits, high byte first, written as one byte and then two: 70000
      // becomes 01 11 70.
      packet.U8(0x84).U8(static_cast<std::uint8_t>(comments.size() >> 16));
      packet.Be16(static_cast<std::uint16_t>(comments.size())).Append(comments);
      break;
    case OggFixtureCodec::Speex:
      packet.Append(comments);
      break;
    case OggFixtureCodec::Theora:
      packet.U8(0x81).Ascii("theora").Append(comments);
      break;
    case OggFixtureCodec::Unknown:  // tags in a form nothing reads
      packet.Ascii("\x03vorbis").Append(comments);
      break;
  }
  return packet.Build();
}

std::vector<std::uint8_t> LacingOf(std::size_t packetSize) {
  std::vector<std::uint8_t> lacing(packetSize / FullSegment, FullSegment);
  // A value below 255 ends the packet, so the remainder is stored even when it is 0: 700 gives
  // 255, 255, 190, while 510 gives 255, 255, 0.
  lacing.push_back(static_cast<std::uint8_t>(packetSize % FullSegment));
  return lacing;
}

}  // namespace

std::vector<std::vector<std::uint8_t>> OggStreamFixture::Packets() const {
  std::vector<std::vector<std::uint8_t>> packets{IdentificationPacket(Codec), CommentPacket(*this)};
  for (std::size_t i = 0; i < AudioPackets; ++i) {
    // Audio packets are filled with their own index, modulo 256, which makes them easy to tell
    // apart in the output.
    packets.push_back(std::vector<std::uint8_t>(AudioPacketBytes, static_cast<std::uint8_t>(i)));
  }
  return packets;
}

std::vector<std::uint8_t> OggPage::Build() const {
  std::size_t bodySize = 0;
  for (const std::uint8_t value : Lacing) bodySize += value;
  // The segment count is stored in one byte, and a reader finds the body's end by adding up the
  // table, so both must agree before anything is written.
  if (Lacing.size() > MaxSegments || bodySize != Body.size()) {
    throw std::logic_error("segment table does not match the body");
  }
  ByteBuilder page;
  page.Ascii("OggS").U8(Version).U8(Flags);
  page.Le32(static_cast<std::uint32_t>(Granule)).Le32(static_cast<std::uint32_t>(Granule >> 32));
  page.Le32(Serial).Le32(Sequence).Le32(0);
  page.U8(static_cast<std::uint8_t>(Lacing.size())).Append(Lacing).Append(Body);
  // The checksum is taken while its field still holds the zero written above, as Ogg requires, and
  // then put in place.
  return page.PutLe32At(CrcField, SlowOggCrc32(page.Bytes())).Build();
}

// Each packet is laced segment by segment; a page is closed when its body or segment table is
// full, after the identification packet, and after the last packet.
std::vector<OggPage> PagesOf(const OggStreamFixture& stream) {
  std::vector<OggPage> pages;
  OggPage page{.Flags = OggBeginsStream, .Serial = stream.Serial};
  std::uint64_t packetsDone = 0;
  const auto close = [&](bool packetGoesOn) {
    // The page of the identification header is at granule position 0, as in every codec's
    // mapping; later pages count the packets done.
    page.Granule = pages.empty() ? 0 : packetsDone;
    pages.push_back(page);
    // The new page is complete before the assignment, so Sequence is still read from the page just
    // stored.
    page = OggPage{.Flags = packetGoesOn ? OggContinued : std::uint8_t{0},
                   .Serial = stream.Serial,
                   .Sequence = page.Sequence + 1};
  };
  const auto packets = stream.Packets();
  for (std::size_t p = 0; p < packets.size(); ++p) {
    std::size_t at = 0;
    for (const std::uint8_t value : LacingOf(packets[p].size())) {
      // Tested before the segment goes in, as segments are not split. With the limit at 1000, a
      // page holding 700 bytes takes one more of 255 and closes at 955, since the next would make
      // 1210.
      if (page.Lacing.size() == MaxSegments || page.Body.size() + value > stream.MaxPageBody) {
        close(true);
      }
      page.Lacing.push_back(value);
      page.Body.insert(page.Body.end(), packets[p].begin() + at, packets[p].begin() + at + value);
      at += value;
    }
    // Counted after the packet's last segment, so a page closed in the middle of a packet does not
    // include it in its granule position.
    ++packetsDone;
    if (p == 0) close(false);
  }
  // The page still open holds at least the end of the comment packet, even with no audio packets,
  // so the mark does not land on an empty page.
  page.Flags |= OggEndsStream;
  close(false);
  return pages;
}

std::vector<OggPage> Multiplex(const std::vector<OggStreamFixture>& streams) {
  std::vector<std::vector<OggPage>> each;
  for (const OggStreamFixture& stream : streams) each.push_back(PagesOf(stream));
  std::vector<OggPage> pages;
  // Ogg wants the beginning pages of a group together, ahead of the rest. front() is valid because
  // PagesOf() returns at least two pages.
  for (const auto& stream : each) pages.push_back(stream.front());
  for (std::size_t index = 1;; ++index) {
    bool any = false;
    for (const auto& stream : each) {
      if (index < stream.size()) {
        pages.push_back(stream[index]);
        any = true;
      }
    }
    // Shorter streams drop out and the others go on: two and four pages give A0 B0 A1 B1 B2 B3. A
    // round that adds nothing ends the loop.
    if (!any) return pages;
  }
}

OggBytes Serialise(const std::vector<OggPage>& pages) {
  OggBytes out;
  for (const OggPage& page : pages) {
    out.PageStarts.push_back(out.Bytes.size());
    const std::vector<std::uint8_t> bytes = page.Build();
    out.Bytes.insert(out.Bytes.end(), bytes.begin(), bytes.end());
  }
  return out;
}

}  // namespace zephran::testing
