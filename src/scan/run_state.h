// The state of a run: one object made by the entry routine, alive from the first argument to
// the exit code, and handed to every routine that needs it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/files.h"
#include "deep/inflater.h"
#include "report/console_report.h"
#include "report/report.h"
#include "scan/scan_window.h"
#include "scan/signature_slot.h"

namespace zephran {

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

  // Shared by the chunk-by-chunk scan and CopyOut; allocated once for the whole run.
  std::vector<std::uint8_t> ScanBuffer = std::vector<std::uint8_t>(ScanBufferSize);
  // The window of every file's scan in turn (FileScan::Window), so that its buffers are
  // allocated once for the whole run.
  ScanWindow Window;

  // The number in the next output name; wraps after 65,535.
  std::uint16_t OutputCounter = 0;
  bool SaveAllFlag = false;
  bool SkipAllFlag = false;
  // "/STRICT": every find must also keep its kind's header rules (formats/strict.h).
  bool Strict = false;

  // "/DEEP": the compressed streams in the files, inflated and scanned as inner files.
  bool Deep = false;
  std::unique_ptr<Inflater> Inflate = std::make_unique<Inflater>();
};

}  // namespace zephran
