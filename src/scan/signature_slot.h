// The slots the scan searches: a signature and the recogniser the scan calls at its hits.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zephran {

struct RunState;

// The longest signature a slot may hold; also the look-ahead of a chunk.
inline constexpr std::size_t MaxSignatureLength = 32;

// Validates a hit at the ScanCursor, reports and offers a real find, and moves the cursor on.
using Recogniser = void (*)(RunState&);

struct SignatureSlot {
  std::string Signature;  // any bytes; empty: the slot is disabled
  Recogniser Recognise = nullptr;

  // A slot takes part in the search when it carries its text and has a recogniser.
  bool Enabled() const { return !Signature.empty() && Recognise != nullptr; }
};

// Slot 1 is element 0; the slots are tried in this order.
using SignatureTable = std::vector<SignatureSlot>;

}  // namespace zephran
