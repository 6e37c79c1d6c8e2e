// Crafted MPEG audio whose every frame, tag or APE item is a hit: the walks of the hits of one
// file share what they have in common, so each costs a bounded number of reads, and each hit
// measures exactly what it measures alone.
#include <gtest/gtest.h>

#include <functional>

#include "formats/id3.h"
#include "formats/mp3.h"
#include "support/byte_builder.h"
#include "support/hostile_inputs.h"
#include "support/mp3_fixture.h"
#include "support/reader_over.h"

namespace zephran::testing {
namespace {

using Measure = std::optional<Mp3Find> (*)(const OffsetReader&, std::int64_t,
                                           const ChainMemo::View&);

// The frames of several streams and a VBR header frame inside one of them, then bytes that
// are no frame: hits at every frame start.
std::vector<std::uint8_t> StreamsOfSeveralKinds(std::vector<std::int64_t>& hits) {
  const MpegFrame shortest{
      .Version = MpegVersion::Mpeg2, .BitrateIndex = 1, .SampleRateIndex = 1, .ChannelMode = 0};
  const MpegFrame other{.Version = MpegVersion::Mpeg2, .BitrateIndex = 8};
  ByteBuilder bytes;
  const auto frames = [&](const std::vector<std::uint8_t>& frame, int count) {
    for (int i = 0; i < count; ++i) {
      hits.push_back(static_cast<std::int64_t>(bytes.Size()));
      bytes.Append(frame);
    }
  };
  frames(shortest.Build(), 300);
  frames(other.Build(), 50);
  frames(VbrHeaderFrame(other, VbrHeader::Xing, 100, 20000), 1);  // the next stream begins
  frames(other.Build(), 200);
  frames(shortest.Build(), 3);
  frames(other.Build(), 100);
  return bytes.Fill(100, 0x11).Build();
}

struct WalkCase {
  const char* Name;
  std::vector<std::uint8_t> File;
  std::vector<std::int64_t> Hits;
  Measure Measured;
  std::size_t ReadsPerHit;
};

std::vector<std::int64_t> Every(std::size_t step, std::size_t size) {
  std::vector<std::int64_t> hits;
  for (std::size_t at = 0; at + step <= size; at += step) {
    hits.push_back(static_cast<std::int64_t>(at));
  }
  return hits;
}

TEST(Mp3Walks, HitsOnOneStreamShareTheRestOfItsWalkAndMeasureAsAlone) {
  std::vector<std::int64_t> mixedHits;
  const std::vector<std::uint8_t> mixed = StreamsOfSeveralKinds(mixedHits);
  const std::vector<std::uint8_t> emphasis = Mp3FramesOfReservedEmphasis(48000);
  const std::vector<std::uint8_t> ape = Mp3FramesInApeItems(100 * Mp3ApeUnitSize);
  const std::vector<std::uint8_t> tags = Id3FramesOfTagHeaders(40000);
  const std::vector<std::uint8_t> unsynchronised = Id3UnsynchronisedHugeFrames(40000);
  const WalkCase rows[] = {
      {"frames of one stream, every one a hit", emphasis, Every(ShortestMp3Frame, emphasis.size()),
       MeasureUntaggedMp3, 40},
      {"streams of several kinds and a VBR header frame", mixed, mixedHits, MeasureUntaggedMp3, 40},
      {"APE items holding the next streams", ape, Every(Mp3ApeUnitSize, ape.size()),
       MeasureUntaggedMp3, 60},
      {"ID3 tags whose frames run through the later tags", tags, Every(20, tags.size()),
       MeasureTaggedMp3, 4},
      {"unsynchronised ID3 tags with a frame of 7FFFFFF0h", unsynchronised,
       Every(20, unsynchronised.size()), MeasureTaggedMp3, 4},
  };
  for (const WalkCase& row : rows) {
    SCOPED_TRACE(row.Name);
    const auto size = static_cast<std::int64_t>(row.File.size());
    ChainMemo memo;
    std::size_t reads = 0;
    std::size_t finds = 0;
    for (const std::int64_t start : row.Hits) {
      const std::vector<std::uint8_t> rest(row.File.begin() + start, row.File.end());
      const std::optional<Mp3Find> alone =
          row.Measured(ReaderOver(rest), size - start, NoChainMemo());
      const std::optional<Mp3Find> shared =
          row.Measured(BudgetedReaderOver(rest, row.ReadsPerHit * row.Hits.size(), reads),
                       size - start, memo.From(start));
      EXPECT_EQ(shared.has_value(), alone.has_value()) << start;
      if (!alone || !shared) continue;
      ++finds;
      EXPECT_EQ(shared->Size, alone->Size) << start;
      EXPECT_EQ(shared->Frames, alone->Frames) << start;
    }
    EXPECT_LE(reads, row.ReadsPerHit * row.Hits.size());
    if (row.Measured == MeasureUntaggedMp3) {
      EXPECT_GT(finds, row.Hits.size() / 2) << "the crafted file no longer makes finds";
    }
  }
}

TEST(Mp3Walks, AnApeFooterBeyondTheItemLimitIsNoTag) {
  // One frame stream, then items up to a footer: 65,536 items are a tag, one more are none.
  const MpegFrame frame{.Version = MpegVersion::Mpeg2, .BitrateIndex = 8};
  for (const std::uint32_t items : {65536u, 65537u}) {
    SCOPED_TRACE(items);
    ByteBuilder bytes;
    bytes.Append(Frames(frame, 4));
    const std::size_t tagStart = bytes.Size();
    for (std::uint32_t i = 0; i < items; ++i) bytes.Le32(0).Le32(0).Ascii("AB").U8(0);
    const auto tagSize = static_cast<std::uint32_t>(bytes.Size() - tagStart + 32);
    bytes.Ascii("APETAGEX").Le32(2000).Le32(tagSize).Le32(items).Le32(0).Fill(8);
    const std::vector<std::uint8_t> file = bytes.Fill(10, 0x11).Build();
    const auto size = static_cast<std::int64_t>(file.size());
    const std::int64_t expected = items <= 65536 ? size - 10 : static_cast<std::int64_t>(tagStart);
    ChainMemo memo;
    for (int pass = 0; pass < 2; ++pass) {  // walked, then from what the memo remembered
      const std::optional<Mp3Find> find = MeasureUntaggedMp3(ReaderOver(file), size, memo.From(0));
      ASSERT_TRUE(find);
      EXPECT_EQ(find->Size, expected) << "pass " << pass;
    }
  }
}

TEST(Mp3Walks, AFindsTitleIsReadOnceTheStreamBehindTheTagHoldsUp) {
  const Id3v2Fixture titled{};
  const MpegFrame frame{};
  const std::vector<std::uint8_t> find =
      ByteBuilder().Append(titled.Build()).Append(Frames(frame, 3)).Build();
  const std::optional<Mp3Find> measured =
      MeasureTaggedMp3(ReaderOver(find), static_cast<std::int64_t>(find.size()));
  ASSERT_TRUE(measured);
  EXPECT_EQ(measured->Title, "demo");
  EXPECT_EQ(Id3v2Title(ReaderOver(find), static_cast<std::int64_t>(find.size())), "demo");
  EXPECT_EQ(Id3v2TagSize(ReaderOver(find), static_cast<std::int64_t>(find.size())),
            static_cast<std::int64_t>(titled.Build().size()));
}

// Units of a tag header and a frame whose data is the next unit's tag header (the last one
// empty), then a title frame: every tag's frames run through the later tags to the title. Tags of
// odd units end 2 bytes short of the title frame's end, so their title frame is cut off.
std::vector<std::uint8_t> TagsRunningToOneTitle(std::uint8_t version, std::size_t units) {
  constexpr std::size_t Unit = 20;
  constexpr std::size_t TitleFrame = 10 + 6;  // "TIT2", size, flags; Latin-1 "demo" and 0
  const std::size_t end = units * Unit + TitleFrame;
  ByteBuilder bytes;
  for (std::size_t unit = 0; unit < units; ++unit) {
    const std::size_t body = end - unit * Unit - 10 - (unit % 2 == 1 ? 2 : 0);
    bytes.Ascii("ID3").U8(version).U8(0).U8(0);
    for (const int shift : {21, 14, 7, 0})
      bytes.U8(static_cast<std::uint8_t>(body >> shift & 0x7F));
    bytes.Ascii("PRIV").Be32(unit + 1 < units ? 10 : 0).Be16(0);  // the last leads to the title
  }
  bytes.Ascii("TIT2").Be32(6).Be16(0).U8(0).Ascii("demo").U8(0);
  return bytes.Build();
}

TEST(Mp3Walks, TagsWhoseFramesRunIntoEachOtherShareTheWalkToTheTitle) {
  constexpr std::size_t Units = 1000;
  for (const std::uint8_t version : {3, 4}) {
    SCOPED_TRACE(static_cast<int>(version));
    const std::vector<std::uint8_t> file = TagsRunningToOneTitle(version, Units);
    const auto size = static_cast<std::int64_t>(file.size());
    ChainMemo memo;
    std::size_t reads = 0;
    std::size_t titled = 0;
    for (std::size_t unit = 0; unit < Units; ++unit) {
      const auto start = static_cast<std::int64_t>(unit * 20);
      const std::vector<std::uint8_t> rest(file.begin() + start, file.end());
      const std::optional<std::string> alone = Id3v2Title(ReaderOver(rest), size - start);
      EXPECT_EQ(
          Id3v2Title(BudgetedReaderOver(rest, 30 * Units, reads), size - start, memo.From(start)),
          alone)
          << unit;
      titled += alone == "demo" ? 1 : 0;
    }
    EXPECT_EQ(titled, Units / 2) << "the tags of even units hold the whole title frame";
    EXPECT_LE(reads, 30 * Units);
  }
}

TEST(Mp3Walks, AFrameLargerThanWhatIsLeftOfItsTagEndsTheTitleSearchAtOnce) {
  for (const bool unsynchronised : {false, true}) {
    SCOPED_TRACE(unsynchronised ? "unsynchronised" : "plain");
    ByteBuilder tag;
    tag.Ascii("ID3").U8(3).U8(0).U8(unsynchronised ? 0x80 : 0).U8(0).U8(8).U8(0).U8(0);  // 128 KiB
    tag.Ascii("PRIV").Be32(0x7FFFFFF0u).Be16(0).PadTo(10 + (1 << 17), 'x');
    const std::vector<std::uint8_t> file = tag.Build();
    std::size_t reads = 0;
    const std::optional<Id3v2Tag> read =
        ReadId3v2Tag(BudgetedReaderOver(file, 1000, reads), static_cast<std::int64_t>(file.size()));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Size, static_cast<std::int64_t>(file.size()));
    EXPECT_EQ(read->Title, std::nullopt);
    EXPECT_LE(reads, 8u) << "the frame was skipped byte by byte";
  }
}

}  // namespace
}  // namespace zephran::testing
