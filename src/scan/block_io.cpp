/*
 * Wraps file transfers so that a count other than the one asked for becomes a failure. The checked
 * calls report it to the user at once; the quiet read just returns true, leaving the recogniser to
 * drop the hit.
 */
#include "scan/block_io.h"

namespace zephran {

TransferResult ReadChecked(RunState& run, File& file, std::int64_t position,
                           std::span<std::uint8_t> into) {
  if (file.ReadAt(position, into) == into.size()) return TransferResult::Complete;
  run.Out->Failed(Failure::Read);
  return TransferResult::Failed;
}

TransferResult WriteChecked(RunState& run, File& file, std::int64_t position,
                            std::span<const std::uint8_t> bytes) {
  if (file.WriteAt(position, bytes) == bytes.size()) return TransferResult::Complete;
  return ReportWriteFailure(run);
}

TransferResult ReportWriteFailure(RunState& run) {
  run.Out->Failed(Failure::Write);
  return TransferResult::Failed;
}

bool ReadQuiet(FileScan& scan, std::int64_t position, std::span<std::uint8_t> into) {
  // Header fields near the hit usually lie in the scan's window: no transfer needed.
  if (scan.Window.Serve(*scan.SourceFile, scan.FileSizeSnapshot, position, into)) return false;
  // Reached when the window could not serve the range; the file is then read directly, and true
  // means failure.
  return scan.SourceFile->ReadAt(position, into) != into.size();
}

OffsetReader QuietReaderFrom(FileScan& scan, std::int64_t start) {
  // Holds the scan by reference but start by value: with start 100, offset 44 reads at 144.
  return [&scan, start](std::int64_t offset, std::span<std::uint8_t> into) {
    return ReadQuiet(scan, start + offset, into);
  };
}

}  // namespace zephran
