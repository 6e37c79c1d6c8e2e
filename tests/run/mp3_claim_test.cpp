// MPEG audio finds claim their bytes: a hit of the MP3 slots inside the last MP3 find of the
// file is dropped before its recogniser runs, so the frames of a found stream are not found
// again as streams of their own. Other kinds are not held back, and each file starts afresh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/kind_table.h"
#include "run/entry.h"
#include "run/recognise_hit.h"
#include "support/byte_builder.h"
#include "support/deadline.h"
#include "support/fakes.h"
#include "support/mp3_fixture.h"
#include "support/text_count.h"
#include "support/wav_fixture.h"

namespace zephran::testing {
namespace {

constexpr std::size_t Lead = 100;  // filler before the stream
constexpr int StreamFrames = 6;
const std::size_t FrameLength = MpegFrame{}.Length();  // 417
const std::size_t StreamEnd = Lead + StreamFrames * FrameLength;

constexpr std::size_t TaggedSlot = 22;  // slot 23, "ID3"
constexpr std::size_t FfFbSlot = 23;    // slot 24, MPEG 1 Layer III without CRC
constexpr std::size_t WavSlot = 13;

void PutAt(ByteBuilder& bytes, std::size_t offset, const std::vector<std::uint8_t>& part) {
  for (std::size_t i = 0; i < part.size(); ++i) bytes.PutU8At(offset + i, part[i]);
}

// A tagged stream small enough for a frame's data: the tag and three frames of 96 bytes.
std::vector<std::uint8_t> SmallTaggedStream() {
  const MpegFrame small{.BitrateIndex = 1, .SampleRateIndex = 1};  // 32 kbit/s at 48 kHz
  return ByteBuilder().Append(Id3v2Fixture{}.Build()).Append(Frames(small, 3)).Build();
}

// Filler, a stream of six frames whose second frame carries a tagged stream in its data and
// whose third carries a wave, then a second stream right after the first (at 48 kHz, so that
// the walk of the first ends where it begins). The outer walk reads
// only the frame headers, so what the data hold does not change it.
std::vector<std::uint8_t> TwoStreams() {
  ByteBuilder bytes;
  bytes.Fill(Lead, 'J').Append(Frames(MpegFrame{}, StreamFrames));
  PutAt(bytes, Lead + FrameLength + 10, SmallTaggedStream());
  PutAt(bytes, Lead + 2 * FrameLength + 10, BuildWave(40));
  return bytes.Append(Frames(MpegFrame{.SampleRateIndex = 1}, StreamFrames)).Build();
}

int FindsIn(const std::string& output) { return static_cast<int>(CountOf(output, "\nНайден")); }

TEST(Mp3Claim, HitsInsideTheLastMp3FindAreDroppedUnreadWithTheirStep) {
  struct Row {
    const char* Name;
    std::size_t Slot;
    std::int64_t Hit;
    bool Found;
  };
  const Row rows[] = {
      {"the second frame's header", FfFbSlot, std::int64_t(Lead + FrameLength), false},
      {"a frame header four frames before the end", FfFbSlot,
       std::int64_t(StreamEnd - 4 * FrameLength), false},
      {"a tagged stream in a frame's data", TaggedSlot, std::int64_t(Lead + FrameLength + 10),
       false},
      {"a wave in a frame's data is another kind", WavSlot,
       std::int64_t(Lead + 2 * FrameLength + 10), true},
      {"the first byte after the find", FfFbSlot, std::int64_t(StreamEnd), true},
  };
  for (const Row& row : rows) {
    for (const char* answer : {"y", "n"}) {
      SCOPED_TRACE(std::string(row.Name) + ", the stream's answer " + answer);
      FakeRun fake;
      fake.Open(TwoStreams(), std::int64_t(Lead));
      fake.Con.Answers = {answer, "n"};
      RecogniseHit(fake.Run, fake.Scan, KindTable[FfFbSlot]);
      ASSERT_EQ(FindsIn(fake.Con.Output), 1);
      const std::string before = fake.Con.Output;
      fake.Scan.ScanCursor = row.Hit;
      EXPECT_EQ(RecogniseHit(fake.Run, fake.Scan, KindTable[row.Slot]),
                StepOn(KindTable[row.Slot].Step));
      EXPECT_EQ(FindsIn(fake.Con.Output), row.Found ? 2 : 1);
      if (!row.Found) {
        EXPECT_EQ(fake.Con.Output, before);
      }
    }
    SCOPED_TRACE(std::string(row.Name) + " without the stream's find before it");
    FakeRun fresh;
    fresh.Open(TwoStreams(), row.Hit);
    fresh.Con.Answers = {"n"};
    RecogniseHit(fresh.Run, fresh.Scan, KindTable[row.Slot]);
    EXPECT_EQ(FindsIn(fresh.Con.Output), 1) << "the hit is a find of its own";
  }
}

TEST(Mp3Claim, OnlyTheLastFindClaimsAndADroppedHitClaimsNothing) {
  FakeRun fake;
  fake.Open(TwoStreams(), std::int64_t(Lead - 2));  // "JJ" then the stream: no frame
  fake.Con.Answers = {"n", "n", "n"};
  RecogniseHit(fake.Run, fake.Scan, KindTable[FfFbSlot]);
  EXPECT_EQ(FindsIn(fake.Con.Output), 0);
  fake.Scan.ScanCursor = std::int64_t(StreamEnd);  // the second stream
  RecogniseHit(fake.Run, fake.Scan, KindTable[FfFbSlot]);
  fake.Scan.ScanCursor = std::int64_t(Lead);  // the first, no longer the last find
  RecogniseHit(fake.Run, fake.Scan, KindTable[FfFbSlot]);
  EXPECT_EQ(FindsIn(fake.Con.Output), 2);
  fake.Scan.ScanCursor = std::int64_t(StreamEnd + MpegFrame{.SampleRateIndex = 1}.Length());
  EXPECT_EQ(RecogniseHit(fake.Run, fake.Scan, KindTable[FfFbSlot]), StepOn(UntaggedMp3Step));
  EXPECT_EQ(FindsIn(fake.Con.Output), 3) << "the first find's claim replaced the second's";
}

TEST(Mp3Claim, EachFileStartsWithoutClaims) {
  // Both files hold the stream at the same offsets: the second file's first frame lies where
  // the first file's find was.
  FakeRun fake;
  const std::vector<std::uint8_t> stream =
      ByteBuilder().Fill(Lead, 'J').Append(Frames(MpegFrame{}, StreamFrames)).Build();
  fake.Files.Add("A.DAT", stream);
  fake.Files.Add("B.DAT", stream);
  fake.Con.Answers = {"n", "n"};
  const std::vector<std::string> arguments = {"*.DAT", "/MP3"};
  {
    const Deadline deadline(30);  // a hit dropped without its step would be met for ever
    EXPECT_EQ(RunZephran(fake.Run, arguments), 0);
  }
  EXPECT_EQ(FindsIn(fake.Con.Output), 2) << fake.Con.Output;
  const std::string offset = "Смещение от начала файла: " + std::to_string(Lead) + " ";
  const std::size_t first = fake.Con.Output.find(offset);
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(fake.Con.Output.find(offset, first + 1), std::string::npos);
}

}  // namespace
}  // namespace zephran::testing
