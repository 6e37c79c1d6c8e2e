#include "scan/scan_file.h"

#include <algorithm>

#include "console/text.h"
#include "scan/block_io.h"
#include "scan/chunk_search.h"
#include "scan/executable_check.h"
#include "scan/messages.h"
#include "scan/spinner.h"

namespace zephran {

namespace {

enum class PassResult { FileDone, Restart };

void HandleHit(RunState& run, std::int64_t chunkBase, const ChunkHit& hit) {
  run.ScanCursor += chunkBase + static_cast<std::int64_t>(hit.Position);
  run.Con.Write(EraseSpinner);
  run.Con.SetColour(PcColour::LightCyan);
  run.Table[hit.Slot].Recognise(run);
  run.Con.RestoreSavedAttribute();
  run.ScanCursor = std::min(run.ScanCursor, run.FileSizeSnapshot);
}

// One pass from the ScanCursor: ends at the first chunk that holds a hit, or at the end of the
// file. Every chunk but the last is read with up to ScanLookAhead bytes beyond it.
PassResult ScanPass(RunState& run) {
  run.FileSizeSnapshot = run.SourceFile->Size();
  if (run.ScanCursor > run.FileSizeSnapshot) {
    run.Con.Write(Bel);
    run.Con.Write("критическая ошибка\n");
    return PassResult::FileDone;
  }
  std::int64_t bytesLeft = run.FileSizeSnapshot - run.ScanCursor;
  std::int64_t chunkBase = 0;
  while (bytesLeft != 0) {
    Spinner(run);
    std::size_t chunkLength;
    std::size_t lookAhead = 0;
    if (bytesLeft > static_cast<std::int64_t>(ScanChunkSize)) {
      chunkLength = ScanChunkSize;
      bytesLeft -= static_cast<std::int64_t>(ScanChunkSize);
      lookAhead = static_cast<std::size_t>(
          std::min<std::int64_t>(static_cast<std::int64_t>(ScanLookAhead), bytesLeft));
    } else {
      chunkLength = static_cast<std::size_t>(bytesLeft);
      bytesLeft = 0;
    }
    const std::span<std::uint8_t> bytesRead(run.ScanBuffer.data(), chunkLength + lookAhead);
    if (ReadChecked(run, *run.SourceFile, run.ScanCursor + chunkBase, bytesRead)) {
      return PassResult::FileDone;  // the read error has been reported
    }
    if (auto hit = SearchChunk(run.Table, bytesRead, chunkLength)) {
      HandleHit(run, chunkBase, *hit);
      return PassResult::Restart;
    }
    chunkBase += static_cast<std::int64_t>(chunkLength);
  }
  run.Con.Write(EraseSpinner);
  run.Con.Write("\n");
  return PassResult::FileDone;
}

}  // namespace

void ScanFile(RunState& run, const std::string& path) {
  if (path == "REALITY.FC") {
    run.Con.Write("Для выдирания музонов из этой программы используй утилиту 2ND_S3M.COM\n");
    return;
  }
  run.SourceFile = run.Files.OpenForReading(path);
  if (!run.SourceFile) {
    run.Con.Write(Bel);
    run.Con.Write("Не могу открыть файл " + PrintablePath(path) + "\n");
    return;
  }
  run.Con.SetColour(PcColour::Yellow);
  run.Con.Write(PrintablePath(path) + "  \n");
  run.Con.RestoreSavedAttribute();
  CheckExecutable(run);
  run.ScanCursor = 0;
  run.SpinnerPhase = 0;
  while (ScanPass(run) == PassResult::Restart) {
  }
  run.SourceFile.reset();
}

}  // namespace zephran
