// The 17 signature slots: what the scan searches for, and whom it calls on a hit.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace zephran {

struct RunState;

inline constexpr std::size_t MaxSignatureLength = 32;
inline constexpr std::size_t SignatureSlotCount = 17;

// Validates a hit at the ScanCursor, reports and offers a real find, and moves the cursor on.
using Recogniser = void (*)(RunState&);

struct SignatureSlot {
  std::string Signature;  // empty: the slot is disabled
  Recogniser Recognise = nullptr;

  // A slot takes part in the search when it carries its text and has a recogniser.
  bool Enabled() const { return !Signature.empty() && Recognise != nullptr; }
};

// Slot 1 is element 0.
using SignatureTable = std::array<SignatureSlot, SignatureSlotCount>;

extern const std::array<std::string_view, SignatureSlotCount> DefaultSignatures;

void BindRecognisers(SignatureTable& table);

// True for the eight switches in either spelling ("/MOD", "/mod", ...).
bool IsSwitchText(std::string_view argument);

// True for "/STRICT" and "/strict": a modifier, which enables no slot and is no kind switch.
bool IsStrictSwitch(std::string_view argument);

// arguments[0] is the mask; the rest are switches or ignored texts.
void BuildSignatureTable(SignatureTable& table, std::span<const std::string> arguments);

}  // namespace zephran
