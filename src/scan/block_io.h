// Block transfers that report a shortfall: true means fewer bytes moved than asked for.
#pragma once

#include <cstdint>
#include <span>

#include "scan/run_state.h"

namespace zephran {

// Reads into.size() bytes at an absolute position of the file. On a shortfall writes BEL and
// "Ошибка чтения", moves the ScanCursor to the FileSizeSnapshot and returns true.
[[nodiscard]] bool ReadChecked(RunState& run, File& file, std::int64_t position,
                               std::span<std::uint8_t> into);

// Writes the bytes at an absolute position of the file. On a shortfall writes BEL and
// "Ошибка записи", moves the ScanCursor to the FileSizeSnapshot and returns true.
[[nodiscard]] bool WriteChecked(RunState& run, File& file, std::int64_t position,
                                std::span<const std::uint8_t> bytes);

// WriteChecked's failure path, for a write that failed some other way (a file that did not
// open, an output that could not be cut back): BEL, "Ошибка записи", and the ScanCursor to the
// FileSizeSnapshot.
void ReportWriteFailure(RunState& run);

// A recogniser's header read from the SourceFile. On a shortfall returns true and changes
// nothing else: the recogniser drops the hit with its own step.
[[nodiscard]] bool ReadQuiet(RunState& run, std::int64_t position, std::span<std::uint8_t> into);

}  // namespace zephran
