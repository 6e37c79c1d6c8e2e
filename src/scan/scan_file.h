#pragma once

#include <optional>
#include <string>

#include "scan/file_scan.h"
#include "scan/run_state.h"

namespace zephran {

// Opens one listed file, heads it, checks it for an executable and searches it in scan passes,
// calling the run's HitRunner at every hit; the scan's state lives as long as the call. Returns
// the exit code when a hit ended the run.
std::optional<int> ScanFile(RunState& run, const std::string& path);

// Scans an inner file ("/DEEP"): the bytes a stream of the file under scan by `holder` inflated
// to, in `file`, as a file of its own, named after the file that holds it and the stream
// `link`. The scan of the file that holds it then goes on where it was. Returns the exit code
// when a hit ended the run.
std::optional<int> ScanInnerFile(RunState& run, FileScan& holder, std::unique_ptr<File> file,
                                 const InnerLink& link);

}  // namespace zephran
