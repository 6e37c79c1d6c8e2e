/*
 * Pins the table that tells the scan which signatures to look for. Some tests check the fixed rows
 * of KindTable, others the two steps that prepare a SignatureTable: BindRows points each slot at
 * its row, and BuildSignatureTable fills in or empties the signature texts according to the
 * arguments. The first argument is the file mask and is not read as a switch. Slots are numbered
 * from 1 in the expected lists but indexed from 0 in the tables, so the helpers convert between
 * the two.
 */
#include "run/signature_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zephran::testing {
namespace {

// The numbers (from 1) of the slots that carry a signature.
std::vector<int> FilledSlots(const SignatureTable& table) {
  std::vector<int> slots;
  for (std::size_t i = 0; i < table.size(); ++i) {
    // An empty signature is how a slot is switched off; i is an index, so index 13 is reported as
    // slot 14.
    if (!table[i].Signature.empty()) slots.push_back(static_cast<int>(i) + 1);
  }
  return slots;
}

// The slots of a run without switches, 1 to 17, not the whole table; EverySlot gives that.
const std::vector<int> AllSlots = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
// Slot 7 is left out because it holds MTM, which has a switch of its own.
const std::vector<int> ModSlots = {3, 4, 5, 6, 8, 9, 10, 11, 12, 13};

// Every slot of the kind table, numbered from 1.
std::vector<int> EverySlot() {
  std::vector<int> slots;
  for (std::size_t slot = 0; slot < KindTable.size(); ++slot) {
    slots.push_back(static_cast<int>(slot) + 1);
  }
  return slots;
}

// The slots (numbered from 1) of the rows that a switch text enables.
std::vector<int> SlotsOf(std::string_view switchText) {
  std::vector<int> slots;
  for (std::size_t slot = 0; slot < KindTable.size(); ++slot) {
    if (std::ranges::find(KindTable[slot].Switches, switchText) != KindTable[slot].Switches.end())
      slots.push_back(static_cast<int>(slot) + 1);
  }
  return slots;
}

// Sorted because FilledSlots reports slots in ascending order and the vectors are compared element
// by element. A slot present in both lists would stay twice, so the two must not overlap.
std::vector<int> Joined(std::vector<int> first, const std::vector<int>& second) {
  first.insert(first.end(), second.begin(), second.end());
  std::ranges::sort(first);
  return first;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return lower;
}

// The seventeen slots a run without switches searches, each with its exact bytes.
TEST(DefaultSignatures, HoldEachDefaultSlotsTextWithItsExactBytes) {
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
  // Stops the test at once if a default slot is added without a row in the list, rather than
  // leaving its bytes unchecked.
  ASSERT_EQ(DefaultSlotCount, std::size(rows));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Slot);
    // The lengths are compared too, so the space at the end of "TZ " and of "Extended Module: " is
    // part of the signature.
    EXPECT_EQ(DefaultSignatures[row.Slot - 1], row.Text);
  }
}

TEST(KindTable, BindsTheFixedRecogniserOfEveryDefaultSlot) {
  EXPECT_EQ(KindTable[13].Recognise, &RecogniseWav);
  EXPECT_EQ(KindTable[0].Recognise, &RecogniseStm);
  EXPECT_EQ(KindTable[16].Recognise, &RecogniseXm);
  for (int slot : {8, 9, 10, 11, 12, 13}) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(KindTable[static_cast<std::size_t>(slot - 1)].Recognise, KindTable[4].Recognise)
        << "the 1xCH slots share one";
  }
}

// What every row must hold, whatever kind it adds.
TEST(KindTable, EveryRowIsComplete) {
  for (std::size_t slot = 0; slot < KindTable.size(); ++slot) {
    const KindRow& row = KindTable[slot];
    SCOPED_TRACE(::testing::Message() << "slot " << slot + 1 << " (" << row.Name << ")");
    EXPECT_FALSE(row.Name.empty());
    // Appended piece by piece: GCC 12 at -O3 takes `"/" + std::string` for an overlapping copy.
    std::string upper = "/";
    upper.append(row.Name);
    std::string lower = "/";
    lower.append(Lower(row.Name));
    EXPECT_EQ(row.Switches[0], upper) << "the switch is the kind's name";
    EXPECT_EQ(row.Switches[1], lower) << "and its lower-case spelling";
    EXPECT_NE(row.Recognise, nullptr);
    EXPECT_TRUE(row.Extension.starts_with('.')) << row.Extension;
    EXPECT_TRUE(row.Kind.starts_with("Найден ")) << row.Kind;
    EXPECT_GT(row.Step, 0);
    EXPECT_GE(row.SignatureOffset, 0);
    EXPECT_NE(row.Strict, nullptr) << "give the row its /STRICT rules";
  }
}

