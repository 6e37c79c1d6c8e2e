/*
 * Checks how the length of a Creative Voice sound is measured and how the recogniser reports it,
 * saves it and moves the scan on. The measuring tests build byte images, give them to MeasureVoc
 * with the sound at offset 0, and compare the size, or nullopt for a dropped hit. The walk under
 * test starts at the first-block offset stored in the header, steps over each block by its length,
 * and ends with the first type byte that carries no length. The recogniser tests place the sound
 * at a nonzero offset of a fake file, and the last test shares one ChainMemo between many headers.
 */
#include "formats/voc.h"

#include <gtest/gtest.h>

#include "support/byte_builder.h"
#include "support/fakes.h"
#include "support/hostile_inputs.h"
#include "support/reader_over.h"
#include "support/recognise.h"
#include "support/voc_fixture.h"

namespace zephran::testing {
namespace {

// Offset 0 is the start of the sound and the room is the whole vector, so a returned size is also
// the offset just past the sound.
std::optional<std::int64_t> Measure(const std::vector<std::uint8_t>& bytes) {
  return MeasureVoc(ReaderOver(bytes), static_cast<std::int64_t>(bytes.size()));
}

std::vector<std::uint8_t> Then(std::vector<std::uint8_t> bytes,
                               const std::vector<std::uint8_t>& more) {
  return ByteBuilder().Append(bytes).Append(more).Build();
}

std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t count) {
  // count must not exceed the size: the subtraction is unsigned and would wrap to a huge length.
  bytes.resize(bytes.size() - count);
  return bytes;
}

// The 19 letters of the signature and the byte 1Ah fill offsets 0 to 19, so the two-byte
// little-endian field starts at 20.
constexpr std::size_t FirstBlockOffsetField = 20;

// The first letter matters: 'j' is 106, a type without a length, so a walk that strays into this
// text ends one byte into it. Expected sizes below depend on that.
const std::vector<std::uint8_t> Junk = ByteBuilder().Ascii("junk after the sound").Build();

// The same file with every block of the chain, the newer type 9 included.
const VocFixture EveryBlockType{
    .Version = 0x0114,
    .Blocks = {SoundData8(50),
               {.Type = 2, .Data = std::vector<std::uint8_t>(30, 0x80)},  // more samples
               Silence(1000),
               {.Type = 4, .Data = {1, 0}},              // marker
               {.Type = 5, .Data = {'h', 'i', 0}},       // text
               {.Type = 6, .Data = {3, 0}},              // repeat 3 more times
               {.Type = 7},                              // end of the repeat
               {.Type = 8, .Data = {0x00, 0xD3, 0, 1}},  // stereo rate, 8-bit, stereo
               SoundData9(64)}};

struct MeasureCase {
  const char* Name;
  std::vector<std::uint8_t> File;
  // nullopt when the hit is dropped.
  std::optional<std::int64_t> Expected;
};

TEST(MeasureVoc, WalksTheBlocksUpToTheTerminator) {
  const auto standard = VocFixture{}.Build();
  const auto everyType = EveryBlockType.Build();
  const auto type9 = VocFixture{.Version = 0x0114, .Blocks = {SoundData9(400)}}.Build();
  // The junk after the first three files shows that the size stops at the terminator and not at
  // the end of the input. The last row has nothing after the terminator, so the walk must not need
  // a further byte there.
  const MeasureCase cases[] = {
      {"a standard file is measured whole", Then(standard, Junk),
       static_cast<std::int64_t>(standard.size())},
      {"every type from 1 to 9 is walked over", Then(everyType, Junk),
       static_cast<std::int64_t>(everyType.size())},
      {"a 16-bit stereo file of one type 9 block is measured whole", Then(type9, Junk),
       static_cast<std::int64_t>(type9.size())},
      {"the terminator is the last byte of the file", standard,
       static_cast<std::int64_t>(standard.size())},
  };
  for (const MeasureCase& row : cases) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(Measure(row.File), row.Expected);
  }
}

