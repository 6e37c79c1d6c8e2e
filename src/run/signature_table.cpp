#include "run/signature_table.h"

#include <initializer_list>

#include "formats/recognisers.h"

namespace zephran {

const std::array<std::string_view, SignatureSlotCount> DefaultSignatures = {
    "!Scream!",
    "SCRM",
    "M.K.",
    "CHN",
    "10CH",
    "TZ ",
    "MTM",
    "11CH",
    "12CH",
    "13CH",
    "14CH",
    "15CH",
    "16CH",
    "RIFF",
    "MThd",
    "Creative Voice File",
    "Extended Module: ",
};

void BindRecognisers(SignatureTable& table) {
  static constexpr Recogniser Bound[SignatureSlotCount] = {
      RecogniseStm,     RecogniseS3m,     RecogniseModMk,   RecogniseModChn,  RecogniseMod1xCh,
      RecogniseModTz,   RecogniseMtm,     RecogniseMod1xCh, RecogniseMod1xCh, RecogniseMod1xCh,
      RecogniseMod1xCh, RecogniseMod1xCh, RecogniseMod1xCh, RecogniseWav,     RecogniseMidi,
      RecogniseVoc,     RecogniseXm,
  };
  for (std::size_t slot = 0; slot < SignatureSlotCount; ++slot) {
    table[slot].Recognise = Bound[slot];
  }
}

namespace {

struct Switch {
  std::string_view Upper;
  std::string_view Lower;
  std::initializer_list<int> Slots;  // numbered from 1
};

const Switch Switches[] = {
    {"/STM", "/stm", {1}},
    {"/S3M", "/s3m", {2}},
    {"/MOD", "/mod", {3, 4, 5, 6, 8, 9, 10, 11, 12, 13}},
    {"/MTM", "/mtm", {7}},
    {"/WAV", "/wav", {14}},
    {"/MID", "/mid", {15}},
    {"/VOC", "/voc", {16}},
    {"/XM", "/xm", {17}},
};

void EnableSlot(SignatureTable& table, int slot) {
  const std::string_view text = DefaultSignatures[slot - 1];
  table[slot - 1].Signature = std::string(text.substr(0, MaxSignatureLength));
}

// The switch the whole argument spells, in either spelling; nullptr for any other text.
const Switch* FindSwitch(std::string_view argument) {
  for (const Switch& option : Switches) {
    if (argument == option.Upper || argument == option.Lower) return &option;
  }
  return nullptr;
}

}  // namespace

bool IsSwitchText(std::string_view argument) { return FindSwitch(argument) != nullptr; }

bool IsStrictSwitch(std::string_view argument) {
  return argument == "/STRICT" || argument == "/strict";
}

void BuildSignatureTable(SignatureTable& table, std::span<const std::string> arguments) {
  if (arguments.size() == 1) {
    for (int slot = 1; slot <= static_cast<int>(SignatureSlotCount); ++slot) {
      EnableSlot(table, slot);
    }
    return;
  }
  for (SignatureSlot& slot : table) slot.Signature.clear();
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (const Switch* option = FindSwitch(arguments[i])) {
      for (int slot : option->Slots) EnableSlot(table, slot);
    }
  }
}

}  // namespace zephran