TEST(KindTable, NoTwoSlotsSearchForTheSameBytes) {
  for (std::size_t slot = 0; slot < KindTable.size(); ++slot) {
    // Going only through earlier slots compares each pair once and keeps a row from being compared
    // with itself.
    for (std::size_t other = 0; other < slot; ++other) {
      EXPECT_NE(KindTable[slot].Signature, KindTable[other].Signature)
          << "slots " << other + 1 << " and " << slot + 1;
    }
  }
}

// The rows of one kind share its switch, its rules, its memo and its claim: a switch enables
// the kind, never part of it.
TEST(KindTable, RowsOfOneKindAgreeOnWhatTheKindShares) {
  for (std::size_t slot = 0; slot < KindTable.size(); ++slot) {
    for (std::size_t other = 0; other < slot; ++other) {
      const KindRow& row = KindTable[slot];
      const KindRow& earlier = KindTable[other];
      // Different names must come with different switches, otherwise one switch would turn on two
      // kinds; the shared fields are compared only when the names are equal.
      if (row.Name != earlier.Name) {
        EXPECT_NE(row.Switches, earlier.Switches) << "slots " << other + 1 << ", " << slot + 1;
        continue;
      }
      SCOPED_TRACE(::testing::Message() << "slots " << other + 1 << " and " << slot + 1);
      EXPECT_EQ(row.Switches, earlier.Switches);
      EXPECT_EQ(row.Strict, earlier.Strict);
      EXPECT_EQ(row.Chains, earlier.Chains);
      EXPECT_EQ(row.Claims, earlier.Claims);
    }
  }
}

TEST(BindRows, PointsEverySlotAtItsRowOfTheKindTable) {
  SignatureTable table{};
  BindRows(table);
  ASSERT_EQ(table.size(), KindTable.size());
  for (std::size_t slot = 0; slot < table.size(); ++slot) {
    SCOPED_TRACE(slot + 1);
    EXPECT_EQ(table[slot].Row, &KindTable[slot]);
  }
}

TEST(BuildSignatureTable, EveryRowsSwitchFillsTheSlotsOfItsKindInEitherSpelling) {
  for (const KindRow& row : KindTable) {
    for (std::string_view text : row.Switches) {
      SCOPED_TRACE(text);
      SignatureTable table{};
      BindRows(table);
      // The mask has to come first, since a lone switch in that place would be taken as the mask
      // and the default slots would be filled.
      BuildSignatureTable(table, std::vector<std::string>{"*.dat", std::string(text)});
      const std::vector<int> filled = FilledSlots(table);
      EXPECT_FALSE(filled.empty());
      for (int slot : filled) {
        EXPECT_EQ(KindTable[static_cast<std::size_t>(slot - 1)].Name, row.Name);
      }
      // row is a reference into KindTable, so the pointer difference gives its index. The row that
      // supplied the switch must itself be among the filled slots, not just others of its kind.
      EXPECT_NE(std::ranges::find(filled, static_cast<int>(&row - KindTable.data()) + 1),
                filled.end());
    }
  }
}