TEST(MeasureVoc, EndsAtATypeThatCarriesNoLengthOrAtTheLastByteOfTheFile) {
  // 26 bytes of header and one block of 106, so blockEnd is 132 and the next type byte is whatever
  // the row appends there.
  const auto unterminated = VocFixture{.Terminated = false}.Build();
  const auto blockEnd = static_cast<std::int64_t>(unterminated.size());
  // The ending type byte is counted, but nothing after it: type 10 at offset 26 gives 27, although
  // three data bytes follow. A type 1 or 9 byte normally has a length after it; as the very last
  // byte of the file it still ends the chain, at 132 + 1. With a first-block offset of 18 the walk
  // reads the signature's last letter, 'e', and ends at 19.
  const MeasureCase cases[] = {
      {"type 10 ends the chain with its type byte",
       VocFixture{.Blocks = {{.Type = 10, .Data = {1, 2, 3}}}}.Build(), 27},
      {"type 255 ends the chain with its type byte",
       Then(VocFixture{.Blocks = {SoundData8(10), {.Type = 255}}}.Build(), Junk), 26 + 16 + 1},
      {"an unterminated chain walks on into the data after it", Then(unterminated, Junk),
       blockEnd + 1},  // 'j' is type 106
      {"a type 1 byte that is the last byte of the file", Then(unterminated, {1}), blockEnd + 1},
      {"a type 9 byte that is the last byte of the file", Then(unterminated, {9}), blockEnd + 1},
      {"a first-block offset of 0 reads the signature's first letter",
       Then(VocFixture{.FirstBlockOffset = 0}.Build(), Junk), 1},
      {"a first-block offset below 19 reads a letter of the signature",
       Then(VocFixture{.FirstBlockOffset = 18}.Build(), Junk), 19},
      {"a first-block offset beyond the standard header",
       Then(VocFixture{.FirstBlockOffset = 40}.Build(), Junk), 40 + 106 + 1},
  };
  for (const MeasureCase& row : cases) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(Measure(row.File), row.Expected);
  }
}

TEST(MeasureVoc, DropsTheHitWhenAReadFallsShort) {
  const auto unterminated = VocFixture{.Terminated = false}.Build();
  // These rows sit just beyond the ones that still give a size. One byte after a type byte is too
  // few for the three-byte length, and so are two, unlike a type byte with nothing after it. A
  // last block that ends exactly at the end of the file leaves no type byte to read, so it is
  // dropped as well.
  const MeasureCase cases[] = {
      {"the file ends inside the first-block offset field",
       ByteBuilder().Ascii("Creative Voice File").U8(0x1A).U8(26).Build(), std::nullopt},
      {"the first-block offset lies beyond the end",
       ByteBuilder().Append(VocFixture{}.Build()).PutLe16At(FirstBlockOffsetField, 60000).Build(),
       std::nullopt},
      {"the last block ends exactly at the end of an unterminated file", unterminated,
       std::nullopt},
      {"a block length lands past the end",
       VocFixture{.Blocks = {{.Type = 1, .Data = {0xA6, 0, 0x80}, .StoredLength = 0xFFFFFF}}}
           .Build(),
       std::nullopt},
      {"a type 1 byte second-last in the file", Then(unterminated, {1, 0}), std::nullopt},
      {"a type 8 byte third-last in the file", Then(unterminated, {8, 0, 0}), std::nullopt},
      {"a block's data cut off by the end", Cut(unterminated, 1), std::nullopt},
  };
  for (const MeasureCase& row : cases) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(Measure(row.File), row.Expected);
  }
}

