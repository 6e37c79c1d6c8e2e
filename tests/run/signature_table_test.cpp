#include "run/signature_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zephran::testing {
namespace {

// The numbers (from 1) of the slots that carry a signature.
std::vector<int> FilledSlots(const SignatureTable& table) {
  std::vector<int> slots;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (!table[i].Signature.empty()) slots.push_back(static_cast<int>(i) + 1);
  }
  return slots;
}

const std::vector<int> AllSlots = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
const std::vector<int> ModSlots = {3, 4, 5, 6, 8, 9, 10, 11, 12, 13};
const std::vector<int> EverySlot = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                    16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29};
const std::vector<int> Mp3Slots = {23, 24, 25, 26, 27, 28, 29};

TEST(DefaultSignatures, HoldEachSlotsTextWithItsExactBytes) {
  struct Row {
    int Slot;
    std::string_view Text;
  };
  const Row rows[] = {
      {1, "!Scream!"},
      {2, "SCRM"},
      {3, "M.K."},
      {4, "CHN"},
      {5, "10CH"},
      {6, "TZ "},
      {7, "MTM"},
      {8, "11CH"},
      {9, "12CH"},
      {10, "13CH"},
      {11, "14CH"},
      {12, "15CH"},
      {13, "16CH"},
      {14, "RIFF"},
      {15, "MThd"},
      {16, "Creative Voice File"},
      {17, "Extended Module: "},
      {18, "IMPM"},
      {19, "FORM"},
      {20, ".snd"},
      {21, "OggS"},
      {22, "fLaC"},
      {23, "ID3"},
      {24, std::string_view("\xFF\xFB", 2)},
      {25, std::string_view("\xFF\xFA", 2)},
      {26, std::string_view("\xFF\xF3", 2)},
      {27, std::string_view("\xFF\xF2", 2)},
      {28, std::string_view("\xFF\xE3", 2)},
      {29, std::string_view("\xFF\xE2", 2)},
  };
  ASSERT_EQ(DefaultSignatures.size(), std::size(rows));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Slot);
    EXPECT_EQ(DefaultSignatures[row.Slot - 1], row.Text);
  }
}

TEST(KindTable, BindsTheFixedRecogniserOfEverySlot) {
  EXPECT_EQ(KindTable[13].Recognise, &RecogniseWav);
  EXPECT_EQ(KindTable[0].Recognise, &RecogniseStm);
  EXPECT_EQ(KindTable[16].Recognise, &RecogniseXm);
  for (int slot : {8, 9, 10, 11, 12, 13}) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(KindTable[static_cast<std::size_t>(slot - 1)].Recognise, KindTable[4].Recognise)
        << "the 1xCH slots share one";
  }
}

TEST(KindTable, BindsTheKindsBeyondTheEightToTheirSlots) {
  struct Row {
    int Slot;
    KindRecogniser Recognise;
    std::string_view Name;
    std::string_view Extension;
    std::int64_t Step;
  };
  const Row rows[] = {
      {18, &RecogniseIt, "IT", ".it", 4},
      {19, &RecogniseIff, "AIFF", ".aiff", 4},
      {20, &RecogniseAu, "AU", ".au", 4},
      {21, &RecogniseOgg, "OGG", ".ogg", 4},
      {22, &RecogniseFlac, "FLAC", ".flac", 4},
      {23, &RecogniseTaggedMp3, "MP3", ".mp3", 3},
      {24, &RecogniseUntaggedMp3, "MP3", ".mp3", 2},
      {25, &RecogniseUntaggedMp3, "MP3", ".mp3", 2},
      {26, &RecogniseUntaggedMp3, "MP3", ".mp3", 2},
      {27, &RecogniseUntaggedMp3, "MP3", ".mp3", 2},
      {28, &RecogniseUntaggedMp3, "MP3", ".mp3", 2},
      {29, &RecogniseUntaggedMp3, "MP3", ".mp3", 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Slot);
    const KindRow& kind = KindTable[static_cast<std::size_t>(row.Slot - 1)];
    EXPECT_EQ(kind.Recognise, row.Recognise);
    EXPECT_EQ(kind.Name, row.Name);
    EXPECT_EQ(kind.Extension, row.Extension);
    EXPECT_EQ(kind.Step, row.Step);
    EXPECT_EQ(kind.SignatureOffset, 0);
    const std::optional<ClaimKind> claims = row.Slot >= 23   ? std::optional(ClaimKind::Mp3)
                                            : row.Slot == 21 ? std::optional(ClaimKind::Ogg)
                                                             : std::nullopt;
    EXPECT_EQ(kind.Claims, claims) << "MP3 finds claim their frames, Ogg finds their pages";
  }
}

