#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "scan/block_io.h"
#include "scan/file_scan.h"
#include "scan/run_state.h"

namespace zephran {

// What a copy-out came to; every failure has been reported.
struct CopyResult {
  // The name, when the copy-out created the file, whether or not the copy then completed;
  // nullopt when the user declined to overwrite or the file could not be created.
  std::optional<std::string> Created;
  TransferResult Bytes = TransferResult::Complete;  // Failed: a read or a write fell short
  bool Uncreatable = false;  // the file could not be created: the run ends with exit code 1

  bool operator==(const CopyResult&) const = default;
};

// Copies size bytes from start of the SourceFile into a new file of that name, asking before
// it replaces a name that exists.
CopyResult CopyOut(RunState& run, FileScan& scan, std::int64_t start, std::int64_t size,
                   const std::string& name);

}  // namespace zephran
