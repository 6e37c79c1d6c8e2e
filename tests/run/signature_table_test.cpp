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
  };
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

TEST(IsSwitchText, KnowsTheEightSwitchesInBothSpellingsOnly) {
  for (std::string_view text : {"/STM", "/stm", "/S3M", "/s3m", "/MOD", "/mod", "/MTM", "/mtm",
                                "/WAV", "/wav", "/MID", "/mid", "/VOC", "/voc", "/XM", "/xm"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(IsSwitchText(text));
  }
  for (std::string_view text : {"/Stm", "/xM", "stm", "/STM ", "", "/"}) {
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
