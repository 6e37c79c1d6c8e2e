#include "extract/copy_out.h"

#include <algorithm>
#include <memory>

#include "extract/answer.h"
#include "scan/block_io.h"

namespace zephran {

namespace {

constexpr std::int64_t CopyBlockSize = static_cast<std::int64_t>(ScanChunkSize);

bool ConfirmOverwrite(RunState& run, FileScan& scan) {
  run.Out->OverwriteQuestion();
  const std::optional<char> answer = ReadAnswerLetter(run, scan);
  return AnswerIs(answer, 'Y');
}

// Copies block by block from `copied` on; a block is written only once it was read in full,
// so after a failure the output holds exactly the complete blocks before it.
TransferResult CopyBlocks(RunState& run, File& source, File& output, std::int64_t start,
                          std::int64_t size, std::int64_t copied) {
  while (copied < size) {
    const auto block = static_cast<std::size_t>(std::min(CopyBlockSize, size - copied));
    const std::span<std::uint8_t> bytes(run.ScanBuffer.data(), block);
    if (ReadChecked(run, source, start + copied, bytes) == TransferResult::Failed ||
        WriteChecked(run, output, copied, bytes) == TransferResult::Failed) {
      return TransferResult::Failed;
    }
    copied += static_cast<std::int64_t>(block);
  }
  return TransferResult::Complete;
}

// Copies the range inside the system as far as that goes, and the rest block by block from
// the last complete block. A copy inside the system that falls short (a read or a write
// failed, or the system cannot copy between the two files) is cut back to its complete blocks
// and taken up by the block copy, which meets the failure itself: the output file and the
// messages are those of a copy block by block from the start. A negative size copies nothing.
TransferResult CopyRange(RunState& run, File& source, File& output, std::int64_t start,
                         std::int64_t size) {
  if (size <= 0) return TransferResult::Complete;
  const std::int64_t copied = source.CopyTo(output, start, 0, size);
  if (copied >= size) return TransferResult::Complete;
  const std::int64_t complete = copied / CopyBlockSize * CopyBlockSize;
  if (complete < copied && !output.Truncate(complete)) {
    return ReportWriteFailure(run);  // the part of a block already written cannot be taken back
  }
  return CopyBlocks(run, source, output, start, size, complete);
}

}  // namespace

CopyResult CopyOut(RunState& run, FileScan& scan, std::int64_t start, std::int64_t size,
                   const std::string& name) {
  run.Out->SaveBegins(name);
  if (run.Con.OutputFailed()) return {};  // nobody to tell: the run ends without the save
  const bool exists = run.Files.Exists(name);
  if (exists && !ConfirmOverwrite(run, scan)) return {};
  scan.Window.MayHaveChanged();  // creating the file may empty the one under scan
  std::unique_ptr<File> output =
      run.Files.CreateOutput(name, exists ? CreateMode::Replace : CreateMode::New);
  if (!output) {
    run.Out->CannotCreate(name);
    return {.Uncreatable = true};
  }
  return {.Created = name, .Bytes = CopyRange(run, *scan.SourceFile, *output, start, size)};
}

}  // namespace zephran
