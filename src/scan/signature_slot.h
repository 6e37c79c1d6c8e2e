// The slots the scan searches: a signature and the recogniser the scan calls at its hits.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "deep/inflater.h"
#include "formats/kind.h"
#include "scan/hit_outcome.h"

namespace zephran {

struct RunState;
struct FileScan;

// The longest signature a slot may hold; also the look-ahead of a chunk.
inline constexpr std::size_t MaxSignatureLength = 32;

struct SignatureSlot {
  std::string Signature;         // any bytes; empty: the slot is disabled
  const KindRow* Row = nullptr;  // the kind whose hits the slot finds
  // A slot of "/DEEP": its hits are the first bytes of compressed streams, not of a kind; the
  // search hands over only those that its inflater cannot rule out at a glance.
  bool Stream = false;
  Inflater* Probe = nullptr;

  // A slot takes part in the search when it carries its text and has its row or its stream.
  bool Enabled() const { return !Signature.empty() && (Row != nullptr || Stream); }
};

// Slot 1 is element 0; the slots are tried in this order.
using SignatureTable = std::vector<SignatureSlot>;

// What the run does at a hit of a slot (element `slot` of its table) at the scan's
// ScanCursor: validates it, reports and offers a real find, and says what became of it.
using HitRunner = HitOutcome (*)(RunState& run, FileScan& scan, std::size_t slot);

}  // namespace zephran
