#include "formats/ogg.h"

#include <gtest/gtest.h>

#include <algorithm>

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

TEST(MeasureOgg, TwoChainedStreamsAreOneFindWithTheFirstStreamsCodec) {
  const auto first = PagesOf({.Serial = 1, .Codec = OggFixtureCodec::Vorbis, .Title = "one"});
  const auto second = PagesOf({.Serial = 2, .Codec = OggFixtureCodec::Opus, .Title = "two"});
  const OggBytes chain = Serialise(Concatenated(first, second));
  const auto find = Measure(WithTail(chain.Bytes));
  ASSERT_TRUE(find.has_value());
  EXPECT_EQ(find->Size, SizeOf(chain));
  EXPECT_EQ(find->Codec, OggCodec::Vorbis);
  EXPECT_EQ(find->Title, "one");

  // A chained stream may reuse the serial number of the group before it.
  const auto again = PagesOf({.Serial = 1});
  const OggBytes reused = Serialise(Concatenated(first, again));
  EXPECT_EQ(Measure(reused.Bytes)->Size, SizeOf(reused));
}

TEST(MeasureOgg, ChainEndsWhereTheNextPageBeginsNoGroup) {
  const auto first = PagesOf({.Serial = 1});
  auto second = PagesOf({.Serial = 2});
  const std::size_t firstBytes = Serialise(first).Bytes.size();

  // After a whole group, a page that is not a beginning-of-stream page.
  auto stray = second;
  stray.erase(stray.begin());
  const OggBytes withStray = Serialise(Concatenated(first, stray));
  EXPECT_EQ(Measure(withStray.Bytes)->Size, std::int64_t(firstBytes));

  // A chained group cut short: the find ends after its last good page.
  OggBytes chain = Serialise(Concatenated(first, second));
  const std::size_t secondPage2 = chain.PageStarts[first.size() + 1];
  chain.Bytes[secondPage2 + 30] ^= 0x08;
  EXPECT_EQ(Measure(chain.Bytes)->Size, std::int64_t(secondPage2));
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

// Every page is a stream of its own, chained to the next: walked afresh, each of the 3,000 hits
// walks to the end of the file. With the group starts remembered, each walks its own page and
// at most ChainMemo::RememberEvery groups more, with the same result.
TEST(MeasureOgg, HitsOnAChainOfGroupsShareTheRestOfTheWalk) {
  constexpr std::size_t Streams = 3000;
  const std::vector<std::uint8_t> file = OggChainOfOnePageStreams(Streams);
  const auto size = static_cast<std::int64_t>(file.size());
  ASSERT_EQ(file.size(), Streams * OggOnePageStreamSize);
  ChainMemo memo;
  std::size_t reads = 0;
  const std::size_t budget = 2 * Streams + Streams * 2 * ChainMemo::RememberEvery;
  for (std::size_t stream = 0; stream < Streams; ++stream) {
    const auto start = static_cast<std::int64_t>(stream * OggOnePageStreamSize);
    const std::vector<std::uint8_t> rest(file.begin() + start, file.end());
    const std::optional<OggFind> find =
        MeasureOgg(BudgetedReaderOver(rest, budget, reads), size - start, memo.From(start));
    ASSERT_TRUE(find) << stream;
    EXPECT_EQ(find->Size, size - start) << stream;
    EXPECT_EQ(find->Codec, OggCodec::Vorbis);
  }
  EXPECT_EQ(Measure(file)->Size, size) << "the same without the memo";
}

// Only group starts are remembered: a hit on a page inside a group is no group start of the
// walk, and a find ending before a chained group is not taken for the chain's end.
TEST(MeasureOgg, RemembersTheEndOnlyForGroupStarts) {
  const OggBytes first = Serialise(PagesOf(OggStreamFixture{}));
  const OggBytes second = Serialise(PagesOf(OggStreamFixture{.Serial = 7}));
  const std::vector<std::uint8_t> chained =
      ByteBuilder().Append(first.Bytes).Append(second.Bytes).Ascii("tail").Build();
  const auto size = static_cast<std::int64_t>(chained.size());
  ChainMemo memo;
  const std::optional<OggFind> whole = MeasureOgg(ReaderOver(chained), size, memo.From(0));
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->Size, SizeOf(first) + SizeOf(second));
  // The second group alone, measured from its own start with the memo: the same end.
  const auto secondAt = SizeOf(first);
  const std::vector<std::uint8_t> rest(chained.begin() + secondAt, chained.end());
  const std::optional<OggFind> later =
      MeasureOgg(ReaderOver(rest), size - secondAt, memo.From(secondAt));
  ASSERT_TRUE(later);
  EXPECT_EQ(later->Size, SizeOf(second));
}

}  // namespace
}  // namespace zephran::testing
