#include "extract/saved_copy_patch.h"

#include <memory>

#include "scan/block_io.h"

namespace zephran {

void PatchSavedCopy(RunState& run, const std::string& savedName, const SavedCopyPatch& patch) {
  const std::unique_ptr<File> copy = run.Files.OpenForPatching(savedName);
  if (!copy) {
    ReportWriteFailure(run);
    return;
  }
  // A failure has been reported and has ended the scan of the file; nothing more to do.
  (void)WriteChecked(run, *copy, patch.Offset, patch.Bytes);
}

}  // namespace zephran
