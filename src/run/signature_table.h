// The scan's signature slots, filled from the kind table as the switches ask.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "formats/kind_table.h"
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

// Makes the table one slot per row of the kind table, each calling its row's recogniser.
void BindRecognisers(SignatureTable& table);

// True for a switch text of any row, in either spelling ("/MOD", "/mod", ...).
bool IsSwitchText(std::string_view argument);

// True for "/STRICT" and "/strict": a modifier, which enables no slot and is no kind switch.
bool IsStrictSwitch(std::string_view argument);

// True for "/JSON" and "/json": a modifier that chooses the report for scripts; it enables no
// slot and is no kind switch.
bool IsJsonSwitch(std::string_view argument);

// arguments[0] is the mask; the rest are switches or ignored texts.
void BuildSignatureTable(SignatureTable& table, std::span<const std::string> arguments);

}  // namespace zephran
