/*
 * Overwrites bytes inside an already saved copy, giving a failed open and a failed write the same
 * kind of result.
 */
#include "extract/saved_copy_patch.h"

#include <memory>

#include "scan/block_io.h"

namespace zephran {

TransferResult PatchSavedCopy(RunState& run, const std::string& savedName,
                              const SavedCopyPatch& patch) {
  const std::unique_ptr<File> copy = run.Files.OpenForPatching(savedName);
  if (!copy) return ReportWriteFailure(run);
  return WriteChecked(run, *copy, patch.Offset, patch.Bytes);
}

}  // namespace zephran