TEST(BindRecognisers, GivesEverySlotOfTheKindTableARecogniserOfItsOwn) {
  SignatureTable table{};
  BindRecognisers(table);
  ASSERT_EQ(table.size(), KindTable.size());
  for (std::size_t slot = 0; slot < table.size(); ++slot) {
    SCOPED_TRACE(slot + 1);
    ASSERT_NE(table[slot].Recognise, nullptr);
    for (std::size_t other = 0; other < slot; ++other) {
      EXPECT_NE(table[slot].Recognise, table[other].Recognise) << "each runs its own row";
    }
  }
}

TEST(BuildSignatureTable, FillsTheSlotsOfTheSwitchesGiven) {
  struct Row {
    const char* Name;
    std::vector<std::string> Arguments;
    std::vector<int> Slots;
  };
  const Row rows[] = {
      {"mask alone enables every slot", {"*.dat"}, AllSlots},
      {"a switch as the mask alone is the mask", {"/stm"}, AllSlots},
      {"a switch as the mask enables nothing", {"/stm", "/wav"}, {14}},
      {"/mod", {"*.dat", "/mod"}, ModSlots},
      {"/MOD", {"*.dat", "/MOD"}, ModSlots},
      {"/STM", {"*.dat", "/STM"}, {1}},
      {"/s3m", {"*.dat", "/s3m"}, {2}},
      {"/MTM", {"*.dat", "/MTM"}, {7}},
      {"/wav", {"*.dat", "/wav"}, {14}},
      {"/MID", {"*.dat", "/MID"}, {15}},
      {"/voc", {"*.dat", "/voc"}, {16}},
      {"/XM", {"*.dat", "/XM"}, {17}},
      {"a repeated switch enables its slot once", {"*.dat", "/xm", "/XM"}, {17}},
      {"order does not matter", {"*.dat", "/wav", "/stm"}, {1, 14}},
      {"other texts are ignored", {"*.dat", "junk", "/voc", "/Voc"}, {16}},
      {"mixed case is no switch", {"*.dat", "/Mod"}, {}},
      {"a dash is no switch", {"*.dat", "-mod"}, {}},
      {"a longer text is no switch", {"*.dat", "/MODS"}, {}},
      {"a bare name is no switch", {"*.dat", "mod"}, {}},
      {"/IT", {"*.dat", "/IT"}, {18}},
      {"/it", {"*.dat", "/it"}, {18}},
      {"/AIFF", {"*.dat", "/AIFF"}, {19}},
      {"/aiff", {"*.dat", "/aiff"}, {19}},
      {"/AU", {"*.dat", "/AU"}, {20}},
      {"/au", {"*.dat", "/au"}, {20}},
      {"/OGG", {"*.dat", "/OGG"}, {21}},
      {"/ogg", {"*.dat", "/ogg"}, {21}},
      {"/FLAC", {"*.dat", "/FLAC"}, {22}},
      {"/flac", {"*.dat", "/flac"}, {22}},
      {"/MP3 takes the tagged and the six untagged slots", {"*.dat", "/MP3"}, Mp3Slots},
      {"/mp3", {"*.dat", "/mp3"}, Mp3Slots},
      {"/ALL is every slot", {"*.dat", "/ALL"}, EverySlot},
      {"/all", {"*.dat", "/all"}, EverySlot},
      {"/ALL with another switch is still every slot", {"*.dat", "/wav", "/ALL"}, EverySlot},
      {"/All is no switch", {"*.dat", "/All"}, {}},
      {"an old and a new kind", {"*.dat", "/xm", "/FLAC"}, {17, 22}},
      {"/STRICT alone is the default", {"*.dat", "/STRICT"}, AllSlots},
      {"/strict alone is the default", {"*.dat", "/strict"}, AllSlots},
      {"/JSON alone is the default", {"*.dat", "/JSON"}, AllSlots},
      {"/json alone is the default", {"*.dat", "/json"}, AllSlots},
      {"two modifiers are the default", {"*.dat", "/JSON", "/strict"}, AllSlots},
      {"/Strict is no modifier", {"*.dat", "/Strict"}, {}},
      {"a modifier with a kind switch", {"*.dat", "/STRICT", "/it"}, {18}},
      {"a modifier with /ALL", {"*.dat", "/ALL", "/JSON"}, EverySlot},
      {"a modifier and an unknown text search nothing", {"*.dat", "/STRICT", "/foo"}, {}},
      {"an unknown text alone searches nothing", {"*.dat", "/foo"}, {}},
      {"a modifier as the mask is the mask", {"/STRICT"}, AllSlots},
      {"/ALL as the mask is the mask", {"/ALL"}, AllSlots},
      {"/ALL as the mask before a switch", {"/ALL", "/au"}, {20}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    SignatureTable table{};
    BindRecognisers(table);
    BuildSignatureTable(table, row.Arguments);
    EXPECT_EQ(FilledSlots(table), row.Slots);
    for (std::size_t i = 0; i < table.size(); ++i) {
      if (!table[i].Signature.empty()) {
        EXPECT_EQ(table[i].Signature, DefaultSignatures[i]);
      }
    }
  }
}

TEST(BuildSignatureTable, EmptiesSlotsFilledBeforeWhenSwitchesAreGiven) {
  SignatureTable table{};
  BuildSignatureTable(table, std::vector<std::string>{"*.dat"});
  BuildSignatureTable(table, std::vector<std::string>{"*.dat", "/mid"});
  EXPECT_EQ(FilledSlots(table), std::vector<int>{15});
}

TEST(IsSwitchText, KnowsEverySwitchInBothSpellingsOnly) {
  for (std::string_view text :
       {"/STM",  "/stm",  "/S3M", "/s3m",    "/MOD",    "/mod",  "/MTM",  "/mtm",  "/WAV",
        "/wav",  "/MID",  "/mid", "/VOC",    "/voc",    "/XM",   "/xm",   "/IT",   "/it",
        "/AIFF", "/aiff", "/AU",  "/au",     "/OGG",    "/ogg",  "/FLAC", "/flac", "/MP3",
        "/mp3",  "/ALL",  "/all", "/STRICT", "/strict", "/JSON", "/json"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(IsSwitchText(text));
  }
  for (std::string_view text :
       {"/Stm", "/xM", "stm", "/STM ", "", "/", "/All", "ALL", "/Json", "/AIF", "/MP"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(IsSwitchText(text));
  }
}

void AnyRecogniser(RunState&) {}

TEST(SignatureSlot, TakesPartOnlyWithTextAndRecogniser) {
  EXPECT_FALSE((SignatureSlot{"RIFF", nullptr}.Enabled()));
  EXPECT_FALSE((SignatureSlot{"", &AnyRecogniser}.Enabled()));
  EXPECT_TRUE((SignatureSlot{"RIFF", &AnyRecogniser}.Enabled()));
}

}  // namespace
}  // namespace zephran::testing
