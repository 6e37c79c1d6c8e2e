// The plain chunked scan, kept as the yardstick for the fast one: every pass reads the file
// from the ScanCursor in chunks of ScanChunkSize bytes with their look-ahead, searches each
// chunk slot by slot with memchr, and hands over the hit at the lowest chunk position.
#pragma once

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "console/text.h"
#include "report/messages.h"
#include "scan/block_io.h"
#include "scan/executable_check.h"
#include "scan/file_scan.h"
#include "scan/run_state.h"
#include "scan/spinner.h"

namespace zephran::testing::reference {

struct Hit {
  std::size_t Position;
  std::size_t Slot;
};

// The first position below `limit` where the signature starts and ends within the bytes.
inline std::optional<std::size_t> FindSignature(std::span<const std::uint8_t> bytes,
                                                std::size_t limit, const std::string& signature) {
  // The signature must not be empty: `length - 1` below would wrap round for a length of 0.
  const auto first = static_cast<unsigned char>(signature[0]);
  const std::size_t length = signature.size();
  std::size_t from = 0;
  while (from < limit) {
    // `limit` must not exceed the size of `bytes`, since memchr may look at everything below it.
    const void* found = std::memchr(bytes.data() + from, first, limit - from);
    if (found == nullptr) return std::nullopt;
    const auto p = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes.data());
    // Only the start has to lie below `limit`; the tail may run into the look-ahead. The length
    // test comes first so that memcmp stays inside the bytes.
    if (p + length <= bytes.size() &&
        std::memcmp(bytes.data() + p + 1, signature.data() + 1, length - 1) == 0) {
      return p;
    }
    // Going on just one byte later keeps overlapping candidates: "AAB" in "AAAB" fails at 0 and
    // matches at 1.
    from = p + 1;
  }
  return std::nullopt;
}

// The limit shrinks to the best position so far and excludes it, so on a tie the lower slot wins.
// If slot 0 matches at 40, slot 1 at 40 is not seen, but slot 2 at 12 replaces it.
inline std::optional<Hit> SearchChunk(const SignatureTable& table,
                                      std::span<const std::uint8_t> bytesRead,
                                      std::size_t chunkLength) {
  std::optional<Hit> best;
  for (std::size_t slot = 0; slot < table.size(); ++slot) {
    if (!table[slot].Enabled()) continue;
    // Only a hit before the best so far can replace it.
    const std::size_t limit = best ? best->Position : chunkLength;
    if (auto p = FindSignature(bytesRead, limit, table[slot].Signature)) best = Hit{*p, slot};
  }
  return best;
}

// Restart means the cursor has been moved and the file needs another pass from there; RunEnds
// means the exit code is in `runEnd`.
enum class PassResult { FileDone, Restart, RunEnds };

inline PassResult HandleHit(RunState& run, FileScan& scan, std::int64_t chunkBase, const Hit& hit,
                            std::optional<int>& runEnd) {
  const std::int64_t position =
      scan.ScanCursor + chunkBase + static_cast<std::int64_t>(hit.Position);
  // The cursor must stand on the hit before RunHit is called, since the recogniser takes its
  // position from there.
  scan.ScanCursor = position;
  run.Con.Write(EraseSpinner);
  run.Con.SetColour(PcColour::LightCyan);
  const HitOutcome outcome = run.RunHit(run, scan, hit.Slot);
  if (outcome.Then == HitOutcome::Next::EndRun) {
    runEnd = outcome.ExitCode;
    return PassResult::RunEnds;
  }
  run.Con.RestoreSavedAttribute();
  if (outcome.Then == HitOutcome::Next::EndFile) {
    scan.ScanCursor = scan.FileSizeSnapshot;
  } else {
    // The step counts from the hit, not from wherever the call left the cursor: a hit at 1000 with
    // step 4 goes on at 1004. The cap at the snapshot keeps the cursor from passing the end.
    scan.ScanCursor = std::min(position + outcome.Step, scan.FileSizeSnapshot);
  }
  return PassResult::Restart;
}

inline PassResult ScanPass(RunState& run, FileScan& scan, std::optional<int>& runEnd) {
  // The size is taken afresh for each pass, so the cursor is checked against the file as it is
  // now; a cursor exactly at the end passes and leaves no bytes to read.
  scan.FileSizeSnapshot = scan.SourceFile->Size();
  if (scan.ScanCursor > scan.FileSizeSnapshot) {
    run.Con.Write(Bel);
    run.Con.Write("критическая ошибка\n");
    return PassResult::FileDone;
  }
  std::int64_t bytesLeft = scan.FileSizeSnapshot - scan.ScanCursor;
  std::int64_t chunkBase = 0;
  while (bytesLeft != 0) {
    Spinner(run, scan);
    std::size_t chunkLength;
    std::size_t lookAhead = 0;
    if (bytesLeft > static_cast<std::int64_t>(ScanChunkSize)) {
      chunkLength = ScanChunkSize;
      bytesLeft -= static_cast<std::int64_t>(ScanChunkSize);
      // Look-ahead bytes are not taken off `bytesLeft`, so the next chunk reads them again as its
      // own. A signature across the boundary is thus found in the chunk where it starts, and one
      // starting in the look-ahead is left to the next chunk.
      lookAhead = static_cast<std::size_t>(
          std::min<std::int64_t>(static_cast<std::int64_t>(ScanLookAhead), bytesLeft));
    } else {
      chunkLength = static_cast<std::size_t>(bytesLeft);
      bytesLeft = 0;
    }
    // ScanBuffer must have room for a full chunk plus its look-ahead.
    const std::span<std::uint8_t> bytesRead(run.ScanBuffer.data(), chunkLength + lookAhead);
    if (ReadChecked(run, *scan.SourceFile, scan.ScanCursor + chunkBase, bytesRead) ==
        TransferResult::Failed) {
      return PassResult::FileDone;
    }
    if (auto hit = SearchChunk(run.Table, bytesRead, chunkLength)) {
      return HandleHit(run, scan, chunkBase, *hit, runEnd);
    }
    // Chunks without a hit move only `chunkBase`; the ScanCursor keeps the start of the pass until
    // a hit is handled.
    chunkBase += static_cast<std::int64_t>(chunkLength);
  }
  run.Con.Write(EraseSpinner);
  run.Con.Write("\n");
  return PassResult::FileDone;
}

// Returns the exit code when a hit ended the run.
inline std::optional<int> ScanFile(RunState& run, const std::string& path) {
  if (path == "REALITY.FC") {
    run.Con.Write("Для выдирания музонов из этой программы используй утилиту 2ND_S3M.COM\n");
    return std::nullopt;
  }
  FileScan scan(run.Window);
  scan.SourceFile = run.Files.OpenForReading(path);
  if (!scan.SourceFile) {
    run.Con.Write(Bel);
    run.Con.Write("Не могу открыть файл " + PrintablePath(path) + "\n");
    return std::nullopt;
  }
  run.Con.SetColour(PcColour::Yellow);
  run.Con.Write(PrintablePath(path) + "  \n");
  run.Con.RestoreSavedAttribute();
  CheckExecutable(run, scan);
  std::optional<int> runEnd;
  while (ScanPass(run, scan, runEnd) == PassResult::Restart) {
  }
  return runEnd;
}

}  // namespace zephran::testing::reference
