// Block transfers that report a shortfall.
#pragma once

#include <cstdint>
#include <span>

#include "formats/offset_reader.h"
#include "scan/file_scan.h"
#include "scan/run_state.h"

namespace zephran {

// What a checked transfer came to. A failure has been reported, and ends the scan of the file
// under scan: the caller hands that on (EndThisFile).
enum class [[nodiscard]] TransferResult{Complete, Failed};

// Reads into.size() bytes at an absolute position of the file. On a shortfall writes BEL and
// "Ошибка чтения" and fails.
TransferResult ReadChecked(RunState& run, File& file, std::int64_t position,
                           std::span<std::uint8_t> into);

// Writes the bytes at an absolute position of the file. On a shortfall writes BEL and
// "Ошибка записи" and fails.
TransferResult WriteChecked(RunState& run, File& file, std::int64_t position,
                            std::span<const std::uint8_t> bytes);

// WriteChecked's failure, for a write that failed some other way (a file that did not open, an
// output that could not be cut back): BEL and "Ошибка записи".
TransferResult ReportWriteFailure(RunState& run);

// A recogniser's header read from the SourceFile. On a shortfall returns true and changes
// nothing else: the recogniser drops the hit with its own step.
[[nodiscard]] bool ReadQuiet(FileScan& scan, std::int64_t position, std::span<std::uint8_t> into);

// ReadQuiet at offsets from `start`, as a hit's reader: the scan must outlive it.
OffsetReader QuietReaderFrom(FileScan& scan, std::int64_t start);

}  // namespace zephran
