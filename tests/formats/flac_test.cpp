#include "formats/flac.h"

#include <gtest/gtest.h>

#include "formats/chain_memo.h"
#include "support/byte_builder.h"
#include "support/comment_fixture.h"
#include "support/flac_fixture.h"
#include "support/hostile_inputs.h"
#include "support/reader_over.h"

namespace zephran::testing {
namespace {

std::optional<FlacFind> Measure(const std::vector<std::uint8_t>& bytes) {
  return MeasureFlac(ReaderOver(bytes), static_cast<std::int64_t>(bytes.size()));
}

std::vector<std::uint8_t> WithTail(const std::vector<std::uint8_t>& bytes) {
  return ByteBuilder().Append(bytes).Ascii("fLaC and more bytes after the stream").Build();
}

std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

std::int64_t SizeOf(const std::vector<std::uint8_t>& bytes) {
  return static_cast<std::int64_t>(bytes.size());
}

// The frame header the stream's second frame has, as the samples of a frame may hold it too.
std::vector<std::uint8_t> SecondFrameHeader(const FlacFixture& stream) {
  constexpr std::size_t HeaderBytes = 6;  // sync, codes, number 1, CRC-8
  const auto frame = BuildFlacFrame(stream, stream.Frames[1], 1);
  return std::vector<std::uint8_t>(frame.begin(), frame.begin() + HeaderBytes);
}

struct ShapeCase {
  const char* Name;
  FlacFixture Stream;
};

TEST(MeasureFlac, MeasuresEveryFrameShapeToTheByte) {
  const FlacFrameFixture constant{.Subframe = FlacSubframe::Constant};
  const FlacFrameFixture fixed{.Subframe = FlacSubframe::Fixed};
  const FlacFrameFixture lpc{.Subframe = FlacSubframe::Lpc, .RiceParameter = 2};
  // Residuals coded every way: in partitions, with 5-bit parameters, escaped to plain samples.
  const FlacFrameFixture partitioned{.Subframe = FlacSubframe::Fixed, .PartitionOrder = 2};
  const FlacFrameFixture wideParameter{
      .Subframe = FlacSubframe::Lpc, .RiceParameter = 20, .FiveBitParameters = true};
  const FlacFrameFixture escaped{
      .Subframe = FlacSubframe::Fixed, .PartitionOrder = 1, .EscapeBits = 7};
  const FlacFrameFixture escapedWide{
      .Subframe = FlacSubframe::Lpc, .FiveBitParameters = true, .EscapeBits = 9};
  const ShapeCase cases[] = {
      {"verbatim frames", {}},
      {"constant frames", {.Frames = {constant, constant, constant}}},
      {"fixed prediction", {.Frames = {fixed, fixed, fixed}}},
      {"linear prediction", {.Frames = {lpc, lpc, lpc}}},
      {"all four kinds", {.Frames = {constant, {}, fixed, lpc}}},
      {"residuals in four partitions", {.Frames = {partitioned, partitioned, partitioned}}},
      {"Rice parameters of five bits", {.Frames = {wideParameter, wideParameter}}},
      {"escaped partitions", {.Frames = {escaped, escaped, escaped}}},
      {"escaped partitions after five-bit parameters", {.Frames = {escapedWide, escapedWide}}},
      {"16-bit stereo", {.Channels = 2, .BitsPerSample = 16, .ChannelCode = 1}},
      {"left and side", {.Channels = 2, .ChannelCode = FlacLeftSide, .Frames = {fixed, {}, lpc}}},
      {"side and right", {.Channels = 2, .ChannelCode = FlacSideRight, .Frames = {{}, {}, {}}}},
      {"mid and side", {.Channels = 2, .ChannelCode = FlacMidSide, .Frames = {lpc, fixed, {}}}},
      {"24-bit six channels", {.Channels = 6, .BitsPerSample = 24}},
      {"32-bit, coded in the frame header", {.BitsPerSample = 32}},
      {"32-bit mid and side, the side channel 33 bits wide",
       {.Channels = 2,
        .BitsPerSample = 32,
        .ChannelCode = FlacMidSide,
        .Frames = {fixed, {}, lpc}}},
      {"12-bit", {.BitsPerSample = 12}},
      {"7-bit, size only in STREAMINFO", {.BitsPerSample = 7}},
      {"rate in a 16-bit field", {.SampleRate = 11025}},
      {"variable block sizes",
       {.VariableBlocking = true, .Frames = {{.BlockSize = 192}, {.BlockSize = 576}, {}}}},
      {"every block size with a code of its own",
       {.VariableBlocking = true,
        .Frames = {{.BlockSize = 192},
                   {.BlockSize = 576},
                   {.BlockSize = 1152},
                   {.BlockSize = 2304},
                   {.BlockSize = 4608},
                   {.BlockSize = 256},
                   {.BlockSize = 512},
                   {.BlockSize = 1024},
                   {.BlockSize = 2048},
                   {.BlockSize = 4096},
                   {.BlockSize = 8192},
                   {.BlockSize = 16384},
                   {.BlockSize = 32768}}}},
      {"block sizes in 8- and 16-bit fields",
       {.Frames = {{.BlockSize = 1000}, {.BlockSize = 1000}, {.BlockSize = 100}}}},
      {"frame numbers of two bytes", {.Frames = std::vector<FlacFrameFixture>(200, constant)}},
      {"one frame", {.Frames = {{}}}},
      {"no tags, no padding", {.Title = std::nullopt, .PaddingBytes = 0}},
      {"frame sizes unknown", {.StoreFrameSizes = false}},
      {"a total sample count above 2^32, not yet reached",
       {.StoredTotalSamples = (std::uint64_t{1} << 32) + 1024}},
      {"wasted bits in every kind of subframe",
       {.Frames = {{.WastedBits = 3},
                   {.Subframe = FlacSubframe::Constant, .WastedBits = 7},
                   {.Subframe = FlacSubframe::Fixed, .WastedBits = 1},
                   {.Subframe = FlacSubframe::Lpc, .WastedBits = 2}}}},
      {"largest frame size understated", {.StoredMaxFrameSize = 20}},
      {"Rice parameter 0, unary codes short and long",
       {.Frames =
            {{.BlockSize = 1000,
              .Subframe = FlacSubframe::Fixed,
              .Pattern = {0, 0, 0, 1, 0, 3, 0, 0, 200, 0, 70},
              .RiceParameter = 0},
             {.BlockSize = 4096, .Subframe = FlacSubframe::Lpc, .Pattern = {0}, .RiceParameter = 0},
             {.BlockSize = 300,
              .Subframe = FlacSubframe::Fixed,
              .Pattern = {255, 1},
              .RiceParameter = 0}}}},
  };
  for (const ShapeCase& row : cases) {
    SCOPED_TRACE(row.Name);
    const auto bytes = row.Stream.Bytes();
    const auto find = Measure(WithTail(bytes));
    ASSERT_TRUE(find.has_value());
    EXPECT_EQ(find->Size, SizeOf(bytes));
    std::uint64_t samples = 0;
    for (const FlacFrameFixture& frame : row.Stream.Frames) samples += frame.BlockSize;
    EXPECT_EQ(find->Samples, samples);
  }
}

// Every rate a frame header codes in its four bits, and those it stores in a field after the
// number or leaves to STREAMINFO: the frames must give the rate STREAMINFO gives, so a code read
// as another rate drops the stream.
TEST(MeasureFlac, EveryCodedSampleRateMatchesTheStreams) {
  struct RateCase {
    std::uint32_t Rate;
    std::optional<std::uint8_t> Code;  // when not the rate's own code
  };
  // The rates of codes 1 to 11, in code order, then the other codes.
  const RateCase cases[] = {
      {88200},      {176400}, {192000}, {8000},  {16000}, {22050},
      {24000},      {32000},  {44100},  {48000}, {96000}, {44100, 0},  // as in STREAMINFO
      {11000, 12},                                                     // kHz in 8 bits
      {255000, 12},                                                    // the most it holds
      {37800, 13},                                                     // Hz in 16 bits
      {1, 13},                                                         // the least
      {37800, 14},                                                     // tens of Hz in 16 bits
      {655350, 14},                                                    // the most it holds
  };
  for (const RateCase& row : cases) {
    SCOPED_TRACE(::testing::Message() << row.Rate << " Hz, code " << int{row.Code.value_or(99)});
    const auto bytes = FlacFixture{.SampleRate = row.Rate, .SampleRateCode = row.Code}.Bytes();
    const auto find = Measure(WithTail(bytes));
    ASSERT_TRUE(find.has_value());
    EXPECT_EQ(find->Size, SizeOf(bytes));
  }
}

// Frame sync codes with valid headers and the right next number inside the samples: only the
// CRC-16 tells the real next frame from them.
TEST(MeasureFlac, HeadersInsideTheSamplesDoNotEndAFrame) {
  for (const bool sizesKnown : {true, false}) {
    for (const std::uint64_t total : {std::uint64_t{0}, std::uint64_t{2348}}) {
      SCOPED_TRACE(::testing::Message() << "sizes known " << sizesKnown << ", total " << total);
      FlacFixture stream{.StoredTotalSamples = total, .StoreFrameSizes = sizesKnown};
      stream.Frames[0].Pattern = SecondFrameHeader(stream);
      stream.Frames[2].Pattern = SecondFrameHeader(stream);
      const auto bytes = stream.Bytes();
      const auto find = Measure(WithTail(bytes));
      ASSERT_TRUE(find.has_value());
      EXPECT_EQ(find->Size, SizeOf(bytes));
    }
  }
}

TEST(MeasureFlac, UnknownTotalEndsBeforeTheFirstPositionThatIsNoNextFrame) {
  const FlacFixture stream{.StoredTotalSamples = 0};
  const auto bytes = stream.Bytes();
  const auto find = Measure(WithTail(bytes));
  ASSERT_TRUE(find.has_value());
  EXPECT_EQ(find->Size, SizeOf(bytes));
  EXPECT_EQ(find->Samples, 1024u + 1024u + 300u);

  // A frame of another stream follows: its number is not the next one.
  FlacFixture other{.StoredTotalSamples = 0};
  const auto foreign = BuildFlacFrame(other, other.Frames[0], 0);
  const auto joined = ByteBuilder().Append(bytes).Append(foreign).Build();
  EXPECT_EQ(Measure(joined)->Size, SizeOf(bytes));
}

TEST(MeasureFlac, TotalSampleCountEndsTheWalk) {
  const FlacFixture stream{.StoredTotalSamples = 2048};
  const auto built = stream.Build();
  const auto find = Measure(built.Bytes);
  ASSERT_TRUE(find.has_value());
  EXPECT_EQ(find->Size, std::int64_t(built.FrameStarts[2]));
  EXPECT_EQ(find->Samples, 2048u);
}

struct FrameFaultCase {
  const char* Name;
  FlacFixture Stream;
  std::size_t GoodFrames;  // the find ends at this frame's start
};

TEST(MeasureFlac, FrameThatDoesNotHoldUpEndsTheFindAfterTheLastGoodOne) {
  const FrameFaultCase cases[] = {
      {"bad header CRC in frame 2", {.Frames = {{}, {.BadHeaderCrc = true}, {}}}, 1},
      {"bad frame CRC in frame 2", {.Frames = {{}, {.BadFrameCrc = true}, {}}}, 1},
      {"bad frame CRC in the last frame", {.Frames = {{}, {}, {.BadFrameCrc = true}}}, 2},
      {"frame number skipped", {.Frames = {{}, {.StoredNumber = 2}, {}}}, 1},
      {"the LPC precision code 1111b in the last frame",
       {.Frames = {{}, {}, {.Subframe = FlacSubframe::Lpc, .LpcPrecision = 16}}},
       2},
      {"the header's reserved bit set in frame 2",
       {.Frames = {{}, {.HeaderReservedBit = true}, {}}},
       1},
      {"wasted bits as wide as the samples in the last frame",
       {.Frames = {{}, {}, {.Subframe = FlacSubframe::Constant, .WastedBits = 8}}},
       2},
      {"unknown total, bad frame CRC in frame 3",
       {.StoredTotalSamples = 0, .Frames = {{}, {}, {.BadFrameCrc = true}}},
       2},
  };
  for (const FrameFaultCase& row : cases) {
    SCOPED_TRACE(row.Name);
    const auto built = row.Stream.Build();
    const auto find = Measure(WithTail(built.Bytes));
    ASSERT_TRUE(find.has_value());
    EXPECT_EQ(find->Size, std::int64_t(built.FrameStarts[row.GoodFrames]));
  }
}

TEST(MeasureFlac, StreamCutInsideAFrameEndsAfterTheLastWholeFrame) {
  const auto built = FlacFixture{}.Build();
  for (const std::size_t frame : {1u, 2u}) {
    // Inside the frame's samples, and right after its header and the bytes after it where the
    // search for the next header would begin.
    for (const std::size_t into : {100u, 6u, 7u, 8u, 9u, 10u}) {
      SCOPED_TRACE(std::to_string(frame) + ", cut " + std::to_string(into) + " bytes in");
      const std::size_t cut = built.FrameStarts[frame] + into;
      EXPECT_EQ(Measure(Cut(built.Bytes, cut))->Size, std::int64_t(built.FrameStarts[frame]));
      // The same cut made by the end of the scanned file.
      EXPECT_EQ(MeasureFlac(ReaderOver(built.Bytes), std::int64_t(cut))->Size,
                std::int64_t(built.FrameStarts[frame]));
    }
  }
}

struct DropCase {
  const char* Name;
  std::vector<std::uint8_t> Bytes;
};

TEST(MeasureFlac, StreamWithoutGoodMetadataOrFramesIsDropped) {
  const auto built = FlacFixture{}.Build();
  const auto& good = built.Bytes;
  constexpr std::size_t FirstBlockType = 4;
  constexpr std::size_t FirstBlockLength = 7;  // low byte of the 24-bit length
  const DropCase cases[] = {
      {"not fLaC", ByteBuilder().Append(good).PutAsciiAt(0, "fLaX").Build()},
      {"first block is no STREAMINFO",
       ByteBuilder().Append(good).PutU8At(FirstBlockType, 4).Build()},
      {"STREAMINFO of the wrong length",
       ByteBuilder().Append(good).PutU8At(FirstBlockLength, 35).Build()},
      {"a second block type 127", ByteBuilder().Append(good).PutU8At(4 + 4 + 34, 0x7F).Build()},
      {"a second STREAMINFO", ByteBuilder().Append(good).PutU8At(4 + 4 + 34, 0x00).Build()},
      {"metadata cut short", Cut(good, built.AudioStart - 1)},
      {"metadata with no frame after it", Cut(good, built.AudioStart)},
      {"first frame cut", Cut(good, built.FrameStarts[1] - 1)},
      {"first frame's CRC fails", FlacFixture{.Frames = {{.BadFrameCrc = true}}}.Bytes()},
      {"first frame numbered 1", FlacFixture{.Frames = {{.StoredNumber = 1}}}.Bytes()},
      // Read without regard to their coding, each of these would be the number 0.
      {"first frame's number a lone continuation byte",
       FlacFixture{.Frames = {{.StoredNumberBytes = {{0x80}}}}}.Bytes()},
      {"first frame's number led by FFh",
       FlacFixture{
           .Frames = {{.StoredNumberBytes = {{0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}}}}}
           .Bytes()},
      {"first frame's number with no continuation byte after its lead",
       FlacFixture{.Frames = {{.StoredNumberBytes = {{0xC0, 0x00}}}}}.Bytes()},
      {"frames of two channels in a mono stream", FlacFixture{.ChannelCode = FlacLeftSide}.Bytes()},
      {"frames of the reserved channel code 11",
       FlacFixture{.Channels = 2, .ChannelCode = 11}.Bytes()},
      {"only the marker", Cut(good, 4)},
  };
  for (const DropCase& row : cases) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(Measure(row.Bytes), std::nullopt);
  }
}

struct TitleCase {
  const char* Name;
  FlacFixture Stream;
  std::optional<std::string> Expected;
};

TEST(MeasureFlac, TitleFromTheVorbisCommentBlock) {
  const TitleCase cases[] = {
      {"present", {.Title = "Drum loop"}, "Drum loop"},
      {"absent", {.Title = std::nullopt}, std::nullopt},
      {"UTF-8 kept as stored", {.Title = "Барабаны"}, "Барабаны"},
      {"behind a long entry", {.Title = "deep", .FillerCommentBytes = 5000}, "deep"},
      {"past the comment cap",
       {.Title = "too deep", .FillerCommentBytes = FlacMaxCommentBytes},
       std::nullopt},
  };
  for (const TitleCase& row : cases) {
    SCOPED_TRACE(row.Name);
    const auto bytes = row.Stream.Bytes();
    const auto find = Measure(bytes);
    ASSERT_TRUE(find.has_value());
    EXPECT_EQ(find->Size, SizeOf(bytes));
    EXPECT_EQ(find->Title, row.Expected);
  }
}

// PADDING blocks holding stream starts, back to back to the end of the file: walked afresh each
// hit walks every later block (about units^2 / 2 reads in all); with the memo each hit steps to
// a block an earlier walk remembered, and is dropped as before.
TEST(MeasureFlac, HitsOnOneChainOfMetadataBlocksJoinItsWalk) {
  constexpr std::size_t Units = 3000;
  const std::vector<std::uint8_t> file = FlacPaddingOfStreamStarts(Units * FlacPaddingUnit);
  const auto size = SizeOf(file);
  ChainMemo memo;
  std::size_t reads = 0;
  const std::size_t budget = Units + Units * (ChainMemo::RememberEvery + 2);
  for (std::size_t unit = 0; unit < Units; ++unit) {
    const auto start = static_cast<std::int64_t>(unit * FlacPaddingUnit + 4);
    const std::vector<std::uint8_t> rest(file.begin() + start, file.end());
    EXPECT_FALSE(
        MeasureFlac(BudgetedReaderOver(rest, budget, reads), size - start, memo.From(start)))
        << unit;
  }
  EXPECT_LT(reads, budget) << "no walk was cut short by the budget";
}

// Stream starts held in PADDING blocks, a comment block with a title among them, then comment
// blocks without and with a title, the last block and the frames: every hit is a find, titled
// by the first comment block with a title after it, with the memo as without it.
TEST(MeasureFlac, MetadataWalksWithTheMemoFindWhatWalksWithoutIt) {
  const FlacFixture stream{.Title = std::nullopt};
  const std::vector<std::uint8_t> plain = stream.Bytes();
  constexpr std::size_t StreamInfoEnd = 4 + 4 + 34;  // "fLaC" and the STREAMINFO block
  const std::vector<std::uint8_t> streamInfo(plain.begin() + 4, plain.begin() + StreamInfoEnd);
  const auto commentBlock = [](std::optional<std::string> title) {
    const std::vector<std::uint8_t> comments =
        CommentFixture{.Entries = TagEntries(title, "TITLE", 0)}.Build();
    return ByteBuilder()
        .U8(4)
        .U8(0)
        .Be16(static_cast<std::uint16_t>(comments.size()))
        .Append(comments)
        .Build();
  };
  ByteBuilder file;
  std::vector<std::int64_t> hits;
  std::vector<std::string> titles;
  constexpr std::size_t Units = 120;
  for (std::size_t unit = 0; unit < Units; ++unit) {
    if (unit == 40) file.Append(commentBlock("middle"));
    file.U8(1).U8(0).Be16(static_cast<std::uint16_t>(4 + streamInfo.size()));
    hits.push_back(static_cast<std::int64_t>(file.Size()));
    titles.push_back(unit < 40 ? "middle" : "deep");
    file.Ascii("fLaC").Append(streamInfo);
  }
  file.Append(commentBlock(std::nullopt)).Append(commentBlock("deep"));
  file.Append(std::vector<std::uint8_t>(plain.begin() + StreamInfoEnd, plain.end()));
  const std::vector<std::uint8_t> bytes = file.Build();
  const auto size = SizeOf(bytes);
  ChainMemo memo;
  for (std::size_t hit = 0; hit < hits.size(); ++hit) {
    SCOPED_TRACE(hit);
    const std::int64_t start = hits[hit];
    const std::vector<std::uint8_t> rest(bytes.begin() + start, bytes.end());
    const auto alone = MeasureFlac(ReaderOver(rest), size - start);
    const auto joined = MeasureFlac(ReaderOver(rest), size - start, memo.From(start));
    ASSERT_TRUE(alone && joined);
    EXPECT_EQ(alone->Size, size - start);
    EXPECT_EQ(alone->Title, titles[hit]);
    EXPECT_EQ(joined->Size, alone->Size);
    EXPECT_EQ(joined->Title, alone->Title);
  }
}

// Stream starts every 48 bytes, each a first frame whose next frame (numbered 1) no unit holds,
// with the largest frame size at 16 MiB: searched afresh, each hit reads and scans the rest of
// the file; with the first candidate remembered at every 4 KiB, a hit scans to the next such
// position and takes the answer there, and every hit is dropped as before.
TEST(MeasureFlac, SearchesForTheNextFrameJoinSearchesBefore) {
  const std::vector<std::uint8_t> file = FlacUnitsOfFirstFrames(std::size_t{256} << 10);
  const auto size = SizeOf(file);
  const std::size_t units = file.size() / FlacFirstFrameUnit;
  for (const std::size_t unit : {std::size_t{0}, units / 2, units - 1}) {
    const auto start = static_cast<std::int64_t>(unit * FlacFirstFrameUnit);
    const std::vector<std::uint8_t> rest(file.begin() + start, file.end());
    EXPECT_FALSE(MeasureFlac(ReaderOver(rest), size - start)) << "alone, unit " << unit;
  }
  ChainMemo memo;
  std::size_t bytesRead = 0;
  for (std::size_t unit = 0; unit < units; ++unit) {
    const auto start = static_cast<std::int64_t>(unit * FlacFirstFrameUnit);
    EXPECT_FALSE(
        MeasureFlac(CountingReaderFrom(file, start, bytesRead), size - start, memo.From(start)))
        << unit;
  }
  // The scans to a remembered position, the subframes of each first frame, the first walk.
  EXPECT_LE(bytesRead, units * 3 * 4096 + file.size());
}

// Two streams back to back whose frames are longer than the stretches the search remembers
// candidates for, their frame numbers alike: measured one after the other with one memo, in
// either order and at any alignment, each comes to what it comes to alone.
TEST(MeasureFlac, RememberedCandidatesLeaveEveryStreamItsOwnEnd) {
  const std::vector<FlacFrameFixture> frames(5, FlacFrameFixture{.BlockSize = 4096});
  const FlacFixture first{.Channels = 2,
                          .BitsPerSample = 16,
                          .ChannelCode = 1,
                          .StoredTotalSamples = 0,
                          .Frames = frames};
  const FlacFixture second{.StoredTotalSamples = 0, .Frames = frames};
  for (const std::size_t prefix : {0, 1, 4095, 4096}) {
    SCOPED_TRACE(prefix);
    ByteBuilder file;
    file.Fill(prefix, 'x').Append(first.Bytes());
    const auto secondAt = static_cast<std::int64_t>(file.Size());
    const std::vector<std::uint8_t> bytes = file.Append(second.Bytes()).Build();
    const auto size = SizeOf(bytes);
    const std::int64_t starts[] = {static_cast<std::int64_t>(prefix), secondAt};
    std::vector<std::optional<FlacFind>> alone;
    for (const std::int64_t start : starts) {
      alone.push_back(MeasureFlac(
          ReaderOver(std::vector<std::uint8_t>(bytes.begin() + start, bytes.end())), size - start));
      ASSERT_TRUE(alone.back());
    }
    EXPECT_EQ(alone[0]->Size, secondAt - starts[0]);
    EXPECT_EQ(alone[1]->Size, size - secondAt);
    for (const bool backwards : {false, true}) {
      ChainMemo memo;
      for (std::size_t k = 0; k < 2; ++k) {
        const std::size_t hit = backwards ? 1 - k : k;
        std::size_t read = 0;
        const auto joined = MeasureFlac(CountingReaderFrom(bytes, starts[hit], read),
                                        size - starts[hit], memo.From(starts[hit]));
        ASSERT_TRUE(joined);
        EXPECT_EQ(joined->Size, alone[hit]->Size) << hit << (backwards ? " backwards" : "");
        EXPECT_EQ(joined->Samples, alone[hit]->Samples);
      }
    }
  }
}

}  // namespace
}  // namespace zephran::testing
