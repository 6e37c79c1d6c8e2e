// A hit as the scan hands it to a slot's recogniser: the slot (numbered from 1) and the
// ScanCursor on entry; what the scan tests record and compare.
#pragma once

#include <cstdint>
#include <ostream>

namespace zephran::testing {

struct SlotHit {
  int Slot;
  std::int64_t Cursor;
  bool operator==(const SlotHit&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const SlotHit& hit) {
  return out << "slot " << hit.Slot << " at " << hit.Cursor;
}

}  // namespace zephran::testing
