/*
 * Checks how an extended module is measured and how a found one is reported. Modules are put
 * together byte by byte in memory; MeasureXm reads them through a reader, and its result is held
 * against a fixed sum or against WalkEveryInstrument, a plain reference walk that visits each
 * sample header. The RecogniseXm tests then place such a module in a fake scanned file and compare
 * the console text, the scan cursor and the saved file. Sizes are signed 32-bit and wrap, so
 * negative and zero results are cases of their own.
 */
#include "formats/xm.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "formats/byte_fields.h"
#include "support/byte_builder.h"
#include "support/fakes.h"
#include "support/hostile_inputs.h"
#include "support/reader_over.h"
#include "support/recognise.h"
#include "support/xm_fixture.h"

namespace zephran::testing {
namespace {

// Header fields a test overwrites in a built module.
constexpr std::size_t PatternCountField = 70;
// Takes bytes 72 and 73, straight after the pattern count, so a file cut to 73 bytes still holds
// the pattern count but only half of this one.
constexpr std::size_t InstrumentCountField = 72;
// The first instrument's sample count in a module of one default pattern.
constexpr std::size_t FirstSampleCountField = 336 + 109 + 27;

// Works on its own copy of the bytes. Raising a count this way without adding the data it promises
// is how the tests send the walk past the end.
std::vector<std::uint8_t> WithLe16At(std::vector<std::uint8_t> bytes, std::size_t at,
                                     std::uint16_t value) {
  return ByteBuilder().Append(bytes).PutLe16At(at, value).Build();
}

// Callers pass a size below the current one; resize with a larger size would append zero bytes
// instead.
std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

// The conversion is modulo 2^32, so -60 is stored as FFFFFFC4h and reads back as -60 when taken as
// signed.
std::uint32_t Pattern32(std::int32_t value) { return static_cast<std::uint32_t>(value); }

// Both lists are emptied explicitly because a default fixture carries one pattern and one
// instrument. What remains is 60 + 276 = 336 bytes, so the first pattern or instrument a raised
// count asks for would start at the very end.
const XmFixture Bare{.Patterns = {}, .Instruments = {}};

struct MeasureCase {
  const char* Name;
  std::vector<std::uint8_t> Module;
  // No value means that a read fell short; a negative size is still a value.
  std::optional<std::int32_t> Expected;
};

// Instruments of one sample whose sizes lead from each position to the next: each starts at
// `Positions[k]` and ends at `Positions[Next[k]]`.
struct InstrumentChain {
  // Offsets from the module's start. The first must be 80, where the walk arrives after the
  // header, and neighbours need at least 69 bytes between them (29 + 40) so that their headers
  // don't overlap.
  std::vector<std::size_t> Positions;
  // Indexes into Positions, one for each entry.
  std::vector<std::size_t> Next;
  // The count stored in the module. It may be larger than the number of positions, as the same
  // instruments are then visited again.
  std::uint16_t Instruments;
};

constexpr std::size_t ChainHeaderSize = 20;  // the first instrument starts at 60 + 20
// The sample count sits at offset 27 and takes two bytes, so 29 is the smallest header that holds
// it; the sample header follows at once.
constexpr std::uint32_t ChainInstrumentHeader = 29;

// The pattern count is set to 0, so the walk goes from the header straight to the instrument at
// 80.
std::vector<std::uint8_t> BuildChain(const InstrumentChain& chain) {
  ByteBuilder module;
  module.Ascii("Extended Module: ").Text("chain", 20).PadTo(60).Le32(ChainHeaderSize);
  module.PutLe16At(PatternCountField, 0).PutLe16At(InstrumentCountField, chain.Instruments);
  for (std::size_t k = 0; k < chain.Positions.size(); ++k) {
    const std::size_t at = chain.Positions[k];
    const auto end = static_cast<std::int64_t>(chain.Positions[chain.Next[k]]);
    // The sample length is whatever is left after both headers, and it is negative for a jump
    // back. From 80 to 200 it is 200 - 109 - 40 = 51; from 80 to itself it is 80 - 109 - 40 = -69.
    const auto length = end - static_cast<std::int64_t>(at + ChainInstrumentHeader) - 40;
    module.PutLe32At(at, ChainInstrumentHeader)
        .PutLe16At(at + 27, 1)
        .PutLe32At(at + ChainInstrumentHeader, Pattern32(static_cast<std::int32_t>(length)));
  }
  // Only the first four bytes of a sample header are written above. The extra room keeps all 40
  // bytes of the last one inside the module.
  module.PutU8At(module.Size() + 64, 0);
  return module.Build();
}

// Every instrument walked one after the other, as the format defines the size.
std::int32_t WalkEveryInstrument(const std::vector<std::uint8_t>& bytes) {
  // Dereferences the read without a check, so this walk is only for modules whose headers all lie
  // inside the bytes.
  const auto le32 = [&](std::int64_t at) {
    return AsSigned32(*Le32At(bytes, static_cast<std::size_t>(at)));
  };
  // Patterns are not walked, so the module must have a pattern count of 0.
  std::int32_t offset = WrappingAdd32(60, le32(60));
  for (std::uint16_t i = 0; i < *Le16At(bytes, InstrumentCountField); ++i) {
    // Read before the offset moves on, since the count belongs to the instrument's own start.
    const std::uint16_t samples = *Le16At(bytes, static_cast<std::size_t>(offset) + 27);
    offset = WrappingAdd32(offset, le32(offset));
    // The sample headers stand in one unbroken run with the sample data after them. This position
    // therefore moves by 40 alone, while the offset gathers 40 plus the stored length for each
    // sample.
    std::int64_t sampleHeader = offset;
    for (std::uint16_t s = 0; s < samples; ++s, sampleHeader += 40) {
      offset = WrappingAdd32(WrappingAdd32(offset, 40), le32(sampleHeader));
    }
  }
  return offset;
}

// With the positions 80, 150, 300, 400, 520 and the last leading back to 300, two instruments come
// before a round of three. Six instruments end at 400, five end at 300, and 1000 end at 520,
// because (1000 - 2) mod 3 = 2 steps past 300. The last case stops at 300 before anything repeats,
// so a walk must not assume a round from the layout alone.
TEST(MeasureXm, InstrumentsThatComeRoundAgainEndWhereWalkingEveryOneWouldEnd) {
  const struct {
    const char* Name;
    InstrumentChain Chain;
  } cases[] = {
      {"each instrument ends where it began", {{80}, {0}, 7}},
      {"two instruments lead to each other", {{80, 200}, {1, 0}, 7}},
      {"a round of three after two on the way, ending inside the round",
       {{80, 150, 300, 400, 520}, {1, 2, 3, 4, 2}, 6}},
      {"the same, the count ending at the round's start",
       {{80, 150, 300, 400, 520}, {1, 2, 3, 4, 2}, 5}},
      {"the same, many times round", {{80, 150, 300, 400, 520}, {1, 2, 3, 4, 2}, 1000}},
      {"a round that is never completed", {{80, 150, 300}, {1, 2, 0}, 2}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    const std::vector<std::uint8_t> module = BuildChain(row.Chain);
    EXPECT_EQ(MeasureXm(ReaderOver(module)), WalkEveryInstrument(module));
  }
}

// 65,535 instruments of 65,535 samples each that lead back to where they began: walked one by
// one that is 4.3 billion reads.
TEST(MeasureXm, AWalkThatComesRoundIsCountedOutInsteadOfWalked) {
  constexpr std::size_t Start = 60 + ChainHeaderSize;
  constexpr std::uint16_t Samples = 65535;
  constexpr std::size_t FirstSampleHeader = Start + ChainInstrumentHeader;
  // One instrument spans 29 + 40 * 65535 = 2621429 bytes of headers, so a first sample length of
  // -2621429 brings the offset back to 80.
  const std::uint32_t backToStart =
      Pattern32(-static_cast<std::int32_t>(ChainInstrumentHeader + 40 * std::uint32_t{Samples}));
  ByteBuilder module;
  module.Ascii("Extended Module: ").Text("round", 20).PadTo(60).Le32(ChainHeaderSize);
  module.PutLe16At(PatternCountField, 0).PutLe16At(InstrumentCountField, 65535);
  module.PutLe32At(Start, ChainInstrumentHeader).PutLe16At(Start + 27, Samples);
  // Only the first sample gets a length. The others have to read as zero, or the instrument would
  // not end at its own start.
  module.PutLe32At(FirstSampleHeader, backToStart);
  // Stretches the module past the last of the 65,535 sample headers, so that none of them falls
  // beyond the end.
  module.PutU8At(FirstSampleHeader + 40 * std::size_t{Samples}, 0);
  EXPECT_EQ(MeasureXm(ReaderOver(module.Build())), static_cast<std::int32_t>(Start));
}

// The runs of sample headers of 65,535 instruments slide over one another, and no instrument
// start comes round again: walked header by header that is 268 million reads for 4,096
// instruments (4.3 billion for 65,535).
TEST(MeasureXm, SlidingRunsOfSampleHeadersAreSummedWithoutReadingEveryHeader) {
  // A single instrument checks the sum without any overlap; 4096 make the runs overlap.
  for (const std::uint16_t instruments : {std::uint16_t{1}, std::uint16_t{4096}}) {
    SCOPED_TRACE(instruments);
    const std::vector<std::uint8_t> module = SlidingXmInstruments(instruments, 65535);
    std::size_t reads = 0;
    // The budget of one million reads lies far below the 268 million of a header-by-header walk,
    // yet leaves room for the 65,535 headers of one instrument.
    EXPECT_EQ(MeasureXm(BudgetedReaderOver(module, 1'000'000, reads)), SlidingXmSize(instruments));
  }
}

// An instrument in every lane of sample headers, with runs of every length around the blocks
// the sums are kept in, over lengths of every size: the sum is the one of walking every header.
TEST(MeasureXm, RunsOfSampleHeadersSumAsWalkingEveryHeaderWould) {
  // The fixed seed gives the same lengths on every run, so a failing case can be repeated.
  std::mt19937 random(12);
  constexpr std::size_t Instrument = 80;
  constexpr std::size_t SamplesAt = 200;
  ByteBuilder base;
  base.Ascii("Extended Module: ").Text("lanes", 20).PadTo(60).Le32(ChainHeaderSize);
  base.PutLe16At(PatternCountField, 0).PutLe16At(InstrumentCountField, 1);
  // The furthest run starts at 200 + 35 + 40 * 250 = 10235 and takes 40 * 1500 bytes, ending at
  // 70235. The filled area reaches 90200, so each run reads random lengths throughout.
  for (std::size_t at = SamplesAt; at < SamplesAt + 90000; at += 4) {
    base.PadTo(at).Le32(static_cast<std::uint32_t>(random()));
  }
  // Gives the lanes 0, 7, 14, 21, 28 and 35. The odd ones read lengths that straddle two of the
  // random words.
  for (std::size_t lane = 0; lane < 40; lane += 7) {
    for (const std::uint16_t samples : {1, 2, 255, 256, 257, 511, 512, 513, 700, 1500}) {
      // Skipping headers moves the start of a run within its lane: 255 samples after 250 skipped
      // headers cover headers 250 to 504 of the lane.
      for (const std::size_t skipped : {std::size_t{0}, std::size_t{3}, std::size_t{250}}) {
        SCOPED_TRACE(std::to_string(lane) + " " + std::to_string(samples) + " " +
                     std::to_string(skipped));
        const std::size_t first = SamplesAt + lane + 40 * skipped;
        ByteBuilder module(base);
        // The instrument's header size alone decides where its samples begin. Lane 7 with 3
        // skipped headers gives 200 + 7 + 120 = 327, hence a size of 247. The count at 107 stays
        // clear of the random area from 200 on.
        module.PutLe32At(Instrument, static_cast<std::uint32_t>(first - Instrument));
        module.PutLe16At(Instrument + 27, samples);
        const std::vector<std::uint8_t> bytes = module.Build();
        EXPECT_EQ(MeasureXm(ReaderOver(bytes)), WalkEveryInstrument(bytes));
      }
    }
  }
}

// The expected sums are spelled out term by term. In the wrapping case two lengths of 7FFFFFFFh
// add up to 2^32 - 2, which counts as -2, and in the last case 60 + 7FFFFFFFh comes out as
// INT32_MIN + 59. Negative results are returned as they are; it is RecogniseXm that drops them.
TEST(MeasureXm, SumsHeaderPatternsInstrumentsAndSamples) {
  const MeasureCase cases[] = {
      {"H 276, a pattern of 9 + 100, an instrument of 263 with 1,000 sample bytes",
       XmFixture{}.Build(), 336 + 109 + 263 + 40 + 1000},
      {"no pattern and no instrument: 60 + H", Bare.Build(), 60 + 276},
      {"an instrument without samples adds its header alone",
       XmFixture{.Instruments = {{.Samples = {}}}}.Build(), 336 + 109 + 263},
      {"every pattern, instrument and sample counts",
       XmFixture{.Patterns = {{}, {.HeaderLength = 12, .Rows = 64, .PackedSize = 256}},
                 .Instruments = {{.Samples = {{.Length = 1000}, {.Length = 500}}},
                                 {.HeaderSize = 29, .Samples = {}}}}
           .Build(),
       336 + 109 + (12 + 256) + 263 + (40 + 1000) + (40 + 500) + 29},
      {"sample lengths wrap around modulo 2^32",
       XmFixture{.Instruments = {{.Samples = {{.Length = 0, .StoredLength = 0x7FFFFFFF},
                                              {.Length = 0, .StoredLength = 0x7FFFFFFF}}}}}
           .Build(),
       336 + 109 + 263 + 40 + 40 - 2},
      {"a header size of 0",
       XmFixture{.StoredHeaderSize = 0, .Patterns = {}, .Instruments = {}}.Build(), 60},
      {"a header size of -60 gives size 0",
       XmFixture{.StoredHeaderSize = Pattern32(-60), .Patterns = {}, .Instruments = {}}.Build(), 0},
      {"a header size of -61 gives size -1",
       XmFixture{.StoredHeaderSize = Pattern32(-61), .Patterns = {}, .Instruments = {}}.Build(),
       -1},
      {"the largest header size wraps 60 + H below zero",
       XmFixture{.StoredHeaderSize = 0x7FFFFFFF, .Patterns = {}, .Instruments = {}}.Build(),
       INT32_MIN + 59},
  };
  for (const MeasureCase& row : cases) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(MeasureXm(ReaderOver(row.Module)), row.Expected);
  }
}

// Each case breaks a different read. A header size of -100 puts the first pattern at 60 - 100 =
// -40, and the raised sample count asks for a header at 336 + 109 + 263 = 708, where that module
// ends.
TEST(MeasureXm, DropsTheHitWhenAReadFallsShort) {
  const MeasureCase cases[] = {
      {"the counts cut off by the end", Cut(XmFixture{}.Build(), 73), std::nullopt},
      {"a pattern beyond the end", WithLe16At(Bare.Build(), PatternCountField, 1), std::nullopt},
      {"an instrument beyond the end", WithLe16At(Bare.Build(), InstrumentCountField, 1),
       std::nullopt},
      {"a sample header beyond the end",
       WithLe16At(XmFixture{.Instruments = {{.Samples = {}}}}.Build(), FirstSampleCountField, 1),
       std::nullopt},
      {"a negative header size puts the first pattern before the file",
       XmFixture{.StoredHeaderSize = Pattern32(-100)}.Build(), std::nullopt},
      {"a huge header size puts the first pattern past the end",
       XmFixture{.StoredHeaderSize = 0x40000000}.Build(), std::nullopt},
  };
  for (const MeasureCase& row : cases) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(MeasureXm(ReaderOver(row.Module)), row.Expected);
  }
}

const std::string KindLine = "\nНайден XM\n";
// The title field is 20 bytes wide and shown in full, so the four letters are followed by 16
// blanks.
const std::string TitleLine = "Название: demo" + std::string(16, ' ') + "\n";

TEST(RecogniseXm, AnnouncesMeasuresAndOffersTheModule) {
  FakeRun fake;
  fake.Open(ByteBuilder().Fill(10, 'x').Append(XmFixture{}.Build()).Build(), 10);
  fake.Con.Answers = {"n"};
  RunRecogniser(fake.Run, fake.Scan, RecogniseXm);
  EXPECT_EQ(fake.Con.Output, KindLine + TitleLine +
                                 "Размер: 1748 (000006D4h)\n"
                                 "Смещение от начала файла: 10 (0000000Ah)\n"
                                 "Изволите записать (Y/N/A/S)? n\n");
  // The scan goes on from the module's start by XmStep, not by the measured size.
  EXPECT_EQ(fake.Scan.ScanCursor, 10 + XmStep);
}

// With "save all" in force, a find that got as far as its size would be written at once.
TEST(RecogniseXm, KeepsTheLinesPrintedBeforeAShortReadOrANegativeSize) {
  struct DropCase {
    const char* Name;
    std::vector<std::uint8_t> Module;
    // What must still stand on the console: the kind alone if the title can't be read, kind and
    // title if the measuring fails or gives a negative size.
    std::string Output;
  };
  const DropCase cases[] = {
      {"fewer than 37 bytes: the title read falls short",
       ByteBuilder().Ascii("Extended Module: ").Ascii("short title").Build(), KindLine},
      {"the walk runs past the end", WithLe16At(Bare.Build(), PatternCountField, 1),
       KindLine + TitleLine},
      {"a negative size",
       XmFixture{.StoredHeaderSize = Pattern32(-61), .Patterns = {}, .Instruments = {}}.Build(),
       KindLine + TitleLine},
  };
  for (const DropCase& row : cases) {
    SCOPED_TRACE(row.Name);
    FakeRun fake;
    fake.Open(ByteBuilder().Fill(3, 'x').Append(row.Module).Build(), 3);
    fake.Run.SaveAllFlag = true;
    RunRecogniser(fake.Run, fake.Scan, RecogniseXm);
    EXPECT_EQ(fake.Con.Output, row.Output);
    EXPECT_EQ(fake.Scan.ScanCursor, 3 + XmStep);
    EXPECT_FALSE(fake.Files.Contents("mus_0.xm"));
  }
}

// 60 - 60 = 0 is the smallest size that is still offered; the size of -1 in the test above is
// dropped.
TEST(RecogniseXm, OffersASizeOfZeroAndSavesAnEmptyFile) {
  FakeRun fake;
  fake.Open(
      XmFixture{.StoredHeaderSize = Pattern32(-60), .Patterns = {}, .Instruments = {}}.Build());
  fake.Con.Answers = {"y"};
  RunRecogniser(fake.Run, fake.Scan, RecogniseXm);
  EXPECT_EQ(fake.Con.Output, KindLine + TitleLine +
                                 "Размер: 0 (00000000h)\n"
                                 "Смещение от начала файла: 0 (00000000h)\n"
                                 "Изволите записать (Y/N/A/S)? y\n"
                                 "Пишем в файл: mus_0.xm\n");
  // The file must exist and be empty, which differs from the dropped finds, where there is no file
  // at all.
  EXPECT_EQ(fake.Files.Contents("mus_0.xm"), std::vector<std::uint8_t>{});
}

// Measuring reads headers only. The last one ends at 748, inside the 1000 bytes kept, so the
// missing sample data doesn't stop the find and the full 1748 bytes are announced.
TEST(RecogniseXm, OffersAModuleThatRunsPastTheEndOfTheFile) {
  FakeRun fake;
  fake.Open(Cut(XmFixture{}.Build(), 1000));
  fake.Con.Answers = {"n"};
  RunRecogniser(fake.Run, fake.Scan, RecogniseXm);
  EXPECT_EQ(fake.Con.Output, KindLine + TitleLine +
                                 "Размер: 1748 (000006D4h)\n"
                                 "Смещение от начала файла: 0 (00000000h)\n"
                                 "Изволите записать (Y/N/A/S)? n\n");
}

// Positions before the module but inside the scanned file are read like any other.
TEST(RecogniseXm, ReadsAPatternHeaderBeforeTheModuleStart) {
  FakeRun fake;
  // The module starts at 100 and its header size leads to -40, which is position 60 of the file.
  // The pattern header there has length 100 and, seven bytes in, a packed size of 0.
  const auto before = ByteBuilder().Fill(100, 'x').PutLe32At(60, 100).PutLe16At(67, 0).Build();
  const XmFixture module{.StoredHeaderSize = Pattern32(-100), .Instruments = {}};
  fake.Open(ByteBuilder().Append(before).Append(module.Build()).Build(), 100);
  fake.Con.Answers = {"n"};
  RunRecogniser(fake.Run, fake.Scan, RecogniseXm);
  EXPECT_EQ(fake.Con.Output, KindLine + TitleLine +
                                 "Размер: 60 (0000003Ch)\n"  // -40 + 100 + 0
                                 "Смещение от начала файла: 100 (00000064h)\n"
                                 "Изволите записать (Y/N/A/S)? n\n");
}

}  // namespace
}  // namespace zephran::testing
