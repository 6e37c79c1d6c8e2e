// "/DEEP": what the scan does at the first byte of a compressed stream.
#pragma once

#include <cstddef>

#include "scan/file_scan.h"
#include "scan/hit_outcome.h"
#include "scan/run_state.h"

namespace zephran {

// Inner files inside inner files are looked into down to this depth.
inline constexpr std::size_t MaxInnerDepth = 4;

// At the scan's ScanCursor lies the first byte of a stream's header. When the stream inflates
// completely and checks out, the inflated bytes are scanned as an inner file, and the scan goes
// on after the stream's last byte; a stream past the limits on inner files is said to be so;
// anything else is no stream, and the scan goes on at the next byte.
HitOutcome RunStreamHit(RunState& run, FileScan& scan);

// The slots of "/DEEP", appended after the kind table's: the first bytes of every stream header.
void AppendStreamSlots(SignatureTable& table, Inflater& probe);

}  // namespace zephran
