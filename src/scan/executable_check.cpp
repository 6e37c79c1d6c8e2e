/*
 * Gives the executable examiner a reader at absolute file offsets, true on a short read, and
 * reports just when a notice comes back.
 */
#include "scan/executable_check.h"

#include "formats/executable.h"

namespace zephran {

void CheckExecutable(RunState& run, const FileScan& scan) {
  File& file = *scan.SourceFile;
  const OffsetReader readAt = [&file](std::int64_t offset, std::span<std::uint8_t> into) {
    return file.ReadAt(offset, into) != into.size();
  };
  if (const auto notice = ExamineExecutable(readAt, file.Size())) run.Out->Executable(*notice);
}

}  // namespace zephran
