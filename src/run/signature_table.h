// The scan's signature slots, filled from the kind table as the switches ask.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "formats/kind_table.h"
#include "scan/file_scan.h"
#include "scan/run_state.h"
#include "scan/signature_slot.h"

namespace zephran {

// Every signature fits a slot: not empty, and within the look-ahead of a chunk.
static_assert([] {
  for (const KindRow& row : KindTable) {
    if (row.Signature.empty() || row.Signature.size() > MaxSignatureLength) return false;
  }
  return true;
}());

// Each slot's signature, in slot order: the only text a slot can hold.
inline constexpr auto DefaultSignatures = [] {
  std::array<std::string_view, SignatureSlotCount> texts{};
  for (std::size_t slot = 0; slot < SignatureSlotCount; ++slot) {
    texts[slot] = KindTable[slot].Signature;
  }
  return texts;
}();

// The switch that enables every slot.
inline constexpr std::array<std::string_view, 2> AllKindsSwitch = {"/ALL", "/all"};

// Switches that change how a run checks or reports its finds and enable no slot: with only
// these after the mask, the default slots are searched as with nothing.
inline constexpr auto ModifierSwitches =
    std::to_array<std::string_view>({"/STRICT", "/strict", "/JSON", "/json", "/DEEP", "/deep"});

// Makes the table one slot per row of the kind table, each pointing at its row.
void BindRows(SignatureTable& table);

// The run's HitRunner: runs the row of the hit's slot.
HitOutcome RunSlotRow(RunState& run, FileScan& scan, std::size_t slot);

// True for a switch text of any row, for "/ALL" and for a modifier, in either spelling ("/MOD",
// "/mod", ...).
bool IsSwitchText(std::string_view argument);

// True for "/STRICT" and "/strict": a modifier, which enables no slot and is no kind switch.
bool IsStrictSwitch(std::string_view argument);

// True for "/JSON" and "/json": a modifier that chooses the report for scripts; it enables no
// slot and is no kind switch.
bool IsJsonSwitch(std::string_view argument);
bool IsDeepSwitch(std::string_view argument);

// arguments[0] is the mask; the rest are switches or ignored texts. With kind switches among
// them (a row's or "/ALL"), exactly the slots they name are filled; with only modifiers, or
// nothing, the DefaultSlotCount first slots; with any other text and no kind switch, none.
void BuildSignatureTable(SignatureTable& table, std::span<const std::string> arguments);

}  // namespace zephran
