// Changes to a saved copy after its save.
#pragma once

#include <string>

#include "formats/kind.h"
#include "scan/block_io.h"
#include "scan/run_state.h"

namespace zephran {

// Writes the patch's bytes at its offset of the saved copy of that name, which must exist; it
// is opened for patching, never created. A copy that cannot be opened fails as a short write
// does: BEL and "Ошибка записи".
TransferResult PatchSavedCopy(RunState& run, const std::string& savedName,
                              const SavedCopyPatch& patch);

}  // namespace zephran