// A file of 128 blocks of the largest length, then a terminator, read without 2 GiB in memory:
// the header, then each block's type byte 1 and length 16,777,215.
TEST(MeasureVoc, WalksPastTwoGibibytesWithoutWrapping) {
  constexpr std::int64_t FirstBlock = 26;
  // One type byte, three length bytes and the largest length that three bytes hold.
  constexpr std::int64_t BlockSpan = 4 + 0xFFFFFF;
  constexpr std::int64_t Blocks = 128;
  // 26 + 128 x 16,777,219 = 2,147,484,058, which is 410 above 2^31, so an offset kept in 32 signed
  // bits would wrap.
  constexpr std::int64_t Terminator = FirstBlock + Blocks * BlockSpan;
  constexpr std::int64_t FileSize = Terminator + 1000;  // zero bytes after the terminator
  const auto header = VocFixture{.Blocks = {}, .Terminated = false}.Build();
  const auto blockStart = ByteBuilder().U8(1).Le24(0xFFFFFF).Build();
  const OffsetReader readAt = [&](std::int64_t offset, std::span<std::uint8_t> into) {
    // An OffsetReader returns true when the read fails, so any read not wholly inside the
    // pretended file is refused.
    if (offset < 0 || offset + static_cast<std::int64_t>(into.size()) > FileSize) return true;
    for (std::size_t i = 0; i < into.size(); ++i) {
      const std::int64_t at = offset + static_cast<std::int64_t>(i);
      // Negative for offsets inside the header, but the branch for the header does not use it.
      const std::int64_t inBlock = (at - FirstBlock) % BlockSpan;
      if (at < FirstBlock) {
        into[i] = header[at];
      } else {
        // Sample bytes and everything from the terminator on read as 0. A walk that landed off a
        // block's start could therefore meet a 0, take it for the terminator and give too small a
        // size.
        into[i] = at < Terminator && inBlock < 4 ? blockStart[inBlock] : 0;
      }
    }
    return false;
  };
  // Guards the constants: with fewer or shorter blocks the test would still pass but no longer
  // cross 2^31.
  EXPECT_GT(Terminator, std::int64_t{1} << 31);
  EXPECT_EQ(MeasureVoc(readAt, FileSize), Terminator + 1);
}

TEST(RecogniseVoc, ReportsAndOffersTheWholeSoundFile) {
  FakeRun fake;
  const auto sound = VocFixture{}.Build();
  fake.Open(ByteBuilder().Fill(300, 'x').Append(sound).Append(Junk).Build(), 300);
  fake.Con.Answers = {"y"};
  RunRecogniser(fake.Run, fake.Scan, RecogniseVoc);
  EXPECT_EQ(fake.Con.Output,
            "\nНайден Creative Voice (VOC)\n"
            "Размер: 133 (00000085h)\n"
            "Смещение от начала файла: 300 (0000012Ch)\n"
            "Изволите записать (Y/N/A/S)? y\n"
            "Пишем в файл: mus_0.voc\n");
  // The saved file equals the sound alone, without the 300 bytes before it or the junk after it.
  EXPECT_EQ(fake.Files.Contents("mus_0.voc"), sound);
  // The scan moves on by the recogniser's step from the hit, not past the 133 bytes just saved.
  EXPECT_EQ(fake.Scan.ScanCursor, 300 + VocStep);
}

TEST(RecogniseVoc, ShortReadDropsTheHitSilentlyWithItsStep) {
  FakeRun fake;
  // The file ends with the block's last sample, so the read of the next type byte falls short.
  fake.Open(ByteBuilder().Fill(5, 'x').Append(VocFixture{.Terminated = false}.Build()).Build(), 5);
  RunRecogniser(fake.Run, fake.Scan, RecogniseVoc);
  EXPECT_EQ(fake.Con.Output, "");
  EXPECT_EQ(fake.Scan.ScanCursor, 5 + VocStep);
}

// Many headers point into one long chain of empty blocks: walked afresh for every header that
// is 1,000 x 20,000 blocks. With the walks remembered, each header's walk ends at its first
// block.
TEST(MeasureVoc, HeadersIntoOneChainShareItsWalk) {
  constexpr std::size_t Headers = 1000;
  constexpr std::size_t Blocks = 20000;
  const std::vector<std::uint8_t> file = VocHeadersIntoOneChain(Headers, Blocks);
  const auto size = static_cast<std::int64_t>(file.size());
  ChainMemo memo;
  // Declared outside the loop, like the memo, so that the count runs on over all headers.
  std::size_t reads = 0;
  for (std::size_t header = 0; header < Headers; ++header) {
    // Headers lie 22 bytes apart: 20 bytes of signature and the two-byte first-block offset.
    const auto start = static_cast<std::int64_t>(header * 22);
    const std::vector<std::uint8_t> rest(file.begin() + start, file.end());
    // The budget is 3 x 20,000 + 40 x 1,000 = 100,000 against the 20,000,000 blocks of separate
    // walks. Each call sees its own header at offset 0, while the memo serves them all, so From
    // gets the header's place in the whole file. The chain runs to the end of the file, which
    // makes every expected size the rest of the file.
    EXPECT_EQ(MeasureVoc(BudgetedReaderOver(rest, 3 * Blocks + 40 * Headers, reads), size - start,
                         memo.From(start)),
              size - start)
        << header;
  }
}

}  // namespace
}  // namespace zephran::testing
