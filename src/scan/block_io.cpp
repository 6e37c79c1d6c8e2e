#include "scan/block_io.h"

namespace zephran {

bool ReadChecked(RunState& run, File& file, std::int64_t position, std::span<std::uint8_t> into) {
  if (file.ReadAt(position, into) == into.size()) return false;
  run.Out->Failed(Failure::Read);
  run.ScanCursor = run.FileSizeSnapshot;
  return true;
}

bool WriteChecked(RunState& run, File& file, std::int64_t position,
                  std::span<const std::uint8_t> bytes) {
  if (file.WriteAt(position, bytes) == bytes.size()) return false;
  ReportWriteFailure(run);
  return true;
}

void ReportWriteFailure(RunState& run) {
  run.Out->Failed(Failure::Write);
  run.ScanCursor = run.FileSizeSnapshot;
}

bool ReadQuiet(RunState& run, std::int64_t position, std::span<std::uint8_t> into) {
  // Header fields near the hit usually lie in the scan's window: no transfer needed.
  if (run.Window.Serve(*run.SourceFile, run.FileSizeSnapshot, position, into)) return false;
  return run.SourceFile->ReadAt(position, into) != into.size();
}

}  // namespace zephran
