/*
 * Checks how the size of a MIDI file found inside other data is worked out, and how such a find is
 * reported. Most tests build bytes with MidiFixture or ByteBuilder, trim or extend them with Cut
 * and Tail, and compare the measured size with a sum worked out by hand. The chain test shares one
 * memo among many hits in a file, while the last two tests run the recogniser against fakes and
 * check the console text and the scan cursor.
 */
#include "formats/midi.h"

#include <gtest/gtest.h>

#include "support/byte_builder.h"
#include "support/fakes.h"
#include "support/hostile_inputs.h"
#include "support/midi_fixture.h"
#include "support/reader_over.h"
#include "support/recognise.h"

namespace zephran::testing {
namespace {

std::optional<std::int64_t> Measure(const std::vector<std::uint8_t>& bytes) {
  return MeasureMidi(ReaderOver(bytes), static_cast<std::int64_t>(bytes.size()));
}

// The tail's length matters: four bytes give the walk a whole chunk id to read and reject, while
// one to three leave that read short, which drops the hit.
std::vector<std::uint8_t> Tail(std::vector<std::uint8_t> bytes, std::string_view tail) {
  return ByteBuilder().Append(bytes).Ascii(tail).Build();
}

// The count must not exceed the size, or the unsigned subtraction wraps to a huge length.
std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t count) {
  bytes.resize(bytes.size() - count);
  return bytes;
}

// Eight bytes of chunk id and length, then six bytes of header data.
constexpr std::int64_t StandardHeader = 14;

struct MeasureCase {
  const char* Name;
  std::vector<std::uint8_t> File;
  std::optional<std::int64_t> Expected;
};

// Every track's data is the next hit's header, so each hit's walk runs along the rest of the
// chain: walked afresh for every hit that is 2,000 x 2,000 / 2 chunks. With the walks
// remembered, each hit walks only until it joins a chain already walked.
TEST(MeasureMidi, HitsWhoseChainsJoinShareTheRestOfTheWalk) {
  constexpr std::size_t Units = 2000;
  constexpr std::int64_t Unit = 22;
  for (const bool fits : {false, true}) {
    SCOPED_TRACE(fits ? "every hit a find" : "every hit dropped");
    const std::vector<std::uint8_t> file = MidiChainOfHeaders(Units, fits);
    const auto size = static_cast<std::int64_t>(file.size());
    ChainMemo memo;
    // Declared outside the inner loop so that one budget of 40 x 2,000 = 80,000 covers all hits
    // together; walking every chain afresh would pass about 2,000,000 chunks.
    std::size_t reads = 0;
    for (std::size_t unit = 0; unit < Units; ++unit) {
      // Each slice is read from its own offset 0, so the memo is given the hit's place in the
      // whole file to let different hits share results.
      const auto start = static_cast<std::int64_t>(unit) * Unit;
      const std::vector<std::uint8_t> rest(file.begin() + start, file.end());
      const std::optional<std::int64_t> expected =
          fits ? std::optional<std::int64_t>(size - start) : std::nullopt;
      EXPECT_EQ(
          MeasureMidi(BudgetedReaderOver(rest, 40 * Units, reads), size - start, memo.From(start)),
          expected)
          << unit;
    }
  }
}

TEST(MeasureMidi, WalksTheTrackChunksThatFollowTheHeader) {
  // The first chunk is sought at 8 plus the low byte of the header length. A length of 0 gives
  // offset 8, where no track id stands, so the size is 8. The bytes 0, 0, 1, 6 count as 6, not
  // 262, so the empty track at 14 is found and the size is 22.
  const MeasureCase cases[] = {
      {"two tracks of 100 and 200 bytes, then other data", Tail(MidiFixture{}.Build(), "junk"),
       14 + 108 + 208},
      {"ends exactly at the end of the file", MidiFixture{}.Build(), 330},
      {"a track of 36,864 bytes counts in full",
       Tail(MidiFixture{.Chunks = {{.DataBytes = 36864}}}.Build(), "junk"), 14 + 8 + 36864},
      {"no track: the header chunk alone", Tail(MidiFixture{.Chunks = {}}.Build(), "junk"),
       StandardHeader},
      {"the id is compared case-sensitively",
       Tail(MidiFixture{.Chunks = {{.Id = "mtrk", .DataBytes = 100}}}.Build(), "junk"),
       StandardHeader},
      {"a foreign chunk between two tracks ends the find before it",
       MidiFixture{
           .Chunks = {{.DataBytes = 100}, {.Id = "XFIH", .DataBytes = 50}, {.DataBytes = 200}}}
           .Build(),
       14 + 108},
      {"a header length byte of 0 looks for the first chunk inside the header",
       MidiFixture{.StoredHeaderLength = 0}.Build(), 8},
      {"only the lowest byte of the header length counts",
       ByteBuilder()
           .Ascii("MThd")
           .Append({0, 0, 1, 6})
           .Fill(6)
           .Ascii("MTrk")
           .Be32(0)
           .Ascii("junk")
           .Build(),
       StandardHeader + 8},
      {"a longer header moves the first track",
       MidiFixture{.HeaderLength = 10, .Chunks = {{.DataBytes = 40}}}.Build(), 18 + 48},
  };
  for (const MeasureCase& row : cases) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(Measure(row.File), row.Expected);
  }
}

