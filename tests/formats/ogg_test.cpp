#include "formats/ogg.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "formats/chain_memo.h"
#include "formats/crc.h"
#include "support/byte_builder.h"
#include "support/hostile_inputs.h"
#include "support/ogg_fixture.h"
#include "support/reader_over.h"

namespace zephran::testing {
namespace {

std::optional<OggFind> Measure(const std::vector<std::uint8_t>& bytes) {
  return MeasureOgg(ReaderOver(bytes), static_cast<std::int64_t>(bytes.size()));
}

std::vector<OggPage> Concatenated(std::vector<OggPage> first, const std::vector<OggPage>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

std::vector<std::uint8_t> WithTail(std::vector<std::uint8_t> bytes) {
  return ByteBuilder().Append(bytes).Ascii("OggS tail that is no page").Build();
}

std::int64_t SizeOf(const OggBytes& ogg) { return static_cast<std::int64_t>(ogg.Bytes.size()); }

struct CodecCase {
  const char* Name;
  OggFixtureCodec Codec;
  OggCodec Expected;
  std::string_view Kind;
  std::string_view Extension;
  std::optional<std::string> Title;
};

TEST(MeasureOgg, KindExtensionAndTitleFollowTheCodec) {
  const CodecCase cases[] = {
      {"Vorbis", OggFixtureCodec::Vorbis, OggCodec::Vorbis, "Найден Ogg Vorbis", ".ogg", "demo"},
      {"Opus", OggFixtureCodec::Opus, OggCodec::Opus, "Найден Ogg Opus", ".opus", "demo"},
      {"FLAC", OggFixtureCodec::Flac, OggCodec::Flac, "Найден Ogg FLAC", ".oga", "demo"},
      {"Speex", OggFixtureCodec::Speex, OggCodec::Speex, "Найден Ogg Speex", ".spx", "demo"},
      {"Theora", OggFixtureCodec::Theora, OggCodec::Theora, "Найден Ogg Theora", ".ogv", "demo"},
      {"another codec: no tags read", OggFixtureCodec::Unknown, OggCodec::Other, "Найден Ogg",
       ".ogg", std::nullopt},
  };
  for (const CodecCase& row : cases) {
    SCOPED_TRACE(row.Name);
    const OggBytes ogg = Serialise(PagesOf({.Codec = row.Codec}));
    const auto find = Measure(WithTail(ogg.Bytes));
    ASSERT_TRUE(find.has_value());
    EXPECT_EQ(find->Size, SizeOf(ogg));
    EXPECT_EQ(find->Codec, row.Expected);
    EXPECT_EQ(find->Kind, row.Kind);
    EXPECT_EQ(find->Extension, row.Extension);
    EXPECT_EQ(find->Title, row.Title);
  }
}

struct TitleCase {
  const char* Name;
  OggStreamFixture Stream;
  std::optional<std::string> Expected;
};

TEST(MeasureOgg, TitleFromTheFirstStreamsComments) {
  const TitleCase cases[] = {
      {"present", {.Title = "Main theme"}, "Main theme"},
      {"absent", {.Title = std::nullopt}, std::nullopt},
      {"key in lower case", {.Title = "quiet", .TitleKey = "title"}, "quiet"},
      {"UTF-8 kept as stored", {.Title = "Пролог ♪"}, "Пролог ♪"},
      {"an empty value is no title", {.Title = ""}, std::nullopt},
      {"another key that starts alike", {.Title = "x", .TitleKey = "TITLES"}, std::nullopt},
      // The comment packet spans four pages; the title lies on the last of them.
      {"across pages", {.Title = "far", .FillerCommentBytes = 3000, .MaxPageBody = 1000}, "far"},
      {"past the comment cap",
       {.Title = "too far", .FillerCommentBytes = OggMaxCommentBytes, .MaxPageBody = 4000},
       std::nullopt},
  };
  for (const TitleCase& row : cases) {
    SCOPED_TRACE(row.Name);
    const OggBytes ogg = Serialise(PagesOf(row.Stream));
    const auto find = Measure(ogg.Bytes);
    ASSERT_TRUE(find.has_value());
    EXPECT_EQ(find->Size, SizeOf(ogg));
    EXPECT_EQ(find->Title, row.Expected);
  }
}

// Every lacing a page may have: a full segment table, packets ending in a zero-length segment,
// one segment a page.
TEST(MeasureOgg, PagesOfEveryLacingAreWalkedWhole) {
  const struct {
    const char* Name;
    OggStreamFixture Stream;
  } cases[] = {
      {"255 segments a page", {.AudioPacketBytes = 70000, .MaxPageBody = 255 * 255}},
      {"packets of whole segments", {.AudioPacketBytes = 3 * 255}},
      {"one segment a page", {.AudioPackets = 2, .MaxPageBody = 255}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    const OggBytes ogg = Serialise(PagesOf(row.Stream));
    const auto find = Measure(WithTail(ogg.Bytes));
    ASSERT_TRUE(find.has_value());
    EXPECT_EQ(find->Size, SizeOf(ogg));
    EXPECT_EQ(find->Title, "demo");
  }
}

TEST(MeasureOgg, HitThatIsNoGoodBeginningOfStreamPageIsDropped) {
  const OggBytes ogg = Serialise(PagesOf({}));
  const std::vector<std::uint8_t> fromPage2(ogg.Bytes.begin() + ogg.PageStarts[1], ogg.Bytes.end());
  EXPECT_EQ(Measure(fromPage2), std::nullopt) << "a page inside the stream";

  auto badCrc = ogg.Bytes;
  badCrc[ogg.PageStarts[1] - 1] ^= 0x40;  // last body byte of the first page
  EXPECT_EQ(Measure(badCrc), std::nullopt) << "first page's CRC fails";

  OggPage future = PagesOf({}).front();
  future.Version = 1;
  EXPECT_EQ(Measure(Serialise({future}).Bytes), std::nullopt) << "unknown page version";

  const std::vector<std::uint8_t> headerOnly(ogg.Bytes.begin(), ogg.Bytes.begin() + 26);
  EXPECT_EQ(Measure(headerOnly), std::nullopt) << "less than a page header";
}

TEST(MeasureOgg, StreamCutInsideAPageEndsAfterTheLastWholePage) {
  const OggBytes ogg = Serialise(PagesOf({.AudioPackets = 8}));
  ASSERT_GE(ogg.PageStarts.size(), 5u);
  const std::size_t cut = ogg.PageStarts[3] + 40;
  const std::vector<std::uint8_t> bytes(ogg.Bytes.begin(), ogg.Bytes.begin() + cut);
  const auto find = Measure(bytes);
  ASSERT_TRUE(find.has_value());
  EXPECT_EQ(find->Size, std::int64_t(ogg.PageStarts[3]));
  EXPECT_EQ(find->Title, "demo");

  // The same cut made by the end of the scanned file, with the reader still holding bytes.
  const auto byRoom = MeasureOgg(ReaderOver(ogg.Bytes), std::int64_t(cut));
  ASSERT_TRUE(byRoom.has_value());
  EXPECT_EQ(byRoom->Size, std::int64_t(ogg.PageStarts[3]));

  // And a read that falls short although the file seemed long enough.
  const auto byRead = MeasureOgg(ReaderOver(bytes), SizeOf(ogg));
  ASSERT_TRUE(byRead.has_value());
  EXPECT_EQ(byRead->Size, std::int64_t(ogg.PageStarts[3]));
}

TEST(MeasureOgg, PageThatDoesNotHoldUpEndsTheFindBeforeIt) {
  const OggBytes ogg = Serialise(PagesOf({}));
  struct Fault {
    const char* Name;
    std::size_t Page;
    std::size_t At;  // from the page's start
    std::uint8_t Xor;
  };
  const Fault faults[] = {
      {"bad CRC in page 2", 1, 40, 0x01},
      {"bad CRC in the last page", ogg.PageStarts.size() - 1, 30, 0x80},
      {"capture pattern broken", 2, 0, 0x20},
      {"serial of no stream in the group", 2, 14, 0x01},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.Name);
    auto bytes = ogg.Bytes;
    bytes[ogg.PageStarts[fault.Page] + fault.At] ^= fault.Xor;
    const auto find = Measure(bytes);
    ASSERT_TRUE(find.has_value());
    EXPECT_EQ(find->Size, std::int64_t(ogg.PageStarts[fault.Page]));
  }
}

// Pages whose CRC holds (the fixture computes it last) but whose fields do not fit the group.
TEST(MeasureOgg, PageWithGoodCrcButWrongFieldsEndsTheFind) {
  auto foreign = PagesOf({});
  foreign[2].Serial = 0xF00D;
  auto future = PagesOf({});
  future[2].Version = 1;
  for (const auto& pages : {foreign, future}) {
    const OggBytes ogg = Serialise(pages);
    const auto find = Measure(ogg.Bytes);
    ASSERT_TRUE(find.has_value());
    EXPECT_EQ(find->Size, std::int64_t(ogg.PageStarts[2]));
  }
}

// A group that follows a whole group, chained or as another file stored right after it, is not
// part of the find, whatever it holds: the find ends with the last stream's end.
TEST(MeasureOgg, FindEndsWithItsGroupWhateverFollows) {
  const auto first = PagesOf({.Serial = 1, .Codec = OggFixtureCodec::Vorbis, .Title = "one"});
  const std::size_t firstBytes = Serialise(first).Bytes.size();
  auto stray = PagesOf({.Serial = 2});
  stray.erase(stray.begin());
  struct Row {
    const char* Name;
    std::vector<OggPage> After;
  };
  const Row rows[] = {
      {"a chained stream of another codec", PagesOf({.Serial = 2, .Codec = OggFixtureCodec::Opus})},
      {"a chained stream that reuses the serial number", PagesOf({.Serial = 1})},
      {"a page of no stream that began", stray},
      {"a multiplexed group", Multiplex({{.Serial = 3}, {.Serial = 4}})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    const OggBytes chain = Serialise(Concatenated(first, row.After));
    const auto find = Measure(WithTail(chain.Bytes));
    ASSERT_TRUE(find.has_value());
    EXPECT_EQ(find->Size, std::int64_t(firstBytes));
    EXPECT_EQ(find->Codec, OggCodec::Vorbis);
    EXPECT_EQ(find->Title, "one");
  }
}

TEST(MeasureOgg, MultiplexedGroupEndsWithTheLastStreamsEnd) {
  const std::vector<OggStreamFixture> streams = {
      {.Serial = 10, .Codec = OggFixtureCodec::Theora, .Title = "video", .AudioPackets = 2},
      {.Serial = 11, .Codec = OggFixtureCodec::Vorbis, .Title = "audio", .AudioPackets = 9},
  };
  const OggBytes group = Serialise(Multiplex(streams));
  const auto find = Measure(WithTail(group.Bytes));
  ASSERT_TRUE(find.has_value());
  EXPECT_EQ(find->Size, SizeOf(group));
  EXPECT_EQ(find->Codec, OggCodec::Theora);
  EXPECT_EQ(find->Extension, ".ogv");
  EXPECT_EQ(find->Title, "video");

  // Without the last page (the audio stream's end), the group is cut after the page before.
  auto pages = Multiplex(streams);
  pages.pop_back();
  const OggBytes open = Serialise(pages);
  EXPECT_EQ(Measure(WithTail(open.Bytes))->Size, SizeOf(open));
}

// A stream that has had its end-of-stream page carries no more pages, while another stream of
// its group goes on.
TEST(MeasureOgg, PageOfAStreamThatEndedEndsTheFind) {
  const OggStreamFixture video{.Serial = 10, .Codec = OggFixtureCodec::Theora, .AudioPackets = 3};
  const OggStreamFixture audio{.Serial = 11, .AudioPackets = 9};
  std::vector<OggPage> pages = Multiplex({video, audio});
  const auto videoEnd = std::find_if(pages.begin(), pages.end(), [](const OggPage& page) {
    return page.Serial == 10 && (page.Flags & OggEndsStream);
  });
  ASSERT_NE(videoEnd, pages.end());
  ASSERT_LT(videoEnd - pages.begin() + 2, std::ptrdiff_t(pages.size())) << "audio goes on";
  OggPage late = PagesOf(video)[1];  // neither its first nor its last page
  ASSERT_EQ(late.Flags & (OggBeginsStream | OggEndsStream), 0);
  late.Sequence = videoEnd->Sequence + 1;
  const auto lateAt = static_cast<std::size_t>(videoEnd - pages.begin()) + 2;
  pages.insert(pages.begin() + static_cast<std::ptrdiff_t>(lateAt), late);
  const OggBytes ogg = Serialise(pages);
  const auto find = Measure(ogg.Bytes);
  ASSERT_TRUE(find.has_value());
  EXPECT_EQ(find->Size, std::int64_t(ogg.PageStarts[lateAt]));
}

TEST(MeasureOgg, NewStreamAfterTheGroupsDataBeganEndsTheFind) {
  const auto audio = PagesOf({.Serial = 1});
  const auto late = PagesOf({.Serial = 2});
  std::vector<OggPage> pages(audio.begin(), audio.begin() + 2);
  pages.push_back(late.front());
  pages.insert(pages.end(), audio.begin() + 2, audio.end());
  const OggBytes ogg = Serialise(pages);
  EXPECT_EQ(Measure(ogg.Bytes)->Size, std::int64_t(ogg.PageStarts[2]));

  // The same serial opened twice in one group.
  std::vector<OggPage> twice{audio.front(), audio.front()};
  const OggBytes doubled = Serialise(twice);
  EXPECT_EQ(Measure(doubled.Bytes)->Size, std::int64_t(doubled.PageStarts[1]));
}

// Every page is a stream of its own, chained to the next: each hit reads its own page and
// nothing after it, so hits on a long chain cost one page each.
TEST(MeasureOgg, HitOnAChainOfGroupsReadsOnlyItsOwnGroup) {
  constexpr std::size_t Streams = 3000;
  const std::vector<std::uint8_t> file = OggChainOfOnePageStreams(Streams);
  ASSERT_EQ(file.size(), Streams * OggOnePageStreamSize);
  for (const std::size_t stream : {std::size_t{0}, Streams / 2, Streams - 1}) {
    SCOPED_TRACE(stream);
    const std::vector<std::uint8_t> rest(file.begin() + stream * OggOnePageStreamSize, file.end());
    std::size_t reads = 0;
    const std::optional<OggFind> find =
        MeasureOgg(BudgetedReaderOver(rest, Streams, reads), std::int64_t(rest.size()));
    ASSERT_TRUE(find);
    EXPECT_EQ(find->Size, std::int64_t(OggOnePageStreamSize));
    EXPECT_EQ(find->Codec, OggCodec::Vorbis);
    EXPECT_LE(reads, 2u) << "a page is read in at most two reads";
  }
}

// Pages longer than the blocks their CRCs are summed from, at every alignment to the blocks: a
// byte changed anywhere in a page (in the bytes around the blocks or inside one) ends the find
// before it, with the block sums remembered or not.
TEST(MeasureOgg, LongPagesHoldOrFailByEveryByteWhereverTheyLie) {
  const OggBytes ogg =
      Serialise(PagesOf({.AudioPackets = 3, .AudioPacketBytes = 6000, .MaxPageBody = 5000}));
  const std::size_t page = 2;
  const std::size_t pageStart = ogg.PageStarts[page];
  const std::size_t pageEnd = ogg.PageStarts[page + 1];
  ASSERT_GT(pageEnd - pageStart, 3 * OggCrcBlockSize);
  const struct {
    const char* Name;
    std::optional<std::size_t> Changed;  // from the page's start
  } faults[] = {
      {"no byte changed", std::nullopt},
      {"after the head read", 300},
      {"a block's first byte", OggCrcBlockSize},
      {"a block's last byte", 2 * OggCrcBlockSize - 1},
      {"the page's last byte", pageEnd - pageStart - 1},
  };
  for (const std::size_t prefix : {0, 1, 511, 1023, 1024, 1025}) {
    for (const auto& fault : faults) {
      SCOPED_TRACE(std::string(fault.Name) + ", stream at " + std::to_string(prefix));
      ByteBuilder file;
      file.Fill(prefix, 'x').Append(ogg.Bytes);
      std::vector<std::uint8_t> bytes = file.Build();
      if (fault.Changed) bytes[prefix + pageStart + *fault.Changed] ^= 0x10;
      const auto size = static_cast<std::int64_t>(bytes.size());
      const std::int64_t expected =
          static_cast<std::int64_t>(fault.Changed ? pageStart : ogg.Bytes.size());
      ChainMemo memo;
      for (int run = 0; run < 2; ++run) {  // the second run takes the block sums remembered
        std::size_t read = 0;
        const auto find = MeasureOgg(CountingReaderFrom(bytes, std::int64_t(prefix), read),
                                     size - std::int64_t(prefix), memo.From(std::int64_t(prefix)));
        ASSERT_TRUE(find) << run;
        EXPECT_EQ(find->Size, expected) << run;
      }
      const auto alone = MeasureOgg(ReaderOver(std::vector<std::uint8_t>(
                                        bytes.begin() + std::ptrdiff_t(prefix), bytes.end())),
                                    size - std::int64_t(prefix));
      ASSERT_TRUE(alone);
      EXPECT_EQ(alone->Size, expected);
    }
  }
}

// "OggS" and a beginning-of-stream page every 10 bytes, each page of about 35 KB whose CRC
// fails: summed page by page that is 35 KB read a hit; with the block sums remembered, each hit
// reads its head and the bytes around the blocks, and every block once.
TEST(MeasureOgg, OverlappingLongPagesAreSummedFromBlocksReadOnce) {
  const std::vector<std::uint8_t> file = OggCapturesWithLongPages(std::size_t{256} << 10);
  const auto size = static_cast<std::int64_t>(file.size());
  constexpr std::size_t HitBudget = 27 + 255 + 2 * OggCrcBlockSize;
  ChainMemo memo;
  std::size_t bytesRead = 0;
  std::size_t hits = 0;
  for (std::int64_t start = 0; start + 10 <= size; start += 10, ++hits) {
    EXPECT_FALSE(
        MeasureOgg(CountingReaderFrom(file, start, bytesRead), size - start, memo.From(start)))
        << start;
  }
  EXPECT_LE(bytesRead, hits * HitBudget + file.size());
}

}  // namespace
}  // namespace zephran::testing
