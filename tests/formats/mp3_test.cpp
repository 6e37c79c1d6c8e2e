/*
 * Checks how the length of an MP3 stream inside a larger file is measured, and how ID3v2 tags are
 * read. The tests assemble bytes from frame and tag fixtures with Join, usually end them with a
 * Trailer that holds no frame, and pass them to MeasureUntaggedMp3 or MeasureTaggedMp3 together
 * with the room available. A find carries its size, its number of frames and a title where a tag
 * gives one. Without a tag four matching frames are needed; behind an ID3v2 tag three are enough.
 * The later tests call ReadId3v2Tag directly for title encodings, frame flags and size fields.
 */
#include "formats/mp3.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "formats/id3.h"
#include "support/byte_builder.h"
#include "support/mp3_fixture.h"
#include "support/reader_over.h"

namespace zephran::testing {
namespace {

// Puts the parts one after the other with nothing between them. Adjacency matters here: a single
// byte between frames and a tag changes the result.
std::vector<std::uint8_t> Join(std::initializer_list<std::vector<std::uint8_t>> parts) {
  ByteBuilder out;
  for (const auto& part : parts) out.Append(part);
  return out.Build();
}

// Gives the measurement the whole vector as room, so the end of the vector acts as the end of the
// file.
std::optional<Mp3Find> Untagged(const std::vector<std::uint8_t>& bytes) {
  return MeasureUntaggedMp3(ReaderOver(bytes), static_cast<std::int64_t>(bytes.size()));
}

std::optional<Mp3Find> Tagged(const std::vector<std::uint8_t>& bytes) {
  return MeasureTaggedMp3(ReaderOver(bytes), static_cast<std::int64_t>(bytes.size()));
}

// Signed like the sizes of a find, so comparisons and sums don't mix signed and unsigned numbers.
std::int64_t SizeOf(const std::vector<std::uint8_t>& bytes) {
  return static_cast<std::int64_t>(bytes.size());
}

// Bytes that follow a stream inside a bigger file and hold nothing like a frame.
const std::vector<std::uint8_t> Trailer(64, 0x11);

const MpegFrame Mpeg1Layer3{};  // 128 kbit/s, 44,100 Hz: 417 bytes
// 72 * 64,000 / 22,050 rounds down to 208 bytes.
const MpegFrame Mpeg2Layer3{.Version = MpegVersion::Mpeg2, .BitrateIndex = 8};    // 64 kbit/s
// 72 * 8,000 / 11,025 rounds down to 52 bytes.
const MpegFrame Mpeg25Layer3{.Version = MpegVersion::Mpeg25, .BitrateIndex = 1};  // 8 kbit/s

TEST(MeasureUntaggedMp3, FrameLengthsFollowLayerVersionBitrateAndPadding) {
  const struct {
    const char* Name;
    MpegFrame Frame;
    std::int64_t Length;
  } cases[] = {
      {"MPEG 1 layer III 128 kbit/s 44.1 kHz", Mpeg1Layer3, 417},
      {"MPEG 1 layer III padded", {.Padded = true}, 418},
      {"MPEG 1 layer III 320 kbit/s 48 kHz", {.BitrateIndex = 14, .SampleRateIndex = 1}, 960},
      {"MPEG 1 layer III with CRC", {.Crc = true}, 417},
      {"MPEG 1 layer II 192 kbit/s 48 kHz",
       {.Layer = MpegLayer::II, .BitrateIndex = 10, .SampleRateIndex = 1},
       576},
      {"MPEG 1 layer II padded",
       {.Layer = MpegLayer::II, .BitrateIndex = 10, .SampleRateIndex = 1, .Padded = true},
       577},
      {"MPEG 1 layer I 384 kbit/s 44.1 kHz", {.Layer = MpegLayer::I, .BitrateIndex = 12}, 416},
      {"MPEG 1 layer I padded adds a slot of four bytes",
       {.Layer = MpegLayer::I, .BitrateIndex = 12, .Padded = true},
       420},
      {"MPEG 2 layer III 64 kbit/s 22.05 kHz", Mpeg2Layer3, 208},
      {"MPEG 2 layer III padded",
       {.Version = MpegVersion::Mpeg2, .BitrateIndex = 8, .Padded = true},
       209},
      {"MPEG 2 layer III 8 kbit/s 24 kHz, the shortest frame",
       {.Version = MpegVersion::Mpeg2, .BitrateIndex = 1, .SampleRateIndex = 1},
       24},
      {"MPEG 2 layer II 64 kbit/s 24 kHz",
       {.Version = MpegVersion::Mpeg2,
        .Layer = MpegLayer::II,
        .BitrateIndex = 8,
        .SampleRateIndex = 1},
       384},
      {"MPEG 2 layer I 32 kbit/s 16 kHz",
       {.Version = MpegVersion::Mpeg2,
        .Layer = MpegLayer::I,
        .BitrateIndex = 1,
        .SampleRateIndex = 2},
       96},
      {"MPEG 2.5 layer III 8 kbit/s 11.025 kHz", Mpeg25Layer3, 52},
      {"MPEG 2.5 layer III 8 kbit/s 8 kHz padded",
       {.Version = MpegVersion::Mpeg25, .BitrateIndex = 1, .SampleRateIndex = 2, .Padded = true},
       73},
      {"MPEG 2.5 layer III 32 kbit/s 11.025 kHz",
       {.Version = MpegVersion::Mpeg25, .BitrateIndex = 4},
       208},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    // Five frames are one more than the minimum, and the trailer has no sync. A wrong length makes
    // the walk miss the second header, so it shows as no find at all rather than as a slightly
    // wrong size.
    const std::optional<Mp3Find> find = Untagged(Join({Frames(row.Frame, 5), Trailer}));
    ASSERT_TRUE(find);
    EXPECT_EQ(find->Size, 5 * row.Length);
    EXPECT_EQ(find->Frames, 5);
    // A title comes from an ID3v2 tag in front, and these streams have none.
    EXPECT_EQ(find->Title, std::nullopt);
  }
}

// Every bitrate index of every version and layer at every sample rate, the lengths computed
// here from the bitrate tables as the MPEG audio standards print them.
TEST(MeasureUntaggedMp3, FrameLengthsFollowThePublishedBitrateTables) {
  using Kbps = std::array<int, 14>;  // bitrate indices 1 to 14
  const struct {
    const char* Name;
    MpegVersion Version;
    MpegLayer Layer;
    Kbps Bitrates;
    // In the order of the header's sample-rate index 0 to 2; index 3 is reserved.
    std::array<int, 3> SampleRates;
  } tables[] = {
      {"MPEG 1 layer I",
       MpegVersion::Mpeg1,
       MpegLayer::I,
       {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
       {44100, 48000, 32000}},
      {"MPEG 1 layer II",
       MpegVersion::Mpeg1,
       MpegLayer::II,
       {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
       {44100, 48000, 32000}},
      {"MPEG 1 layer III",
       MpegVersion::Mpeg1,
       MpegLayer::III,
       {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
       {44100, 48000, 32000}},
      {"MPEG 2 layer I",
       MpegVersion::Mpeg2,
       MpegLayer::I,
       {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
       {22050, 24000, 16000}},
      {"MPEG 2 layer II",
       MpegVersion::Mpeg2,
       MpegLayer::II,
       {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
       {22050, 24000, 16000}},
      {"MPEG 2 layer III",
       MpegVersion::Mpeg2,
       MpegLayer::III,
       {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
       {22050, 24000, 16000}},
      {"MPEG 2.5 layer III",
       MpegVersion::Mpeg25,
       MpegLayer::III,
       {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
       {11025, 12000, 8000}},
  };
  for (const auto& table : tables) {
    for (std::uint8_t rateIndex = 0; rateIndex < 3; ++rateIndex) {
      // Index 0 means free format and 15 is invalid; both are tested as rejections further down.
      // Each table therefore gives 3 * 14 = 42 streams.
      for (std::uint8_t index = 1; index <= 14; ++index) {
        // The tables start at bitrate index 1, hence the shift by one.
        const std::int64_t bitsPerSecond = table.Bitrates[index - 1] * 1000;
        // The sums below divide in integers from left to right, and the order matters for layer I.
        // At 384 kbit/s and 44,100 Hz, 12 * 384,000 / 44,100 gives 104 whole slots and so 416
        // bytes; multiplying by 48 before dividing would give 417.
        const std::int64_t rate = table.SampleRates[rateIndex];
        // Layer I counts slots of four bytes; layer III of MPEG 2 and 2.5 carries 576 samples.
        const std::int64_t length =
            table.Layer == MpegLayer::I ? 12 * bitsPerSecond / rate * 4
            : table.Layer == MpegLayer::III && table.Version != MpegVersion::Mpeg1
                ? 72 * bitsPerSecond / rate
                : 144 * bitsPerSecond / rate;
        // The index is a std::uint8_t, which a stream would print as a character, so it is widened
        // to int.
        SCOPED_TRACE(::testing::Message()
                     << table.Name << ", bitrate index " << int{index} << ", " << rate << " Hz");
        const MpegFrame frame{.Version = table.Version,
                              .Layer = table.Layer,
                              .BitrateIndex = index,
                              .SampleRateIndex = rateIndex};
        const std::optional<Mp3Find> find = Untagged(Join({Frames(frame, 5), Trailer}));
        ASSERT_TRUE(find);
        EXPECT_EQ(find->Size, 5 * length);
      }
    }
  }
}

// Version, layer and sample rate must stay the same through the stream, while bitrate, channel
// mode, padding and CRC may change from frame to frame. Three frames followed by three of another
// kind are no find, although six valid headers stand in a row.
TEST(MeasureUntaggedMp3, NeedsFourFramesOfOneStream) {
  const MpegFrame mono{.ChannelMode = 3};
  const MpegFrame otherRate{.SampleRateIndex = 1};
  const MpegFrame layer2{.Layer = MpegLayer::II};
  const MpegFrame mpeg2{.Version = MpegVersion::Mpeg2};
  // The highest bitrate index, giving frames of a different length from Mpeg1Layer3, so the walk
  // must take the length from each header and not from the first one.
  const MpegFrame fast{.BitrateIndex = 14};
  const struct {
    const char* Name;
    std::vector<std::uint8_t> Stream;
    std::optional<std::int64_t> Frames;
  } cases[] = {
      {"four frames", Join({Frames(Mpeg1Layer3, 4), Trailer}), 4},
      {"three frames", Join({Frames(Mpeg1Layer3, 3), Trailer}), std::nullopt},
      {"three, then another sample rate", Join({Frames(Mpeg1Layer3, 3), Frames(otherRate, 3)}),
       std::nullopt},
      {"three, then another layer", Join({Frames(Mpeg1Layer3, 3), Frames(layer2, 3)}),
       std::nullopt},
      {"three, then another version", Join({Frames(Mpeg1Layer3, 3), Frames(mpeg2, 3)}),
       std::nullopt},
      {"the bitrate changes", Join({Frames(Mpeg1Layer3, 2), Frames(fast, 2), Trailer}), 4},
      {"the channel mode changes", Join({Frames(Mpeg1Layer3, 2), Frames(mono, 2), Trailer}), 4},
      {"padding comes and goes",
       Join({Frames(Mpeg1Layer3, 2), Frames({.Padded = true}, 2), Trailer}), 4},
      {"the CRC comes and goes", Join({Frames(Mpeg1Layer3, 2), Frames({.Crc = true}, 2), Trailer}),
       4},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    const std::optional<Mp3Find> find = Untagged(row.Stream);
    // Turns "no find" into nullopt, so rows that expect a rejection and rows that expect a count
    // share one comparison.
    EXPECT_EQ(find ? std::optional(find->Frames) : std::nullopt, row.Frames);
  }
}

// Something broken after a good stream must not spoil the find: the five frames before it are kept
// and the size stops exactly at the bad header. The row with another sample rate holds four valid
// frames, which are still not counted in.
TEST(MeasureUntaggedMp3, TheWalkEndsAtTheFirstHeaderThatIsNoFrameOfTheStream) {
  // More than the four frames required, so the walk is already a find when it meets the bad bytes.
  const std::vector<std::uint8_t> five = Frames(Mpeg1Layer3, 5);
  const struct {
    const char* Name;
    // The sync is eleven set bits, so FFh C0h with its ten is no header. The frame built with 416
    // bytes still declares 417, so its last byte would lie past the end of the file. A header
    // takes four bytes, so three of them can't be read as one.
    std::vector<std::uint8_t> After;
  } cases[] = {
      {"a free-format frame", MpegFrame{.BitrateIndex = 0}.Build()},
      {"bitrate index 15", MpegFrame{.BitrateIndex = 15}.Build()},
      {"sample-rate index 3", MpegFrame{.SampleRateIndex = 3}.Build()},
      {"the reserved version", MpegFrame{.Version = MpegVersion::Reserved}.Build()},
      {"the reserved layer", MpegFrame{.Layer = MpegLayer::Reserved}.Build()},
      {"another sample rate", Frames({.SampleRateIndex = 2}, 4)},
      {"no sync", Trailer},
      {"ten bits of sync", ByteBuilder().U8(0xFF).U8(0xC0).Fill(500).Build()},
      {"a frame cut off by the end of the file", MpegFrame{.Bytes = 416}.Build()},
      {"three bytes of a header at the end of the file",
       ByteBuilder().U8(0xFF).U8(0xFB).U8(0x90).Build()},
      {"the end of the file", {}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    const std::optional<Mp3Find> find = Untagged(Join({five, row.After}));
    ASSERT_TRUE(find);
    EXPECT_EQ(find->Size, SizeOf(five));
    EXPECT_EQ(find->Frames, 5);
  }
}

// Here the very first header, or the one right after it, fails, so there is nothing to keep. The
// 3,000 bytes of FFh pass a bare sync test but carry bitrate index 15 and sample-rate index 3.
// Empty input must simply give no find.
TEST(MeasureUntaggedMp3, DropsAHitThatIsNoFrameHeader) {
  const struct {
    const char* Name;
    std::vector<std::uint8_t> Bytes;
  } cases[] = {
      {"a free-format first frame", Frames({.BitrateIndex = 0}, 6)},
      {"bitrate index 15", Frames({.BitrateIndex = 15}, 6)},
      {"sample-rate index 3", Frames({.SampleRateIndex = 3}, 6)},
      {"no frame where the first one ends",
       Join({Mpeg1Layer3.Build(), ByteBuilder().Fill(3000, 0xFF).Build()})},
      {"FFh FBh and nothing more", ByteBuilder().U8(0xFF).U8(0xFB).Build()},
      {"nothing", {}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(Untagged(row.Bytes), std::nullopt);
  }
}

// The find is only as long as the room it is given, whatever the reader could still read.
TEST(MeasureUntaggedMp3, FramesPastTheRoomAreLeftOut) {
  // The reader holds all six frames, so the limit can come from nowhere but the room argument.
  const std::vector<std::uint8_t> stream = Frames(Mpeg1Layer3, 6);
  // The room ends one byte before the sixth frame does. That frame is dropped whole and not cut,
  // which leaves 5 * 417 bytes.
  const std::optional<Mp3Find> find = MeasureUntaggedMp3(ReaderOver(stream), 5 * 417 + 416);
  ASSERT_TRUE(find);
  EXPECT_EQ(find->Size, 5 * 417);
}

TEST(MeasureUntaggedMp3, AVbrHeaderFrameIsWalkedByItsHeaderAndCounted) {
  // A VBR header frame often has a bitrate of its own; its counts are not lengths to follow.
  const MpegFrame slow{.BitrateIndex = 5};  // 64 kbit/s: 208 bytes
  const struct {
    const char* Name;
    MpegFrame Frame;
    VbrHeader Kind;
    // Length the header frame has by its own bitrate, not by that of the audio after it.
    std::int64_t Length;
  } cases[] = {
      {"Xing in a 64 kbit/s frame", slow, VbrHeader::Xing, 208},
      {"Info in a frame of the stream's bitrate", Mpeg1Layer3, VbrHeader::Info, 417},
      {"Xing in a mono frame", {.ChannelMode = 3}, VbrHeader::Xing, 417},
      {"VBRI after a CRC", {.Crc = true}, VbrHeader::Vbri, 417},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    const std::vector<std::uint8_t> audio = Frames(Mpeg1Layer3, 3);
    // The byte count of 999,999 is deliberately wrong. A walk that trusted it would jump far past
    // the data instead of stepping 208 or 417 bytes to the next header.
    const std::vector<std::uint8_t> first = VbrHeaderFrame(row.Frame, row.Kind, 3, 999999);
    const std::optional<Mp3Find> find = Untagged(Join({first, audio, Trailer}));
    ASSERT_TRUE(find);
    EXPECT_EQ(find->Size, row.Length + SizeOf(audio));
    // The VBR header frame counts towards the minimum of four, as three audio frames alone would
    // be too few.
    EXPECT_EQ(find->Frames, 4);
  }
}

// Files stored back to back: a stream of the same kind right after the first is found as a
// stream of its own when it starts with a VBR header frame, as encoders write them; without
// one the frames cannot tell where one file ends and the next begins.
TEST(MeasureUntaggedMp3, AVbrHeaderFrameAfterTheFirstBeginsTheNextStream) {
  // The rows vary version, channel mode and CRC because the side information in front of a Xing or
  // Info mark changes in length with version and channel mode. A mark looked for at one fixed
  // place would be missed in some rows, and the two streams would merge.
  const struct {
    const char* Name;
    MpegFrame Frame;
    VbrHeader Kind;
  } cases[] = {
      {"Xing", Mpeg1Layer3, VbrHeader::Xing},
      {"Info", Mpeg1Layer3, VbrHeader::Info},
      {"Xing in a mono frame", {.ChannelMode = 3}, VbrHeader::Xing},
      {"Xing of MPEG 2 mono", {.Version = MpegVersion::Mpeg2, .ChannelMode = 3}, VbrHeader::Xing},
      {"Xing of MPEG 2.5 after a CRC",
       {.Version = MpegVersion::Mpeg25, .Crc = true},
       VbrHeader::Xing},
      {"VBRI", Mpeg1Layer3, VbrHeader::Vbri},
      {"VBRI after a CRC", {.Crc = true}, VbrHeader::Vbri},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    const MpegFrame audio = row.Frame;
    // One header frame and four audio frames, so the find must have five frames and stop where
    // `second` begins. The header frame that opens the stream must not end it at once.
    const std::vector<std::uint8_t> first =
        Join({VbrHeaderFrame(row.Frame, row.Kind, 4, 5 * 417), Frames(audio, 4)});
    const std::vector<std::uint8_t> second =
        Join({VbrHeaderFrame(row.Frame, row.Kind, 5, 6 * 417), Frames(audio, 5)});
    const std::optional<Mp3Find> find = Untagged(Join({first, second, Trailer}));
    ASSERT_TRUE(find);
    EXPECT_EQ(find->Size, SizeOf(first));
    EXPECT_EQ(find->Frames, 5);
    // The same number of audio frames without VBR headers: 5 and 6 run on as a single stream of
    // 11.
    const std::optional<Mp3Find> plain =
        Untagged(Join({Frames(audio, 5), Frames(audio, 6), Trailer}));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->Frames, 11) << "without a VBR header the streams run together";
  }
}

// Tags are added to the size only if they begin at the very byte where the frames end. An APE tag
// may be followed by an ID3v1 tag, but nothing joins after ID3v1, so the APE tag in the opposite
// order is left out.
TEST(MeasureUntaggedMp3, TagsRightAfterTheLastFrameJoinTheFind) {
  const std::vector<std::uint8_t> frames = Frames(Mpeg25Layer3, 8);
  const std::vector<std::uint8_t> ape = ApeTagFixture{}.Build();
  // Without a header nothing announces the tag at its start, so the items have to be followed up
  // to the footer. That is why the validity of the item keys matters in the rows below.
  const std::vector<std::uint8_t> apeWithoutHeader = ApeTagFixture{.Header = false}.Build();
  const std::vector<std::uint8_t> apeV1 = ApeTagFixture{.Header = false, .Version = 1000}.Build();
  const std::vector<std::uint8_t> id3v1 = Id3v1Tag("demo");
  // 40 is not the real size of the items, so the end computed from the header misses the footer
  // and the tag isn't joined.
  const std::vector<std::uint8_t> wrongApe = ApeTagFixture{.StoredSize = 40}.Build();
  // The same mismatch seen from the other end: the size stored in the footer doesn't lead back to
  // where the items begin.
  const std::vector<std::uint8_t> wrongFooterOnly =
      ApeTagFixture{.Header = false, .StoredSize = 40}.Build();
  // Keys are 2 to 255 characters from 20h to 7Eh: items of other keys make no tag.
  const std::vector<std::uint8_t> shortKey =
      ApeTagFixture{.Header = false, .Items = {{"Title", "demo"}, {"T", "x"}}}.Build();
  const std::vector<std::uint8_t> keyOf7F =
      ApeTagFixture{.Header = false, .Items = {{"Title", "demo"}, {"Ti\x7F", "x"}}}.Build();
  const struct {
    const char* Name;
    std::vector<std::uint8_t> After;
    // Bytes of After that belong to the find; 0 means the size must stop at the last frame. An
    // ID3v1 tag is always 128 bytes, so one with its last byte missing adds nothing.
    std::int64_t Joined;
  } cases[] = {
      {"an ID3v1 tag", Join({id3v1, Trailer}), SizeOf(id3v1)},
      {"an ID3v1 tag that ends the file", id3v1, SizeOf(id3v1)},
      {"an ID3v1 tag cut off", std::vector(id3v1.begin(), id3v1.end() - 1), 0},
      {"an APEv2 tag with a header", Join({ape, Trailer}), SizeOf(ape)},
      {"an APEv2 tag with only a footer", Join({apeWithoutHeader, Trailer}),
       SizeOf(apeWithoutHeader)},
      {"an APEv1 tag", apeV1, SizeOf(apeV1)},
      {"an APEv2 tag, then an ID3v1 tag", Join({ape, id3v1, Trailer}), SizeOf(ape) + 128},
      {"an ID3v1 tag, then an APEv2 tag", Join({id3v1, ape}), SizeOf(id3v1)},
      {"an APEv2 header whose size misses its footer", Join({wrongApe, Trailer}), 0},
      {"an APEv2 footer whose size misses the items", Join({wrongFooterOnly, Trailer}), 0},
      {"an ID3v1 tag after a gap", Join({ByteBuilder().U8(0).Build(), id3v1}), 0},
      {"APE items without a header, one with a key of one character", Join({shortKey, Trailer}), 0},
      {"APE items without a header, one with a key holding 7Fh", Join({keyOf7F, Trailer}), 0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    const std::optional<Mp3Find> find = Untagged(Join({frames, row.After}));
    ASSERT_TRUE(find);
    EXPECT_EQ(find->Size, SizeOf(frames) + row.Joined);
  }
}

// The stored tag size leaves out the 10-byte header and also the 10-byte footer of version 2.4, so
// both must be added to reach the first frame. An error of even one byte here means no find, since
// the frames must follow immediately.
TEST(MeasureTaggedMp3, TheFramesStartRightAfterTheTagAndItsFooter) {
  // Three frames would be too few without a tag; the tag in front lowers the minimum.
  const std::vector<std::uint8_t> frames = Frames(Mpeg2Layer3, 3);
  const struct {
    const char* Name;
    Id3v2Fixture Tag;
    // Spelled out as tag header, frame header, text and padding. The text takes 6 bytes: the
    // encoding, "demo" and a terminator. Frame headers take 6 bytes in version 2.2 and 10 in later
    // ones. The flag 0x10 announces a footer in 2.4 and must be ignored in 2.3.
    std::int64_t TagSize;
  } cases[] = {
      {"version 2.2",
       {.Version = 2, .Frames = {Id3Text("TT2", Id3TextForm::Latin1, U"demo")}},
       10 + 6 + 6 + 16},
      {"version 2.3", {}, 10 + 10 + 6 + 16},
      {"version 2.4", {.Version = 4}, 10 + 10 + 6 + 16},
      {"version 2.4 with a footer", {.Version = 4, .Footer = true}, 10 + 10 + 6 + 16 + 10},
      {"version 2.3 has no footer, whatever its flags",
       {.ExtraFlags = 0x10, .Padding = 0},
       10 + 10 + 6},
      {"version 2.3 with an extended header", {.ExtendedHeader = true}, 10 + 10 + 10 + 6 + 16},
      {"no padding", {.Padding = 0}, 10 + 10 + 6},
      {"no frames", {.Frames = {}}, 10 + 16},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    const std::vector<std::uint8_t> tag = row.Tag.Build();
    // Checks the fixture on its own before the measurement relies on it.
    ASSERT_EQ(SizeOf(tag), row.TagSize);
    const std::optional<Mp3Find> find = Tagged(Join({tag, frames, Trailer}));
    ASSERT_TRUE(find);
    EXPECT_EQ(find->Size, row.TagSize + SizeOf(frames));
    EXPECT_EQ(find->Frames, 3);
  }
}

// The tag must be valid, fit into the file and be followed at once by three frames; each row
// breaks one of these, and the whole hit is then dropped rather than measured in part.
TEST(MeasureTaggedMp3, DropsATagThatDoesNotHoldUp) {
  const std::vector<std::uint8_t> frames = Frames(Mpeg1Layer3, 4);
  // Changes one byte of a valid tag. Offset 2 is the last character of "ID3", 3 is the major
  // version, and 8 lies in the size field at 6 to 9, whose bytes must stay below 80h.
  const auto withByte = [](std::vector<std::uint8_t> tag, std::size_t at, std::uint8_t value) {
    return ByteBuilder().Append(tag).PutU8At(at, value).Build();
  };
  const std::vector<std::uint8_t> tag = Id3v2Fixture{}.Build();
  const struct {
    const char* Name;
    std::vector<std::uint8_t> Bytes;
  } cases[] = {
      {"a tag claiming more bytes than the file holds",
       Join({Id3v2Fixture{.StoredSize = 100000}.Build(), frames})},
      {"the size just one byte past the end",
       Join({Id3v2Fixture{.StoredSize = 31 + 4 * 417 + 1}.Build(), frames})},
      {"a size byte of 80h", Join({withByte(tag, 8, 0x80), frames})},
      {"version 2.1", Join({withByte(tag, 3, 1), frames})},
      {"version 2.5", Join({withByte(tag, 3, 5), frames})},
      {"not ID3", Join({withByte(tag, 2, '2'), frames})},
      {"two frames after the tag", Join({tag, Frames(Mpeg1Layer3, 2), Trailer})},
      {"frames one byte after the tag", Join({tag, ByteBuilder().U8(0).Build(), frames})},
      {"a free-format frame after the tag", Join({tag, Frames({.BitrateIndex = 0}, 4)})},
      {"the tag header cut off", std::vector(tag.begin(), tag.begin() + 9)},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(Tagged(row.Bytes), std::nullopt);
  }
}

// Tag, frames, APE tag and ID3v1 tag add up to one size, while the frame count covers the three
// audio frames alone. The trailer stays outside.
TEST(MeasureTaggedMp3, FindsThreeFramesAndTheTrailingTags) {
  const std::vector<std::uint8_t> tag = Id3v2Fixture{.Version = 4}.Build();
  const std::vector<std::uint8_t> frames = Frames(Mpeg1Layer3, 3);
  const std::vector<std::uint8_t> ape = ApeTagFixture{}.Build();
  const std::vector<std::uint8_t> id3v1 = Id3v1Tag("demo");
  const std::optional<Mp3Find> find = Tagged(Join({tag, frames, ape, id3v1, Trailer}));
  ASSERT_TRUE(find);
  EXPECT_EQ(find->Size, SizeOf(tag) + SizeOf(frames) + SizeOf(ape) + SizeOf(id3v1));
  EXPECT_EQ(find->Frames, 3);
  EXPECT_EQ(find->Title, "demo");
}

// A tagger that puts its own tag in front of a tagged file leaves both tags: the find starts at
// the first and takes every tag that follows at once, then the frames.
TEST(MeasureTaggedMp3, TagsBackToBackInFrontOfTheFramesAreOneFind) {
  // Three frames, the minimum behind a tag, so counting a tag as a frame or missing a frame would
  // change the result.
  const std::vector<std::uint8_t> frames = Frames(Mpeg1Layer3, 3);
  const std::vector<std::uint8_t> v23 = Id3v2Fixture{}.Build();
  const std::vector<std::uint8_t> v24 = Id3v2Fixture{
      .Version = 4,
      .Footer = true,
      .Frames = {Id3Text("TIT2", Id3TextForm::Utf8,
                         U"second")}}.Build();
  // Has no title, so the search must go on to the next tag instead of giving up after the first.
  const std::vector<std::uint8_t> untitled = Id3v2Fixture{.Frames = {}}.Build();
  const std::vector<std::uint8_t> v22 =
      Id3v2Fixture{.Version = 2, .Frames = {Id3Text("TT2", Id3TextForm::Latin1, U"old")}}.Build();
  const struct {
    const char* Name;
    std::vector<std::vector<std::uint8_t>> Tags;
    // The first title found from the front wins: v23 gives "demo" even when v24 with "second"
    // follows it.
    std::optional<std::string> Title;
  } cases[] = {
      {"a v2.3 tag, then a v2.4 tag", {v23, v24}, "demo"},
      {"the first tag without a title", {untitled, v24}, "second"},
      {"three tags", {untitled, v23, v24}, "demo"},
      {"a v2.2 tag second", {untitled, v22}, "old"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    ByteBuilder bytes;
    for (const auto& tag : row.Tags) bytes.Append(tag);
    // Measured before the frames are appended to the same builder in the next line.
    const std::int64_t tagsSize = SizeOf(bytes.Build());
    const std::vector<std::uint8_t> file = bytes.Append(frames).Append(Trailer).Build();
    const std::optional<Mp3Find> find = Tagged(file);
    ASSERT_TRUE(find);
    EXPECT_EQ(find->Size, tagsSize + SizeOf(frames));
    EXPECT_EQ(find->Frames, 3);
    EXPECT_EQ(find->Title, row.Title);
    // StrictMp3 gets the size of the find and not that of the file, so the trailer can't influence
    // its answer.
    EXPECT_EQ(StrictMp3(ReaderOver(file), find->Size), std::nullopt)
        << "the first frame is the one after the last tag";
  }
}

// A run of tags with no frames after the last one taken is no find; a tag that does not hold up
// after the first ends the tags, and the frames must follow the last good one.
TEST(MeasureTaggedMp3, TagsInFrontEndAtTheFirstThatIsNoTag) {
  const std::vector<std::uint8_t> frames = Frames(Mpeg1Layer3, 3);
  const std::vector<std::uint8_t> tag = Id3v2Fixture{}.Build();
  ByteBuilder many;
  // One tag more than MaxId3v2TagsInFront. After the last one taken, the next bytes are "ID3" and
  // no frame header, so the hit is dropped although valid frames come later.
  for (int i = 0; i < MaxId3v2TagsInFront + 1; ++i) many.Append(tag);
  EXPECT_EQ(Tagged(many.Append(frames).Build()), std::nullopt)
      << "more tags than are taken: frames do not follow the last one taken";
  // The first tag is good, but this one claims more bytes than exist. It isn't skipped, so the
  // place right after the first tag holds no frame.
  const std::vector<std::uint8_t> tooLong = Id3v2Fixture{.StoredSize = 100000}.Build();
  EXPECT_EQ(Tagged(Join({tag, tooLong, frames})), std::nullopt);
}

// Covers the different lengths: é takes two bytes in UTF-8, the snowman three and U+1D11E four.
// The last needs a surrogate pair in UTF-16, so a decoder that treats units as characters fails.
const std::u32string Mixed = U"Café ☃ \U0001D11E";
const std::string MixedUtf8 = "Caf\xC3\xA9 \xE2\x98\x83 \xF0\x9D\x84\x9E";

// The expected text is UTF-8 whatever the tag uses. Latin-1 bytes above 7Fh grow to two bytes, so
// E9h becomes C3h A9h, and byte-order marks must not appear in the title.
TEST(ReadId3v2Tag, TitleInEveryTextEncodingComesOutAsUtf8) {
  const struct {
    const char* Name;
    std::uint8_t Version;
    Id3TextForm Form;
    std::u32string Text;
    std::string Expected;
  } cases[] = {
      {"2.2 Latin-1", 2, Id3TextForm::Latin1, U"Caf\u00E9 \u00FF", "Caf\xC3\xA9 \xC3\xBF"},
      {"2.2 UTF-16 little-endian", 2, Id3TextForm::Utf16LeWithBom, Mixed, MixedUtf8},
      {"2.3 Latin-1", 3, Id3TextForm::Latin1, U"Caf\u00E9", "Caf\xC3\xA9"},
      {"2.3 UTF-16 little-endian", 3, Id3TextForm::Utf16LeWithBom, Mixed, MixedUtf8},
      {"2.3 UTF-16 big-endian with its mark", 3, Id3TextForm::Utf16BeWithBom, Mixed, MixedUtf8},
      {"2.4 UTF-16 big-endian without a mark", 4, Id3TextForm::Utf16Be, Mixed, MixedUtf8},
      {"2.4 UTF-8", 4, Id3TextForm::Utf8, Mixed, MixedUtf8},
      {"2.4 Cyrillic in UTF-16", 4, Id3TextForm::Utf16LeWithBom, U"Марш", "Марш"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    // Version 2.2 has frame ids of three characters, later versions four.
    const std::string id = row.Version == 2 ? "TT2" : "TIT2";
    const std::vector<std::uint8_t> tag =
        Id3v2Fixture{.Version = row.Version, .Frames = {Id3Text(id, row.Form, row.Text)}}.Build();
    const std::optional<Id3v2Tag> read = ReadId3v2Tag(ReaderOver(tag), SizeOf(tag));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Size, SizeOf(tag));
    EXPECT_EQ(read->Title, row.Expected);
  }
}

TEST(ReadId3v2Tag, TitleBehindOtherFramesAndFlags) {
  // A frame before the title whose bytes unsynchronisation changes: read without undoing it,
  // the title frame would be looked for at the wrong place.
  const Id3Frame picture{.Id = "APIC", .Content = {0, 0xFF, 0xE0, 0xFF, 0x00, 0xFF, 0xFF, 0xFB}};
  // The version 2.2 id for the same content, so both forms put bytes that need unsynchronisation
  // in front of the title.
  const Id3Frame picture22{.Id = "PIC", .Content = picture.Content};
  // U+00FF and the byte-order mark both put FFh into the text, so unsynchronisation changes the
  // title frame as well and has to be undone there too.
  const Id3Frame title = Id3Text("TIT2", Id3TextForm::Utf16LeWithBom, U"\u00FFtitle\u00FF");
  const Id3Frame title22 = Id3Text("TT2", Id3TextForm::Latin1, U"\u00FFtitle\u00FF");
  const std::string expected = "\xC3\xBFtitle\xC3\xBF";
  // Copies the title frame, sets its format flags and puts the extra bytes those flags announce
  // before the text. A group id takes one byte and a data length four; a reader that didn't skip
  // them would take the group id 7 for the text encoding.
  const auto flagged = [&](std::uint8_t flags, std::vector<std::uint8_t> before) {
    Id3Frame frame = title;
    frame.FormatFlags = flags;
    frame.Content.insert(frame.Content.begin(), before.begin(), before.end());
    return frame;
  };
  // Compressed or encrypted content gives no title, but the tag itself stays valid. The frame of
  // 300 bytes is stored as 00 00 01 2Ch: read with seven bits a byte that would be 172, and the
  // search would land in the middle of the comment.
  const struct {
    const char* Name;
    Id3v2Fixture Tag;
    std::optional<std::string> Expected;
  } cases[] = {
      {"2.2 unsynchronised",
       {.Version = 2, .Unsynchronised = true, .Frames = {picture22, title22}},
       expected},
      {"2.3 unsynchronised", {.Unsynchronised = true, .Frames = {picture, title}}, expected},
      {"2.3 unsynchronised with an extended header",
       {.Unsynchronised = true, .ExtendedHeader = true, .Frames = {picture, title}},
       expected},
      {"2.4 unsynchronised by the tag's flag",
       {.Version = 4, .Unsynchronised = true, .Frames = {picture, title}},
       expected},
      {"2.4 unsynchronised by the tag's and the frame's flags",
       {.Version = 4, .Unsynchronised = true, .FrameFlagsToo = true, .Frames = {picture, title}},
       expected},
      {"2.4 with an extended header and a footer",
       {.Version = 4, .ExtendedHeader = true, .Footer = true, .Frames = {picture, title}},
       expected},
      {"2.3 grouped", {.Frames = {flagged(0x20, {7})}}, expected},
      {"2.4 grouped with a data length",
       {.Version = 4, .Frames = {flagged(0x41, {7, 0, 0, 0, 30})}},
       expected},
      {"2.3 compressed", {.Frames = {flagged(0x80, {0, 0, 0, 30})}}, std::nullopt},
      {"2.3 encrypted", {.Frames = {flagged(0x40, {1})}}, std::nullopt},
      {"2.4 compressed", {.Version = 4, .Frames = {flagged(0x09, {0, 0, 0, 30})}}, std::nullopt},
      {"2.2 compressed as a whole",
       {.Version = 2, .ExtraFlags = 0x40, .Frames = {title22}},
       std::nullopt},
      {"2.3 a frame of 300 bytes before the title: its size is a plain 32-bit number",
       {.Frames = {{.Id = "COMM", .Content = std::vector<std::uint8_t>(300, 'c')}, title}},
       expected},
      {"no title frame", {.Frames = {picture}}, std::nullopt},
      {"an empty title", {.Frames = {Id3Text("TIT2", Id3TextForm::Latin1, U"")}}, std::nullopt},
      {"the 2.3 id in a 2.2 tag", {.Version = 2, .Frames = {title}}, std::nullopt},
      {"a title frame with no content", {.Frames = {{.Id = "TIT2", .Content = {}}}}, std::nullopt},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    const std::vector<std::uint8_t> tag = row.Tag.Build();
    const std::optional<Id3v2Tag> read = ReadId3v2Tag(ReaderOver(tag), SizeOf(tag));
    ASSERT_TRUE(read);
    // The size must be right even where no title can be read, because the position of the audio
    // depends on it.
    EXPECT_EQ(read->Size, SizeOf(tag));
    EXPECT_EQ(read->Title, row.Expected);
  }
}

TEST(ReadId3v2Tag, TitleTextEdges) {
  // The first content byte selects the encoding: 0 for Latin-1, 1 for UTF-16 with a mark, 2 for
  // big-endian UTF-16, 3 for UTF-8. Value 4 is unknown and gives no title.
  const auto frame = [](std::vector<std::uint8_t> content) {
    return Id3v2Fixture{.Version = 4, .Frames = {{.Id = "TIT2", .Content = std::move(content)}}};
  };
  // Each of these characters takes two bytes in UTF-8, so a limit counted in bytes would give half
  // the expected title, or split a character.
  const std::u32string longTitle(300, U'Ж');
  std::string capped;
  for (std::size_t i = 0; i < MaxId3TitleCharacters; ++i) capped += "Ж";
  // A lone surrogate becomes the replacement character EF BF BDh, and the unit after it is still
  // read, so the "x" survives. The literal for malformed UTF-8 is split after \xC3 because the
  // escape would otherwise take the "b" as another hexadecimal digit.
  const struct {
    const char* Name;
    Id3v2Fixture Tag;
    std::optional<std::string> Expected;
  } cases[] = {
      {"the first of several values", frame({3, 'o', 'n', 'e', 0, 't', 'w', 'o', 0}), "one"},
      {"no terminator", frame({0, 'a', 'b'}), "ab"},
      {"UTF-16 without a mark is taken as little-endian", frame({1, 'h', 0, 'i', 0, 0, 0}), "hi"},
      {"a lone high surrogate", frame({2, 0xD8, 0x34, 0, 'x'}), "\xEF\xBF\xBDx"},
      {"a lone low surrogate", frame({2, 0xDD, 0x1E, 0, 'x'}), "\xEF\xBF\xBDx"},
      {"a high surrogate at the end", frame({2, 0, 'x', 0xD8, 0x34}), "x\xEF\xBF\xBD"},
      {"malformed UTF-8 is kept for the display", frame({3, 'a', 0xC3, 'b'}),
       "a\xC3"
       "b"},
      {"an unknown encoding", frame({4, 'a', 'b'}), std::nullopt},
      {"only the encoding byte", frame({0}), std::nullopt},
      {"a long UTF-8 title is cut after whole characters",
       {.Version = 4, .Frames = {Id3Text("TIT2", Id3TextForm::Utf8, longTitle)}},
       capped},
      {"a long UTF-16 title is cut the same",
       {.Version = 4, .Frames = {Id3Text("TIT2", Id3TextForm::Utf16Be, longTitle)}},
       capped},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    const std::vector<std::uint8_t> tag = row.Tag.Build();
    const std::optional<Id3v2Tag> read = ReadId3v2Tag(ReaderOver(tag), SizeOf(tag));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Title, row.Expected);
  }
}

// Sizes of seven bits a byte: a byte of 80h or more makes the field no size. Each row's field
// holds 128 written 00 00 00 80h, which read without that rule would be the right size.
TEST(ReadId3v2Tag, SyncsafeSizesWithATopBitAreNoSizes) {
  const Id3Frame title = Id3Text("TIT2", Id3TextForm::Latin1, U"demo");
  const Id3Frame comment{.Id = "COMM", .Content = std::vector<std::uint8_t>(128, 'c')};
  // What the body takes without padding, not counting the 10-byte tag header; the padding then
  // fills it up to exactly 128.
  const std::size_t bodyWithoutPadding = Id3v2Fixture{.Padding = 0}.Build().size() - 10;
  const std::vector<std::uint8_t> body128 =
      Id3v2Fixture{.Padding = 128 - bodyWithoutPadding}.Build();
  // The comment frame comes first, so a wrong reading of its size decides whether the title behind
  // it is reached.
  const std::vector<std::uint8_t> commentFirst =
      Id3v2Fixture{.Version = 4, .Frames = {comment, title}}.Build();
  constexpr std::size_t TagSizeAt = 6;
  // The 10-byte tag header and the four characters of the frame id come before the size.
  constexpr std::size_t FirstFrameSizeAt = 10 + 4;
  // Replaces the valid form of 128, 00 00 01 00h, with 00 00 00 80h. The check before it makes
  // sure that the field really is at this offset and held 128. It is an EXPECT because an ASSERT
  // can't be used in a function that returns a value.
  const auto with128AsTopBit = [](std::vector<std::uint8_t> tag, std::size_t sizeAt) {
    EXPECT_EQ(std::vector<std::uint8_t>(tag.begin() + sizeAt, tag.begin() + sizeAt + 4),
              (std::vector<std::uint8_t>{0, 0, 1, 0}));
    return ByteBuilder().Append(tag).PutBe32At(sizeAt, 0x80).Build();
  };
  const struct {
    const char* Name;
    std::vector<std::uint8_t> Bytes;
    // The outer level says whether a tag is read, the inner one whether it has a title. A bad tag
    // size loses the tag, while a bad frame size loses just the title.
    std::optional<std::optional<std::string>> Title;  // nullopt: no tag at all
  } cases[] = {
      {"the tag's size, as written", body128, std::optional<std::string>("demo")},
      {"the tag's size", with128AsTopBit(body128, TagSizeAt), std::nullopt},
      {"a 2.4 frame's size, as written", commentFirst, std::optional<std::string>("demo")},
      {"a 2.4 frame's size before the title", with128AsTopBit(commentFirst, FirstFrameSizeAt),
       std::optional<std::string>()},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    // The extra 200 bytes leave room after the tag, so a rejection comes from the top bit and not
    // from running out of data.
    const std::vector<std::uint8_t> file = Join({row.Bytes, ByteBuilder().Fill(200).Build()});
    const std::optional<Id3v2Tag> read = ReadId3v2Tag(ReaderOver(file), SizeOf(file));
    // Presence is compared before the title, and a mismatch stops here, so neither optional is
    // dereferenced while empty.
    ASSERT_EQ(read.has_value(), row.Title.has_value());
    if (read) {
      EXPECT_EQ(read->Title, *row.Title);
    }
  }
}

TEST(ReadId3v2Tag, FrameSizesThatRunPastTheTagEndTheTitleSearchOnly) {
  // The album frame stands before the title, so the title can be reached only by stepping over it
  // with its stored size.
  const std::vector<std::uint8_t> tag = Id3v2Fixture{
      .Frames = {{.Id = "TALB", .Content = std::vector<std::uint8_t>(8, 'a')},
                 Id3Text("TIT2", Id3TextForm::Latin1,
                         U"demo")}}.Build();
  // Offset 14 is the size of the first frame. 5000 runs far past the end of the tag, so the next
  // frame can't be located.
  const std::vector<std::uint8_t> overlong = ByteBuilder().Append(tag).PutBe32At(14, 5000).Build();
  const std::optional<Id3v2Tag> read = ReadId3v2Tag(ReaderOver(overlong), SizeOf(overlong));
  ASSERT_TRUE(read);
  // The tag's own size field is untouched, so the audio after the tag would still be found; only
  // the title is given up.
  EXPECT_EQ(read->Size, SizeOf(tag));
  EXPECT_EQ(read->Title, std::nullopt);
}

}  // namespace
}  // namespace zephran::testing