TEST(MeasureMidi, DropsTheHitWhenAReadFallsShortOrTheFileRunsPastTheEnd) {
  // The default fixture is 330 bytes long. With one byte more, the walk stops at 330 with data
  // left but no full id to read; with one byte less, the sum of 330 passes the end at 329.
  const MeasureCase cases[] = {
      {"the signature within the last 7 bytes", ByteBuilder().Ascii("MThd").Fill(3).Build(),
       std::nullopt},
      {"fewer than 4 bytes after the header chunk", Tail(MidiFixture{.Chunks = {}}.Build(), "MTr"),
       std::nullopt},
      {"a track length field cut off", Cut(MidiFixture{.Chunks = {{.DataBytes = 0}}}.Build(), 1),
       std::nullopt},
      {"the last track ends 3 bytes before the end", Tail(MidiFixture{}.Build(), "MTr"),
       std::nullopt},
      {"the last track ends 1 byte before the end", Tail(MidiFixture{}.Build(), "M"), std::nullopt},
      {"the last track runs 1 byte past the end", Cut(MidiFixture{}.Build(), 1), std::nullopt},
      {"a track length of FFFFFFFFh",
       MidiFixture{.Chunks = {{.DataBytes = 100, .StoredLength = 0xFFFFFFFFu}}}.Build(),
       std::nullopt},
      {"a track length of FFFFFFFFh after a real track",
       Tail(MidiFixture{.Chunks = {{.DataBytes = 100},
                                   {.DataBytes = 0, .StoredLength = 0xFFFFFFFFu}}}
                .Build(),
            "more data"),
       std::nullopt},
  };
  for (const MeasureCase& row : cases) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(Measure(row.File), row.Expected);
  }
}

TEST(MeasureMidi, SumsInSixtyFourBitsSoAHugeTrackNeverWrapsIntoASmallSize) {
  // The header and the first track's id and length; the walk needs no more of a file of 4 GiB.
  const auto head = MidiFixture{.Chunks = {{.DataBytes = 0, .StoredLength = 0xFFFFFFFFu}}}.Build();
  // The total is 4,294,967,317, which would wrap to 21 in 32 bits. The size is passed apart from
  // the reader, so 22 real bytes can stand for the whole file.
  const std::int64_t size = StandardHeader + 8 + 0xFFFFFFFFll;
  EXPECT_EQ(MeasureMidi(ReaderOver(head), size), size);
  EXPECT_EQ(MeasureMidi(ReaderOver(head), size - 1), std::nullopt);
}

TEST(RecogniseMidi, ReportsAndOffersAFindInsideAFile) {
  FakeRun fake;
  fake.Open(ByteBuilder().Fill(50, 'x').Append(MidiFixture{}.Build()).Ascii("tail").Build(), 50);
  // Declines the offer; the answer is echoed at the end of the expected output.
  fake.Con.Answers = {"n"};
  RunRecogniser(fake.Run, fake.Scan, RecogniseMidi);
  EXPECT_EQ(fake.Con.Output,
            "\nНайден MIDI\n"
            "Размер: 330 (0000014Ah)\n"
            "Смещение от начала файла: 50 (00000032h)\n"
            "Изволите записать (Y/N/A/S)? n\n");
  EXPECT_EQ(fake.Scan.ScanCursor, 50 + MidiStep);  // the next pass starts 4 bytes on
}

TEST(RecogniseMidi, DropsAHitSilentlyWithItsStep) {
  struct DropCase {
    const char* Name;
    std::vector<std::uint8_t> File;
  };
  const DropCase cases[] = {
      {"a read falls short", Tail(MidiFixture{}.Build(), "MT")},
      {"the file runs past the end", Cut(MidiFixture{}.Build(), 10)},
  };
  for (const DropCase& row : cases) {
    SCOPED_TRACE(row.Name);
    // A new fake for each row keeps output and cursor from carrying over. No answer is scripted,
    // since a dropped hit asks nothing.
    FakeRun fake;
    fake.Open(ByteBuilder().Fill(7, 'x').Append(row.File).Build(), 7);
    RunRecogniser(fake.Run, fake.Scan, RecogniseMidi);
    EXPECT_EQ(fake.Con.Output, "");
    EXPECT_EQ(fake.Scan.ScanCursor, 7 + MidiStep);
  }
}

}  // namespace
}  // namespace zephran::testing
