// The state of the scan of one file: one object for each file under scan, made by the routine
// that scans it and handed to every routine that reads it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/files.h"
#include "deep/stream_header.h"
#include "formats/kind.h"
#include "scan/scan_window.h"

namespace zephran {

class SignatureSearch;

// What the scan of a listed file and the scans of the inner files inside it share.
struct ListedFile {
  // The search, made from the run's table: the same for every file, and longer to make than
  // a small inner file takes to scan.
  const SignatureSearch& Search;
  // How many more bytes the streams of the listed file may inflate to, all of them together:
  // 1,000 times its size.
  std::uint64_t InflateBudget = 0;
  // How many more bytes streams that turn out to be none may read in the listed file: a stream
  // header inside the stored data of another makes a second attempt as long as the first, so
  // without a bound a file of such headers would take time quadratic in its size.
  std::uint64_t FailedStreamBudget = 0;
};

struct FileScan {
  explicit FileScan(ScanWindow& window) : Window(window) {}

  // The file under scan, closed when its scan ends.
  std::unique_ptr<File> SourceFile;
  // The file as the report shows it, and the streams that lead to it from the listed file
  // (none for a listed file).
  std::string FileName;
  std::vector<InnerLink> Inner;
  // Absolute position in the SourceFile: where a pass begins, and during a recogniser call the
  // first byte of the matched signature. Only the scan loop moves it, as each hit's outcome
  // asks.
  std::int64_t ScanCursor = 0;
  // Size of the SourceFile, read afresh at the start of every scan pass.
  std::int64_t FileSizeSnapshot = 0;
  // The scan's large read-ahead of the SourceFile, from which ReadQuiet is served too, with
  // the memos of the recognisers' walks. Its buffers are the run's, allocated once; what it
  // holds stands for this file only, and is dropped when the scan of the file ends.
  ScanWindow& Window;
  std::uint8_t SpinnerPhase = 0;
  // What the last find of each claiming kind took in the SourceFile.
  FileClaims Claims{};
  // Shared with the listed file that holds it; null outside the scan of a listed file.
  ListedFile* Listed = nullptr;
};

}  // namespace zephran
