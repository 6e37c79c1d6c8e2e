// The contract every kind keeps at a hit, one row per recogniser and find: a find is saved byte
// for byte wherever it lies, the answer "S" steps on from the cursor + 1, a find that ends at
// the end of the file is offered and one that runs a byte beyond it is dropped, a signature too
// near the start of the file for its header is dropped, and a read that falls short drops the
// hit with its step and reads no further.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/kind_table.h"
#include "formats/mp3.h"
#include "report/console_report.h"
#include "support/au_fixture.h"
#include "support/byte_builder.h"
#include "support/fakes.h"
#include "support/flac_fixture.h"
#include "support/iff_fixture.h"
#include "support/it_fixture.h"
#include "support/midi_fixture.h"
#include "support/mod_fixture.h"
#include "support/mp3_fixture.h"
#include "support/mtm_fixture.h"
#include "support/ogg_fixture.h"
#include "support/recognise.h"
#include "support/s3m_fixture.h"
#include "support/stm_fixture.h"
#include "support/voc_fixture.h"
#include "support/wav_fixture.h"
#include "support/wavpack_fixture.h"
#include "support/xm_fixture.h"

namespace zephran::testing {
namespace {

constexpr std::size_t Junk = 1200;  // filler before the find: room for any header before a tag
const std::string Question = "Изволите записать (Y/N/A/S)? ";

// What becomes of a find whose file ends one byte before the find does.
enum class CutOff {
  Dropped,
  OfferedAllTheSame,  // XM offers a find that runs past the end
  OfferedShorter,     // streams of checked pages or frames end after the last whole one
};

struct KindCase {
  std::string Name;
  KindRecogniser Recognise;
  std::vector<std::uint8_t> Find;  // a valid find of the kind, as its fixture builds it
  std::int64_t SignatureAt = 0;    // where in the find the signature the scan hits lies
  std::int64_t Step = 0;
  std::optional<std::int64_t> ShortReadStep{};  // STM steps one byte past a tag it cannot read
  std::string OutputBeforeShortRead{};          // XM announces its find before any read
  CutOff WhenCutOff = CutOff::Dropped;
  // What follows the find in its file: bytes the find must not take in.
  std::vector<std::uint8_t> After = ByteBuilder().Ascii("tail").Build();
  std::string_view Extension = "";  // of the saved copy, when the find names its own
};

std::vector<std::uint8_t> TaggedMp3() {
  return ByteBuilder()
      .Append(Id3v2Fixture{}.Build())
      .Append(Frames(MpegFrame{}, static_cast<int>(MinTaggedMp3Frames)))
      .Build();
}

std::vector<KindCase> Kinds() {
  return {
      {.Name = "STM",
       .Recognise = RecogniseStm,
       .Find = StmFixture{}.Build(),
       .SignatureAt = 20,
       .Step = 4,
       .ShortReadStep = 1},
      {.Name = "STM titled, two samples",
       .Recognise = RecogniseStm,
       .Find = StmFixture{.Title = "tune", .Samples = {{.Length = 300}, {.Length = 20}}}.Build(),
       .SignatureAt = 20,
       .Step = 4,
       .ShortReadStep = 1},
      {.Name = "S3M",
       .Recognise = RecogniseS3m,
       .Find = S3mFixture{}.Build(),
       .SignatureAt = 44,
       .Step = 4},
      {.Name = "MOD M.K.",
       .Recognise = RecogniseModMk,
       .Find = ModFixture{}.Build(),
       .SignatureAt = 1080,
       .Step = 4},
      {.Name = "MOD 8CHN",
       .Recognise = RecogniseModChn,
       .Find = ModFixture{.Tag = "8CHN"}.Build(),
       .SignatureAt = 1081,
       .Step = 4},
      {.Name = "MOD 12CH",
       .Recognise = RecogniseMod1xCh,
       .Find = ModFixture{.Tag = "12CH"}.Build(),
       .SignatureAt = 1080,
       .Step = 4},
      {.Name = "MOD 16CH",
       .Recognise = RecogniseMod1xCh,
       .Find = ModFixture{.Tag = "16CH"}.Build(),
       .SignatureAt = 1080,
       .Step = 4},
      {.Name = "MOD 4TZ",
       .Recognise = RecogniseModTz,
       .Find = ModFixture{.Tag = "4TZ "}.Build(),
       .SignatureAt = 1081,
       .Step = 4},
      {.Name = "MOD FLT8",
       .Recognise = RecogniseModVariant,
       .Find = ModFixture{.Tag = "FLT8"}.Build(),
       .SignatureAt = 1080,
       .Step = 4},
      {.Name = "MOD TDZ1",
       .Recognise = RecogniseModVariant,
       .Find = ModFixture{.Tag = "TDZ1"}.Build(),
       .SignatureAt = 1080,
       .Step = 4},
      {.Name = "MTM", .Recognise = RecogniseMtm, .Find = MtmFixture{}.Build(), .Step = 3},
      {.Name = "MTM with a comment and three samples",
       .Recognise = RecogniseMtm,
       .Find = MtmFixture{.Comment = "a comment", .SampleLengths = {100, 7, 300}}.Build(),
       .Step = 3},
      {.Name = "WAV", .Recognise = RecogniseWav, .Find = BuildWave(40), .Step = 4},
      {.Name = "MIDI", .Recognise = RecogniseMidi, .Find = MidiFixture{}.Build(), .Step = 4},
      {.Name = "MIDI, a foreign chunk after its track",
       .Recognise = RecogniseMidi,
       .Find = MidiFixture{.Chunks = {{.DataBytes = 100}}}.Build(),
       .Step = 4,
       .After = ByteBuilder().Ascii("XFIH").Fill(20).Build()},
      {.Name = "VOC", .Recognise = RecogniseVoc, .Find = VocFixture{}.Build(), .Step = 16},
      {.Name = "XM",
       .Recognise = RecogniseXm,
       .Find = XmFixture{}.Build(),
       .Step = 17,
       .OutputBeforeShortRead = "\nНайден XM\n",
       .WhenCutOff = CutOff::OfferedAllTheSame},
      {.Name = "IT", .Recognise = RecogniseIt, .Find = ItFixture{}.Build(), .Step = 4},
      {.Name = "AIFF", .Recognise = RecogniseIff, .Find = IffFixture{}.Build(), .Step = 4},
      {.Name = "AIFF-C",
       .Recognise = RecogniseIff,
       .Find = AifcFixture().Build(),
       .Step = 4,
       .Extension = ".aifc"},
      {.Name = "8SVX",
       .Recognise = RecogniseIff,
       .Find = Svx8Fixture().Build(),
       .Step = 4,
       .Extension = ".8svx"},
      {.Name = "AU", .Recognise = RecogniseAu, .Find = AuFixture{}.Build(), .Step = 4},
      {.Name = "Ogg",
       .Recognise = RecogniseOgg,
       .Find = Serialise(PagesOf(OggStreamFixture{})).Bytes,
       .Step = 4,
       .WhenCutOff = CutOff::OfferedShorter},
      {.Name = "FLAC",
       .Recognise = RecogniseFlac,
       .Find = FlacFixture{}.Bytes(),
       .Step = 4,
       .WhenCutOff = CutOff::OfferedShorter},
      {.Name = "MP3 with ID3v2", .Recognise = RecogniseTaggedMp3, .Find = TaggedMp3(), .Step = 3},
      {.Name = "MP3 without a tag",
       .Recognise = RecogniseUntaggedMp3,
       .Find = Frames(MpegFrame{}, static_cast<int>(MinUntaggedMp3Frames)),
       .Step = 2},
      {.Name = "WavPack",
       .Recognise = RecogniseWavPack,
       .Find = WavPackFixture{}.Build(),
       .Step = 4,
       .WhenCutOff = CutOff::OfferedShorter},
      {.Name = "WavPack, two blocks a group, total unknown",
       .Recognise = RecogniseWavPack,
       .Find = WavPackFixture{.BlocksPerGroup = 2, .TotalUnknown = true}.Build(),
       .Step = 4,
       .WhenCutOff = CutOff::OfferedShorter},
  };
}

const KindCase& KindNamed(const std::vector<KindCase>& kinds, const std::string& name) {
  const auto kind = std::ranges::find(kinds, name, &KindCase::Name);
  if (kind == kinds.end()) throw std::logic_error("no kind " + name);
  return *kind;
}

std::int64_t ShortReadStepOf(const KindCase& kind) {
  return kind.ShortReadStep.value_or(kind.Step);
}

// The find with `before` bytes of filler before it and the row's bytes after it.
std::vector<std::uint8_t> Embedded(const KindCase& kind, std::size_t before = Junk) {
  return ByteBuilder().Fill(before, 'J').Append(kind.Find).Append(kind.After).Build();
}

// The file cut `size` bytes after the start of the find.
std::vector<std::uint8_t> CutAfterStart(const KindCase& kind, std::size_t size) {
  std::vector<std::uint8_t> file = Embedded(kind);
  file.resize(Junk + size);
  return file;
}

std::string OffsetLine(std::int64_t start) {
  return "Смещение от начала файла: " + std::to_string(start) + " (" + FormatHex32(start) + "h)\n";
}

// A saved TWILIGHT ZONE module has the standard tag: its save patches the copy.
std::vector<std::uint8_t> AsSaved(const KindCase& kind) {
  std::vector<std::uint8_t> saved = kind.Find;
  if (kind.Recognise == RecogniseModTz) std::copy_n("CHN", 3, saved.begin() + 1081);
  return saved;
}

// The scanned file behind FakeRun::Open.
MemoryFileData& SourceData(FakeRun& fake) { return *fake.Files.Entries.front().second; }

// The contract holds only for kinds that have a row here: every recogniser of the kind table
// must have one.
TEST(RecogniserContract, EveryRecogniserOfTheKindTableHasARow) {
  const std::vector<KindCase> kinds = Kinds();
  for (std::size_t slot = 0; slot < KindTable.size(); ++slot) {
    const KindRow& row = KindTable[slot];
    EXPECT_TRUE(std::ranges::any_of(
        kinds, [&](const KindCase& kind) { return kind.Recognise == row.Recognise; }))
        << "add a row for the recogniser of slot " << slot + 1 << " (" << row.Name
        << ") to Kinds() in tests/formats/contract_test.cpp";
  }
}

TEST(RecogniserContract, SavesTheFindByteForByteAndStepsOn) {
  for (const KindCase& kind : Kinds()) {
    for (const std::size_t before : {Junk, std::size_t{0}}) {
      SCOPED_TRACE(kind.Name + (before == 0 ? ", at the start of the file" : ", after filler"));
      FakeRun fake;
      const std::int64_t hit = static_cast<std::int64_t>(before) + kind.SignatureAt;
      fake.Open(Embedded(kind, before), hit);
      fake.Con.Answers = {"y"};
      RunRecogniser(fake.Run, fake.Scan, kind.Recognise);
      EXPECT_NE(fake.Con.Output.find(OffsetLine(static_cast<std::int64_t>(before))),
                std::string::npos)
          << fake.Con.Output;
      const std::string_view extension =
          kind.Extension.empty() ? RowOf(kind.Recognise).Extension : kind.Extension;
      EXPECT_EQ(fake.Files.Contents("mus_0" + std::string(extension)), AsSaved(kind));
      EXPECT_EQ(fake.Run.OutputCounter, 1);
      EXPECT_EQ(fake.Scan.ScanCursor, hit + kind.Step);
    }
  }
}

TEST(RecogniserContract, AnswerSStepsOnFromTheCursorPlusOne) {
  for (const KindCase& kind : Kinds()) {
    SCOPED_TRACE(kind.Name);
    FakeRun fake;
    const std::int64_t hit = Junk + kind.SignatureAt;
    fake.Open(Embedded(kind), hit);
    fake.Con.Answers = {"s"};
    RunRecogniser(fake.Run, fake.Scan, kind.Recognise);
    EXPECT_TRUE(fake.Con.Output.ends_with(Question + "s\n")) << fake.Con.Output;
    EXPECT_EQ(fake.Scan.ScanCursor, hit + 1 + kind.Step);
    EXPECT_TRUE(fake.Run.SkipAllFlag);
    EXPECT_EQ(fake.Run.OutputCounter, 0);
  }
}

TEST(RecogniserContract, FindEndingAtTheEndOfTheFileIsOffered) {
  for (const KindCase& kind : Kinds()) {
    SCOPED_TRACE(kind.Name);
    FakeRun fake;
    const std::int64_t hit = Junk + kind.SignatureAt;
    fake.Open(CutAfterStart(kind, kind.Find.size()), hit);
    fake.Con.Answers = {"n"};
    RunRecogniser(fake.Run, fake.Scan, kind.Recognise);
    EXPECT_TRUE(fake.Con.Output.ends_with(OffsetLine(Junk) + Question + "n\n")) << fake.Con.Output;
    EXPECT_EQ(fake.Scan.ScanCursor, hit + kind.Step);
  }
}

TEST(RecogniserContract, FindOneByteBeyondTheEndIsDropped) {
  for (const KindCase& kind : Kinds()) {
    SCOPED_TRACE(kind.Name);
    FakeRun fake;
    const std::int64_t hit = Junk + kind.SignatureAt;
    fake.Open(CutAfterStart(kind, kind.Find.size() - 1), hit);
    fake.Con.Answers = {"n"};
    RunRecogniser(fake.Run, fake.Scan, kind.Recognise);
    const std::string wholeSize = "Размер: " + std::to_string(kind.Find.size()) + " (";
    switch (kind.WhenCutOff) {
      case CutOff::Dropped:
        EXPECT_EQ(fake.Con.Output, "");
        break;
      case CutOff::OfferedAllTheSame:
        EXPECT_TRUE(fake.Con.Output.ends_with(Question + "n\n")) << fake.Con.Output;
        EXPECT_NE(fake.Con.Output.find(wholeSize), std::string::npos);
        break;
      case CutOff::OfferedShorter:
        EXPECT_TRUE(fake.Con.Output.ends_with(Question + "n\n")) << fake.Con.Output;
        EXPECT_NE(fake.Con.Output.find("Размер: "), std::string::npos);
        EXPECT_EQ(fake.Con.Output.find(wholeSize), std::string::npos);
        break;
    }
    EXPECT_EQ(fake.Scan.ScanCursor, hit + kind.Step);
  }
}

// The find without its first byte: its signature lies one byte too near the start of the file.
TEST(RecogniserContract, SignatureTooNearTheStartForItsHeaderIsDropped) {
  for (const KindCase& kind : Kinds()) {
    if (kind.SignatureAt == 0) continue;
    SCOPED_TRACE(kind.Name);
    FakeRun fake;
    const std::int64_t hit = kind.SignatureAt - 1;
    fake.Open(std::vector<std::uint8_t>(kind.Find.begin() + 1, kind.Find.end()), hit);
    fake.Con.Answers = {"y"};
    RunRecogniser(fake.Run, fake.Scan, kind.Recognise);
    EXPECT_EQ(fake.Con.Output, "");
    EXPECT_EQ(fake.Scan.ScanCursor, hit + kind.Step);
  }
}

// Three bytes after the signature are fewer than any kind's first read past it needs.
TEST(RecogniserContract, FileEndingJustAfterTheSignatureDropsTheHitWithItsStep) {
  for (const KindCase& kind : Kinds()) {
    SCOPED_TRACE(kind.Name);
    FakeRun fake;
    const std::int64_t hit = Junk + kind.SignatureAt;
    const std::size_t signatureEnd =
        static_cast<std::size_t>(kind.SignatureAt) + RowOf(kind.Recognise).Signature.size();
    fake.Open(CutAfterStart(kind, signatureEnd + 3), hit);
    fake.Con.Answers = {"y"};
    RunRecogniser(fake.Run, fake.Scan, kind.Recognise);
    EXPECT_EQ(fake.Con.Output, kind.OutputBeforeShortRead);
    EXPECT_EQ(fake.Scan.ScanCursor, hit + ShortReadStepOf(kind));
    EXPECT_EQ(fake.Con.Answers.size(), 1u) << "no question was asked";
  }
}

struct ShortReadCase {
  std::string Kind;
  std::string What;
  int FailingRead;  // reads are counted from 1
};

// The first read of every kind, and later reads of the kinds that read most.
std::vector<ShortReadCase> ShortReads(const std::vector<KindCase>& kinds) {
  std::vector<ShortReadCase> cases;
  for (const KindCase& kind : kinds) cases.push_back({kind.Name, "the first read", 1});
  const ShortReadCase later[] = {
      {"MOD M.K.", "order table", 2},
      {"MOD M.K.", "first sample length", 3},
      {"MOD M.K.", "last sample length", 33},
      {"MOD 8CHN", "title after the channel digit", 2},
      {"MOD 4TZ", "last sample length after the channel digit", 34},
  };
  cases.insert(cases.end(), std::begin(later), std::end(later));
  return cases;
}

TEST(RecogniserContract, ShortReadDropsTheHitWithItsStepAndReadsNoFurther) {
  const std::vector<KindCase> kinds = Kinds();
  for (const ShortReadCase& row : ShortReads(kinds)) {
    SCOPED_TRACE(row.Kind + ": " + row.What);
    const KindCase& kind = KindNamed(kinds, row.Kind);
    FakeRun fake;
    const std::int64_t hit = Junk + kind.SignatureAt;
    fake.Open(Embedded(kind), hit);
    MemoryFileData& source = SourceData(fake);
    const int failing = row.FailingRead;
    source.BeforeRead = [failing](MemoryFileData& data) {
      if (data.ReadCount == failing) data.FailReadsFrom = 0;
    };
    fake.Con.Answers = {"y"};
    RunRecogniser(fake.Run, fake.Scan, kind.Recognise);
    EXPECT_EQ(fake.Con.Output, kind.OutputBeforeShortRead);
    EXPECT_EQ(fake.Scan.ScanCursor, hit + ShortReadStepOf(kind));
    EXPECT_EQ(fake.Con.Answers.size(), 1u) << "no question was asked";
    EXPECT_EQ(source.ReadCount, row.FailingRead);
  }
}

}  // namespace
}  // namespace zephran::testing
