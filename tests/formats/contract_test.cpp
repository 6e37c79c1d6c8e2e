// The contract every kind keeps at a hit, one row per recogniser: a find is saved byte for
// byte, the answer "S" steps on from the cursor + 1, a find one byte beyond the end of the file
// is dropped, and a read that falls short drops the hit with its step.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "formats/kind_table.h"
#include "support/byte_builder.h"
#include "support/fakes.h"
#include "support/midi_fixture.h"
#include "support/mod_fixture.h"
#include "support/mtm_fixture.h"
#include "support/recognise.h"
#include "support/s3m_fixture.h"
#include "support/stm_fixture.h"
#include "support/voc_fixture.h"
#include "support/wav_fixture.h"
#include "support/xm_fixture.h"

namespace zephran::testing {
namespace {

constexpr std::size_t Junk = 1200;  // filler before the find: room for any header before a tag

struct KindCase {
  const char* Name;
  KindRecogniser Recognise;
  std::vector<std::uint8_t> Find;  // a valid find of the kind, as its fixture builds it
  std::int64_t SignatureAt;        // where in the find the signature the scan hits lies
  std::int64_t Step;
  std::int64_t ShortReadStep;         // STM steps one byte past a tag it cannot read around
  std::string OutputBeforeShortRead;  // XM announces its find before any read
  bool ChecksFit = true;              // XM offers a find that runs past the end all the same
};

std::vector<KindCase> Kinds() {
  return {
      {"STM", RecogniseStm, StmFixture{}.Build(), 20, 4, 1, ""},
      {"S3M", RecogniseS3m, S3mFixture{}.Build(), 44, 4, 4, ""},
      {"MOD M.K.", RecogniseModMk, ModFixture{}.Build(), 1080, 4, 4, ""},
      {"MOD 8CHN", RecogniseModChn, ModFixture{.Tag = "8CHN"}.Build(), 1081, 4, 4, ""},
      {"MOD 12CH", RecogniseMod1xCh, ModFixture{.Tag = "12CH"}.Build(), 1080, 4, 4, ""},
      {"MOD 4TZ", RecogniseModTz, ModFixture{.Tag = "4TZ "}.Build(), 1081, 4, 4, ""},
      {"MTM", RecogniseMtm, MtmFixture{}.Build(), 0, 3, 3, ""},
      {"WAV", RecogniseWav, BuildWave(40), 0, 4, 4, ""},
      {"MIDI", RecogniseMidi, MidiFixture{}.Build(), 0, 4, 4, ""},
      {"VOC", RecogniseVoc, VocFixture{}.Build(), 0, 16, 16, ""},
      {"XM", RecogniseXm, XmFixture{}.Build(), 0, 17, 17, "\nНайден XM\n", false},
  };
}

// The find between filler before it and a tail after it.
std::vector<std::uint8_t> Embedded(const std::vector<std::uint8_t>& find) {
  return ByteBuilder().Fill(Junk, 'J').Append(find).Ascii("tail").Build();
}

// A saved TWILIGHT ZONE module has the standard tag: its save patches the copy.
std::vector<std::uint8_t> AsSaved(const KindCase& kind) {
  std::vector<std::uint8_t> saved = kind.Find;
  if (kind.Recognise == RecogniseModTz) std::copy_n("CHN", 3, saved.begin() + 1081);
  return saved;
}

TEST(RecogniserContract, SavesTheFindByteForByteAndStepsOn) {
  for (const KindCase& kind : Kinds()) {
    SCOPED_TRACE(kind.Name);
    FakeRun fake;
    const std::int64_t hit = Junk + kind.SignatureAt;
    fake.Open(Embedded(kind.Find), hit);
    fake.Con.Answers = {"y"};
    RunRecogniser(fake.Run, kind.Recognise);
    EXPECT_EQ(fake.Files.Contents("mus_0" + std::string(RowOf(kind.Recognise).Extension)),
              AsSaved(kind));
    EXPECT_EQ(fake.Run.OutputCounter, 1);
    EXPECT_EQ(fake.Run.ScanCursor, hit + kind.Step);
  }
}

TEST(RecogniserContract, AnswerSStepsOnFromTheCursorPlusOne) {
  for (const KindCase& kind : Kinds()) {
    SCOPED_TRACE(kind.Name);
    FakeRun fake;
    const std::int64_t hit = Junk + kind.SignatureAt;
    fake.Open(Embedded(kind.Find), hit);
    fake.Con.Answers = {"s"};
    RunRecogniser(fake.Run, kind.Recognise);
    EXPECT_TRUE(fake.Con.Output.ends_with("Изволите записать (Y/N/A/S)? s\n"));
    EXPECT_EQ(fake.Run.ScanCursor, hit + 1 + kind.Step);
    EXPECT_TRUE(fake.Run.SkipAllFlag);
    EXPECT_EQ(fake.Run.OutputCounter, 0);
  }
}

TEST(RecogniserContract, FindOneByteBeyondTheEndIsDropped) {
  for (const KindCase& kind : Kinds()) {
    SCOPED_TRACE(kind.Name);
    FakeRun fake;
    const std::int64_t hit = Junk + kind.SignatureAt;
    std::vector<std::uint8_t> file = Embedded(kind.Find);
    file.resize(Junk + kind.Find.size() - 1);  // the file ends one byte before the find does
    fake.Open(file, hit);
    fake.Con.Answers = {"n"};
    RunRecogniser(fake.Run, kind.Recognise);
    if (kind.ChecksFit) {
      EXPECT_EQ(fake.Con.Output, "");
    } else {
      EXPECT_TRUE(fake.Con.Output.ends_with("Изволите записать (Y/N/A/S)? n\n"));
    }
    EXPECT_EQ(fake.Run.ScanCursor, hit + kind.Step);
  }
}

TEST(RecogniserContract, ShortReadDropsTheHitWithItsStep) {
  for (const KindCase& kind : Kinds()) {
    SCOPED_TRACE(kind.Name);
    FakeRun fake;
    const std::int64_t hit = Junk + kind.SignatureAt;
    fake.Open(Embedded(kind.Find), hit);
    for (auto& [path, data] : fake.Files.Entries) data->FailReadsFrom = 0;
    fake.Con.Answers = {"y"};
    RunRecogniser(fake.Run, kind.Recognise);
    EXPECT_EQ(fake.Con.Output, kind.OutputBeforeShortRead);
    EXPECT_EQ(fake.Run.ScanCursor, hit + kind.ShortReadStep);
    EXPECT_EQ(fake.Con.Answers.size(), 1u) << "no question was asked";
  }
}

}  // namespace
}  // namespace zephran::testing
