/*
 * Checks where a WavPack stream found in a file ends, how the fields of a block header are read,
 * and which streams the strict check turns down. Most tests build a valid stream, change one field
 * of one block, and expect the walk to end just before that block, or the hit to be dropped when
 * it is the first. With a known total the walk ends once the samples reach it, taking in metadata
 * and tags that follow; without one it ends at the first block that does not continue the stream.
 */
#include "formats/wavpack.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/byte_builder.h"
#include "support/reader_over.h"
#include "support/wavpack_fixture.h"

namespace zephran::testing {
namespace {

using namespace wavpack_flags;

std::vector<std::uint8_t> Then(std::vector<std::uint8_t> bytes,
                               const std::vector<std::uint8_t>& more) {
  // Nested calls read from the inside out: the innermost pair comes first in the file.
  bytes.insert(bytes.end(), more.begin(), more.end());
  return bytes;
}

std::int64_t SizeOf(const std::vector<std::uint8_t>& bytes) {
  return static_cast<std::int64_t>(bytes.size());
}

// Does not begin with "wvpk", so no block can be read from it.
const std::vector<std::uint8_t> Junk = ByteBuilder().Ascii("junk after the stream").Build();
// Three blocks of 32 header bytes and 64 data bytes, 288 in all. Expected sizes below are built
// from this, so a change to the fixture's defaults moves them too.
const std::int64_t DefaultStream = SizeOf(WavPackFixture{}.Build());

// The stream's blocks with one of them changed.
std::vector<std::uint8_t> WithBlock(std::size_t index,
                                    const std::function<void(WavPackBlockFields&)>& change,
                                    const WavPackFixture& stream = {}) {
  // The fixture has already numbered the blocks when the change is made, so the others keep their
  // fields and only the changed one breaks the sequence. An index past the last block throws from
  // at().
  std::vector<WavPackBlockFields> blocks = stream.Blocks();
  change(blocks.at(index));
  return BuildWavPackBlocks(blocks);
}

struct MeasureCase {
  std::string Name;
  std::vector<std::uint8_t> File;    // the stream at offset 0, and what follows it
  std::optional<std::int64_t> Size;  // nullopt when the hit is dropped
};

void Check(const std::vector<MeasureCase>& cases) {
  for (const MeasureCase& row : cases) {
    SCOPED_TRACE(row.Name);
    const std::optional<WavPackFind> find = MeasureWavPack(ReaderOver(row.File), SizeOf(row.File));
    // A mismatch here returns from Check and skips the remaining rows. It must come first, because
    // the size is read only when both sides hold a value.
    ASSERT_EQ(find.has_value(), row.Size.has_value());
    if (find) {
      EXPECT_EQ(find->Size, *row.Size);
    }
  }
}

TEST(MeasureWavPack, EndsAfterTheBlockThatCompletesTheTotal) {
  const WavPackBlockFields nextStream{.TotalSamples = 500, .Samples = 500};
  // 8 + 4 x 4 + 8 = 32 bytes, the same number as the tag's own size field holds, so the tag is a
  // footer with no items.
  const auto ape =
      ByteBuilder().Ascii("APETAGEX").Le32(2000).Le32(32).Le32(0).Le32(0).Fill(8).Build();
  const auto id3v1 = ByteBuilder().Ascii("TAG").Fill(125).Build();
  // No samples, and an index equal to the 3,000 samples already passed: such a block adds its 32 +
  // 40 bytes to the find without adding audio.
  const WavPackBlockFields trailer{.Index = 3000, .Samples = 0, .Flags = 0, .DataBytes = 40};
  // Blocks hold 1,000 samples each. A total of 1,500 is passed inside the second block, which is
  // kept whole: 2 x 96 = 192 bytes. A total of 9,000 is never reached, and the walk then settles
  // for the three blocks there are instead of dropping the hit.
  Check({
      {"three blocks, then junk", Then(WavPackFixture{}.Build(), Junk), DefaultStream},
      {"a stream that ends at the end of the file", WavPackFixture{}.Build(), DefaultStream},
      {"one block", Then(WavPackFixture{.Groups = 1}.Build(), Junk), 32 + 64},
      {"another stream stored right after", Then(WavPackFixture{}.Build(), nextStream.Build()),
       DefaultStream},
      {"a total reached inside a later block",
       Then(WavPackFixture{.TotalSamples = 1500}.Build(), Junk), 2 * (32 + 64)},
      {"two blocks a group, one per channel pair",
       Then(WavPackFixture{.BlocksPerGroup = 2}.Build(), Junk), 2 * DefaultStream},
      {"a block of metadata after the last one",
       Then(Then(WavPackFixture{}.Build(), trailer.Build()), Junk), DefaultStream + 32 + 40},
      {"an APEv2 tag and an ID3v1 tag after the last block",
       Then(Then(Then(WavPackFixture{}.Build(), ape), id3v1), Junk), DefaultStream + 32 + 128},
      {"a total past the blocks there are: the walk ends after the last",
       Then(WavPackFixture{.TotalSamples = 9000}.Build(), Junk), DefaultStream},
  });
}

TEST(MeasureWavPack, WithoutATotalEndsWhereTheStreamStops) {
  const WavPackFixture unknown{.TotalUnknown = true};
  const WavPackBlockFields nextStream{.Samples = 500};
  // A block that does not fit is left out, and so is all that follows it, even blocks that are
  // valid in themselves: a change to block 1 gives 96 bytes, one to block 2 gives 192. The sample
  // rate is a four-bit field at bit 23, so it is cleared before the new rate is put in.
  Check({
      {"junk after the last block", Then(unknown.Build(), Junk), DefaultStream},
      {"another stream after it: its first block is no block of this one",
       Then(unknown.Build(), nextStream.Build()), DefaultStream},
      {"a block of another sample rate",
       WithBlock(
           2, [](WavPackBlockFields& b) { b.Flags = (b.Flags & ~(0xFu << 23)) | Rate22050; },
           unknown),
       2 * (32 + 64)},
      {"a block of another sample width",
       WithBlock(
           1, [](WavPackBlockFields& b) { b.Flags &= ~TwoBytesPerSample; }, unknown),
       32 + 64},
      {"a block whose samples do not follow on",
       WithBlock(
           2, [](WavPackBlockFields& b) { b.Index += 1; }, unknown),
       2 * (32 + 64)},
      {"a block that does not open a group after a final one",
       WithBlock(
           1, [](WavPackBlockFields& b) { b.Flags &= ~Initial; }, unknown),
       32 + 64},
      {"a version past 410h",
       WithBlock(
           2, [](WavPackBlockFields& b) { b.Version = 0x411; }, unknown),
       2 * (32 + 64)},
  });
}

TEST(MeasureWavPack, AGroupOfBlocksSharesItsPlaceInTheStream) {
  // Three groups of three blocks. Blocks of one group carry the same index and sample count, and
  // only the first has the Initial flag.
  const WavPackFixture surround{.BlocksPerGroup = 3, .TotalUnknown = true};
  const std::int64_t block = 32 + 64;
  // Block 4 is the second block of the second group. When it does not fit, the find keeps the four
  // blocks before it, 4 x 96 = 384 bytes, and is not cut back to the last complete group. Metadata
  // is accepted after a finished stream but not between the blocks of a group.
  Check({
      {"three blocks a group", Then(surround.Build(), Junk), 9 * block},
      {"a group's second block at another sample",
       WithBlock(
           4, [](WavPackBlockFields& b) { b.Index += 1000; }, surround),
       4 * block},
      {"a group's second block with other samples",
       WithBlock(
           4, [](WavPackBlockFields& b) { b.Samples = 999; }, surround),
       4 * block},
      {"a group that opens again before its final block",
       WithBlock(
           4, [](WavPackBlockFields& b) { b.Flags |= Initial; }, surround),
       4 * block},
      {"metadata inside a group ends the walk",
       WithBlock(
           4, [](WavPackBlockFields& b) { b.Samples = 0; }, surround),
       4 * block},
  });
}

TEST(MeasureWavPack, DropsAFirstBlockThatDoesNotOpenAStream) {
  // Changes block 0 only; the blocks after it stay valid, so a dropped hit comes from the first
  // block alone.
  auto first = [](const std::function<void(WavPackBlockFields&)>& change) {
    return Then(WithBlock(0, change), Junk);
  };
  // Versions 402h and 410h are the two ends of the accepted range. The stored size leaves out the
  // first 8 bytes of the block: 24 is the bare header, so 23 is too small, and 88 is the fixture's
  // 96-byte block. In the row past the end of the file, 24 + 64 + 192 + 1 = 281 stands for 289
  // bytes in a file of 288. The header cut short has 28 of its 32 bytes.
  Check({
      {"version 401h", first([](WavPackBlockFields& b) { b.Version = 0x401; }), std::nullopt},
      {"version 410h", first([](WavPackBlockFields& b) { b.Version = 0x410; }), DefaultStream},
      {"version 402h", first([](WavPackBlockFields& b) { b.Version = 0x402; }), DefaultStream},
      {"a size smaller than the header", first([](WavPackBlockFields& b) { b.StoredSize = 23; }),
       std::nullopt},
      {"a size above 1 MiB", first([](WavPackBlockFields& b) { b.StoredSize = (1u << 20) + 1; }),
       std::nullopt},
      {"a block past the end of the file",
       WithBlock(0, [](WavPackBlockFields& b) { b.StoredSize = 24 + 64 + 2 * 96 + 1; }),
       std::nullopt},
      {"a first block in the middle of a stream",
       first([](WavPackBlockFields& b) { b.Index = 1000; }), std::nullopt},
      {"a first block without audio", first([](WavPackBlockFields& b) { b.Samples = 0; }),
       std::nullopt},
      {"a first block that does not open its group",
       first([](WavPackBlockFields& b) { b.Flags &= ~Initial; }), std::nullopt},
      {"no \"wvpk\"", Then(ByteBuilder().Ascii("wvpx").Fill(60).Build(), Junk), std::nullopt},
      {"a header cut short", ByteBuilder().Ascii("wvpk").Le32(88).Fill(20).Build(), std::nullopt},
  });
}

TEST(MeasureWavPack, ReadsTheFortyBitFieldsAndTheUnknownTotal) {
  // The low word is 7 and the upper byte 2, which makes 8,589,934,597 and not the 8,589,934,599
  // that plain 40-bit joining would give.
  const std::vector<std::uint8_t> bytes = WithBlock(0, [](WavPackBlockFields& b) {
    b.TotalSamples = 7;
    b.TotalSamplesUpper = 2;
  });
  const std::optional<WavPackBlock> block = ReadWavPackBlock(ReaderOver(bytes), 0, SizeOf(bytes));
  ASSERT_TRUE(block);
  // The upper byte counts in units of FFFFFFFFh samples.
  EXPECT_EQ(block->TotalSamples, std::optional<std::uint64_t>(7 + 2 * 0xFFFFFFFFull));
  const std::vector<std::uint8_t> later = WavPackBlockFields{.Index = 0x0312345678ull}.Build();
  const std::optional<WavPackBlock> laterBlock =
      ReadWavPackBlock(ReaderOver(later), 0, SizeOf(later));
  ASSERT_TRUE(laterBlock);
  // The index, unlike the total, is a plain 40-bit number: 3 x 2^32 + 12345678h. Counted in the
  // total's units it would come out 3 lower.
  EXPECT_EQ(laterBlock->Index, 0x0312345678ull);
  EXPECT_EQ(laterBlock->TotalSamples, std::nullopt);
}

struct StrictCase {
  std::string Name;
  std::vector<std::uint8_t> Stream;
  // The rule that the stream breaks, or nullopt when it keeps them all.
  StrictBreak Broken;
};

TEST(StrictWavPack, EachRuleDropsWhatNoDecoderReads) {
  // The limits are tested from both sides: 150,000 samples pass and 150,001 do not; a shift of 15
  // passes on 16-bit samples and 16, the whole width, does not. The DSD flag needs stream version
  // 410h, so setting it on a block of the default stream breaks the flags rule. Block 2 keeps its
  // old index when block 1 grows to 150,000 samples, but by then the total of 3,000 has been
  // reached.
  const StrictCase cases[] = {
      {"a 16-bit mono stream", WavPackFixture{}.Build(), std::nullopt},
      {"DSD in stream version 410h",
       WavPackFixture{.StreamFlags = Dsd | Rate44100, .Version = 0x410}.Build(), std::nullopt},
      {"150,000 samples in a block",
       WithBlock(1, [](WavPackBlockFields& b) { b.Samples = 150'000; }), std::nullopt},
      {"a shift of 15 on 16-bit samples",
       WithBlock(2, [](WavPackBlockFields& b) { b.Flags |= 15u << ShiftAt; }), std::nullopt},
      {"DSD before version 410h", WithBlock(2, [](WavPackBlockFields& b) { b.Flags |= Dsd; }),
       WavPackRule::Flags},
      {"a shift of 16 on 16-bit samples",
       WithBlock(2, [](WavPackBlockFields& b) { b.Flags |= 16u << ShiftAt; }), WavPackRule::Shift},
      {"150,001 samples in a block",
       WithBlock(1, [](WavPackBlockFields& b) { b.Samples = 150'001; }), WavPackRule::BlockSamples},
  };
  for (const StrictCase& row : cases) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(StrictWavPack(ReaderOver(row.Stream), SizeOf(row.Stream)), row.Broken);
  }
}

}  // namespace
}  // namespace zephran::testing
