/*
 * Turns command-line switches into filled signature slots and sends a hit in a slot to the code
 * that handles it. BindRows sets the row pointers and BuildSignatureTable the signatures; neither
 * touches the other's field, but RunSlotRow needs the row bound for a slot that is not a stream.
 */
#include "run/signature_table.h"

#include <algorithm>

#include "run/recognise_hit.h"
#include "scan/stream_hit.h"

namespace zephran {

namespace {

// Compares whole texts, so a spelling in mixed case matches only if the row lists it.
bool RowEnabledBy(const KindRow& row, std::string_view argument) {
  return std::ranges::find(row.Switches, argument) != row.Switches.end();
}

bool IsAllKinds(std::string_view argument) {
  return std::ranges::find(AllKindsSwitch, argument) != AllKindsSwitch.end();
}

bool IsModifier(std::string_view argument) {
  return std::ranges::find(ModifierSwitches, argument) != ModifierSwitches.end();
}

void EnableSlot(SignatureTable& table, std::size_t slot) {
  table[slot].Signature = std::string(KindTable[slot].Signature);
}

}  // namespace

void BindRows(SignatureTable& table) {
  table.resize(SignatureSlotCount);
  for (std::size_t slot = 0; slot < SignatureSlotCount; ++slot) table[slot].Row = &KindTable[slot];
}

HitOutcome RunSlotRow(RunState& run, FileScan& scan, std::size_t slot) {
  // Stream slots are told apart first, so their Row is never dereferenced here.
  if (run.Table[slot].Stream) return RunStreamHit(run, scan);
  return RecogniseHit(run, scan, *run.Table[slot].Row);
}

bool IsSwitchText(std::string_view argument) {
  return IsAllKinds(argument) || IsModifier(argument) ||
         std::ranges::any_of(
             KindTable, [argument](const KindRow& row) { return RowEnabledBy(row, argument); });
}

bool IsStrictSwitch(std::string_view argument) {
  return argument == "/STRICT" || argument == "/strict";
}

bool IsJsonSwitch(std::string_view argument) { return argument == "/JSON" || argument == "/json"; }

bool IsDeepSwitch(std::string_view argument) { return argument == "/DEEP" || argument == "/deep"; }

void BuildSignatureTable(SignatureTable& table, std::span<const std::string> arguments) {
  table.resize(SignatureSlotCount);
  // Cleared first, so that no slot stays filled from an earlier call.
  for (SignatureSlot& slot : table) slot.Signature.clear();
  // Needs at least the mask in arguments: subspan(1) of an empty span is undefined.
  const auto afterMask = arguments.subspan(1);
  // Also true for an empty list, so a bare mask gets the default slots.
  if (std::ranges::all_of(afterMask, [](const std::string& text) { return IsModifier(text); })) {
    for (std::size_t slot = 0; slot < DefaultSlotCount; ++slot) EnableSlot(table, slot);
    return;
  }
  for (const std::string& argument : afterMask) {
    for (std::size_t slot = 0; slot < SignatureSlotCount; ++slot) {
      // Switches add up, and one shared by several rows fills all their slots.
      if (IsAllKinds(argument) || RowEnabledBy(KindTable[slot], argument)) EnableSlot(table, slot);
    }
  }
}

}  // namespace zephran