TEST(BuildSignatureTable, FillsTheSlotsOfTheSwitchesGiven) {
  struct Row {
    const char* Name;
    std::vector<std::string> Arguments;
    std::vector<int> Slots;
  };
  // Nothing after the mask, or modifiers such as /STRICT and /JSON alone, gives slots 1 to 17; a
  // kind switch gives the slots of its kind; an unknown text without a kind switch gives none. In
  // {"/stm", "/wav"} the first text is the mask, so only slot 14 is filled, and {"*.dat",
  // "/STRICT", "/foo"} fills nothing because /foo cancels the default.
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
      {"/MP3 takes the tagged and the six untagged slots", {"*.dat", "/MP3"}, SlotsOf("/MP3")},
      {"/ALL is every slot", {"*.dat", "/ALL"}, EverySlot()},
      {"/all", {"*.dat", "/all"}, EverySlot()},
      {"/ALL with another switch is still every slot", {"*.dat", "/wav", "/ALL"}, EverySlot()},
      {"/All is no switch", {"*.dat", "/All"}, {}},
      {"an old and a new kind", {"*.dat", "/xm", "/FLAC"}, Joined({17}, SlotsOf("/FLAC"))},
      {"/STRICT alone is the default", {"*.dat", "/STRICT"}, AllSlots},
      {"/strict alone is the default", {"*.dat", "/strict"}, AllSlots},
      {"/JSON alone is the default", {"*.dat", "/JSON"}, AllSlots},
      {"/json alone is the default", {"*.dat", "/json"}, AllSlots},
      {"two modifiers are the default", {"*.dat", "/JSON", "/strict"}, AllSlots},
      {"/Strict is no modifier", {"*.dat", "/Strict"}, {}},
      {"a modifier with a kind switch", {"*.dat", "/STRICT", "/it"}, SlotsOf("/it")},
      {"a modifier with /ALL", {"*.dat", "/ALL", "/JSON"}, EverySlot()},
      {"a modifier and an unknown text search nothing", {"*.dat", "/STRICT", "/foo"}, {}},
      {"an unknown text alone searches nothing", {"*.dat", "/foo"}, {}},
      {"a modifier as the mask is the mask", {"/STRICT"}, AllSlots},
      {"/ALL as the mask is the mask", {"/ALL"}, AllSlots},
      {"/ALL as the mask before a switch", {"/ALL", "/au"}, SlotsOf("/au")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    SignatureTable table{};
    BindRows(table);
    BuildSignatureTable(table, row.Arguments);
    EXPECT_EQ(FilledSlots(table), row.Slots);
    for (std::size_t i = 0; i < table.size(); ++i) {
      // A filled slot must also carry the bytes of its own index; the slot numbers alone would not
      // show two texts swapped.
      if (!table[i].Signature.empty()) {
        EXPECT_EQ(table[i].Signature, DefaultSignatures[i]);
      }
    }
  }
}

TEST(BuildSignatureTable, EmptiesSlotsFilledBeforeWhenSwitchesAreGiven) {
  SignatureTable table{};
  BuildSignatureTable(table, std::vector<std::string>{"*.dat"});
  // The second call starts from a table with slots 1 to 17 filled; were the old texts kept, all of
  // them would be reported instead of 15 alone. BindRows is not called, as only the texts are
  // looked at.
  BuildSignatureTable(table, std::vector<std::string>{"*.dat", "/mid"});
  EXPECT_EQ(FilledSlots(table), std::vector<int>{15});
}

TEST(IsSwitchText, KnowsEverySwitchInBothSpellingsOnly) {
  std::vector<std::string_view> texts = {"/ALL", "/all", "/STRICT", "/strict", "/JSON", "/json"};
  for (const KindRow& row : KindTable)
    texts.insert(texts.end(), row.Switches.begin(), row.Switches.end());
  for (std::string_view text : texts) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(IsSwitchText(text));
  }
  // Near misses: mixed case, a missing slash, a space at the end, an empty text, a lone slash and
  // the cut-down /MP. The match is on the whole text in one of the two spellings.
  for (std::string_view text :
       {"/Stm", "/xM", "stm", "/STM ", "", "/", "/All", "ALL", "/Json", "/AIF", "/MP"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(IsSwitchText(text));
  }
}

TEST(SignatureSlot, TakesPartOnlyWithTextAndRow) {
  // The extra parentheses keep the comma inside the braces from splitting the macro's argument.
  EXPECT_FALSE((SignatureSlot{"RIFF", nullptr}.Enabled()));
  EXPECT_FALSE((SignatureSlot{"", &KindTable[13]}.Enabled()));
  EXPECT_TRUE((SignatureSlot{"RIFF", &KindTable[13]}.Enabled()));
}

}  // namespace
}  // namespace zephran::testing
