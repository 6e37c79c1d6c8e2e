// Run-wide state: one object made by the entry routine and handed to every routine that needs it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/files.h"
#include "deep/inflater.h"
#include "deep/stream_header.h"
#include "formats/kind.h"
#include "report/console_report.h"
#include "report/report.h"
#include "scan/scan_window.h"
#include "scan/signature_slot.h"

namespace zephran {

class SignatureSearch;

struct RunState {
  RunState(Console& console, FileSystem& files) : Con(console), Files(files) {}

  Console& Con;
  FileSystem& Files;
  // Where everything the run tells its user goes: the console's words unless the run chose
  // the report for scripts.
  std::unique_ptr<Report> Out = std::make_unique<ConsoleReport>(Con);

  SignatureTable Table{};
  // Runs a slot's row at its hits; set by the entry routine.
  HitRunner RunHit = nullptr;
  std::vector<std::string> FileNameList;

  // The file under scan; only ScanFile opens and closes it.
  std::unique_ptr<File> SourceFile;
  // Absolute position in the SourceFile: where a pass begins, and during a recogniser call the
  // first byte of the matched signature. Only the scan loop moves it, as each hit's outcome
  // asks.
  std::int64_t ScanCursor = 0;
  // Size of the SourceFile, read afresh at the start of every scan pass.
  std::int64_t FileSizeSnapshot = 0;
  // Shared by the scan loop and CopyOut; allocated once for the whole run.
  std::vector<std::uint8_t> ScanBuffer = std::vector<std::uint8_t>(ScanBufferSize);
  // The scan's large read-ahead of the SourceFile, from which ReadQuiet is served too.
  ScanWindow Window;
  std::uint8_t SpinnerPhase = 0;
  // What the last find of each claiming kind took in the SourceFile; cleared when its scan
  // begins.
  FileClaims Claims{};

  // The number in the next output name; wraps after 65,535.
  std::uint16_t OutputCounter = 0;
  bool SaveAllFlag = false;
  bool SkipAllFlag = false;
  // "/STRICT": every find must also keep its kind's header rules (formats/strict.h).
  bool Strict = false;

  // "/DEEP": the compressed streams in the files, inflated and scanned as inner files.
  bool Deep = false;
  std::unique_ptr<Inflater> Inflate = std::make_unique<Inflater>();
  // The file under scan as the report shows it, and the streams that lead to it from the
  // listed file (none for a listed file).
  std::string FileName;
  std::vector<InnerLink> Inner;
  // How many more bytes the streams of the listed file under scan may inflate to, all of them
  // together: 1,000 times its size.
  std::uint64_t InflateBudget = 0;
  // How many more bytes streams that turn out to be none may read in the listed file under scan:
  // a stream header inside the stored data of another makes a second attempt as long as the
  // first, so without a bound a file of such headers would take time quadratic in its size.
  std::uint64_t FailedStreamBudget = 0;
  // The search of the listed file under scan, which its inner files share: it is made from the
  // Table, the same for every file, and takes longer to make than a small file to scan.
  const SignatureSearch* Search = nullptr;
};

}  // namespace zephran
