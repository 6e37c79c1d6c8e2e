#include "scan/scan_file.h"

#include <algorithm>
#include <optional>

#include "scan/block_io.h"
#include "scan/executable_check.h"
#include "scan/scan_window.h"
#include "scan/signature_search.h"
#include "scan/spinner.h"

// The scan is defined chunk by chunk: a pass reads the file from the ScanCursor in chunks of
// ScanChunkSize bytes (each with up to ScanLookAhead bytes beyond it), draws the spinner before
// each chunk, and ends at the first chunk holding a hit, handing over the hit at its lowest
// position. It is carried out here with a window much larger than a chunk, read once and kept
// across passes while it stands for the file, and one search over it that remembers how far it
// got. The chunks are only counted: for the spinner, and to tell which chunk read a short read
// would have failed. Since signatures are no longer than the look-ahead, a signature that starts
// in a chunk is a hit exactly when it ends within the file.

namespace zephran {

namespace {

static_assert(MaxSignatureLength <= ScanLookAhead + 1);

enum class PassResult { FileDone, Restart, RunEnds };

constexpr auto ChunkSize = static_cast<std::int64_t>(ScanChunkSize);
constexpr auto ChunkReadSize = static_cast<std::int64_t>(ScanBufferSize);

// The chunks of one pass: chunk k begins k chunks after the pass, and its read takes the
// look-ahead with it, as far as the file goes.
struct PassChunks {
  std::int64_t Start;  // the ScanCursor when the pass began
  std::int64_t End;    // the FileSizeSnapshot

  std::int64_t Count() const { return (End - Start + ChunkSize - 1) / ChunkSize; }
  std::int64_t ChunkStart(std::int64_t k) const { return Start + k * ChunkSize; }
  std::int64_t ChunkLength(std::int64_t k) const {
    return std::min(ChunkSize, End - ChunkStart(k));
  }
  std::int64_t ReadEnd(std::int64_t k) const {
    return std::min(ChunkStart(k) + ChunkReadSize, End);
  }
  std::int64_t ChunkOf(std::int64_t position) const { return (position - Start) / ChunkSize; }
  // The first chunk whose read takes the byte at `position` (which lies before End).
  std::int64_t FirstReadingPast(std::int64_t position) const {
    const std::int64_t before = position - Start - ChunkReadSize;
    return before < 0 ? 0 : before / ChunkSize + 1;
  }
  // The last chunk the chunked scan has surely begun, when no position before `searched`
  // holds a hit and every byte before `readable` reads.
  std::int64_t LastBegun(std::int64_t searched, std::int64_t readable) const {
    std::int64_t chunk = std::min(ChunkOf(searched), Count() - 1);
    if (chunk > 0 && ReadEnd(chunk - 1) > readable) --chunk;
    return chunk;
  }
};

// Draws the spinner once for every chunk a pass begins, however far the window got ahead.
class SpinnerSteps {
 public:
  SpinnerSteps(RunState& run, FileScan& scan) : Run_(run), Scan_(scan) {}
  void Through(std::int64_t chunk) {
    for (; Drawn_ <= chunk; ++Drawn_) Spinner(Run_, Scan_);
  }

 private:
  RunState& Run_;
  FileScan& Scan_;
  std::int64_t Drawn_ = 0;
};

// A report that could not be written ends the run: nothing more can be shown, asked or saved
// for anybody. The failure has been said on standard error.
bool OutputLost(const RunState& run, std::optional<int>& runEnd) {
  if (!run.Con.OutputFailed()) return false;
  runEnd = OutputFailedExitCode;
  return true;
}

// Runs the slot's row at the hit and moves the cursor on as its outcome asks; a hit that ends
// the run keeps its exit code in `runEnd` and leaves the report where the failure left it.
PassResult HandleHit(RunState& run, FileScan& scan, std::int64_t position, std::size_t slot,
                     std::optional<int>& runEnd) {
  scan.ScanCursor = position;
  run.Out->HitBegins();
  if (OutputLost(run, runEnd)) return PassResult::RunEnds;
  const HitOutcome outcome = run.RunHit(run, scan, slot);
  if (outcome.Then == HitOutcome::Next::EndRun) {
    runEnd = outcome.ExitCode;
    return PassResult::RunEnds;
  }
  run.Out->HitEnds();
  scan.ScanCursor = CursorAfter(position, outcome, scan.FileSizeSnapshot);
  return PassResult::Restart;
}

PassResult EndOfFile(RunState& run) {
  run.Out->FileEnds();
  return PassResult::FileDone;
}

// The rest of a pass, read and searched chunk by chunk from chunk `first` on. Taken once the
// window met a read that fell short, so that the failing chunk is read, and reported, exactly
// where and when the chunked scan would read it.
PassResult ScanChunkByChunk(RunState& run, FileScan& scan, const PassChunks& chunks,
                            std::int64_t first, SpinnerSteps& steps, std::optional<int>& runEnd) {
  for (std::int64_t k = first; k < chunks.Count(); ++k) {
    steps.Through(k);
    if (OutputLost(run, runEnd)) return PassResult::RunEnds;
    const auto readSize = static_cast<std::size_t>(chunks.ReadEnd(k) - chunks.ChunkStart(k));
    const std::span<std::uint8_t> bytesRead(run.ScanBuffer.data(), readSize);
    if (ReadChecked(run, *scan.SourceFile, chunks.ChunkStart(k), bytesRead) ==
        TransferResult::Failed) {
      return PassResult::FileDone;  // the read error has been reported
    }
    const auto chunkLength = static_cast<std::size_t>(chunks.ChunkLength(k));
    if (auto hit = scan.Listed->Search.FindFirst(bytesRead, 0, chunkLength)) {
      return HandleHit(run, scan, chunks.ChunkStart(k) + static_cast<std::int64_t>(hit->Position),
                       hit->Slot, runEnd);
    }
  }
  return EndOfFile(run);
}

// Searches on through the window from where the search stands, as far as its bytes decide: a
// signature could still run past the window's end unless the file, or what of it could be
// read, ends there.
void SearchWindow(ScanWindow& window, const SignatureSearch& search, std::int64_t fileEnd) {
  ScanWindow::Progress& learned = window.Learned;
  if (learned.FoundSlot) return;
  const auto undecided =
      static_cast<std::int64_t>(std::max<std::size_t>(search.LongestSignature(), 1) - 1);
  const std::int64_t decided =
      window.End() == fileEnd || window.ShortRead() ? window.End() : window.End() - undecided;
  if (decided <= learned.SearchedTo) return;
  const auto from = static_cast<std::size_t>(learned.SearchedTo - window.Begin());
  const auto limit = static_cast<std::size_t>(decided - window.Begin());
  if (auto hit = search.FindFirst(window.Bytes(), from, limit)) {
    learned.SearchedTo = window.Begin() + static_cast<std::int64_t>(hit->Position);
    learned.FoundSlot = hit->Slot;
  } else {
    learned.SearchedTo = decided;
  }
}

// One pass from the ScanCursor: ends at the first chunk that holds a hit, or at the end of the
// file, with the spinner steps, messages and hit of the chunked scan.
PassResult ScanPass(RunState& run, FileScan& scan, std::optional<int>& runEnd) {
  const SignatureSearch& search = scan.Listed->Search;
  if (OutputLost(run, runEnd)) return PassResult::RunEnds;
  scan.FileSizeSnapshot = scan.SourceFile->Size();
  if (scan.ScanCursor > scan.FileSizeSnapshot) {
    run.Out->Failed(Failure::Critical);
    return PassResult::FileDone;
  }
  const PassChunks chunks{scan.ScanCursor, scan.FileSizeSnapshot};
  if (chunks.Count() == 0) return EndOfFile(run);
  ScanWindow& window = scan.Window;
  window.BeginPass(*scan.SourceFile, scan.FileSizeSnapshot, scan.ScanCursor);
  SpinnerSteps steps(run, scan);
  for (;;) {
    SearchWindow(window, search, chunks.End);
    const ScanWindow::Progress& learned = window.Learned;
    if (learned.FoundSlot) {
      // The hit counts once its chunk has read in full, look-ahead and all.
      const std::int64_t chunk = chunks.ChunkOf(learned.SearchedTo);
      if (chunks.ReadEnd(chunk) <= window.End()) {
        steps.Through(chunk);
        return HandleHit(run, scan, learned.SearchedTo, *learned.FoundSlot, runEnd);
      }
    } else if (learned.SearchedTo == chunks.End) {
      steps.Through(chunks.Count() - 1);
      return EndOfFile(run);
    } else {
      steps.Through(chunks.LastBegun(learned.SearchedTo, window.End()));
    }
    if (OutputLost(run, runEnd)) return PassResult::RunEnds;
    if (window.ShortRead()) {
      const std::int64_t failing = chunks.FirstReadingPast(window.End());
      window.Drop();
      return ScanChunkByChunk(run, scan, chunks, failing, steps, runEnd);
    }
    window.MoveOn(learned.SearchedTo);
  }
}

// Forgets the window, and waits for its read ahead, before the file is closed, on every way
// out.
struct WindowForFile {
  explicit WindowForFile(ScanWindow& window) : Window(window) {}
  ~WindowForFile() { Window.Drop(); }
  WindowForFile(const WindowForFile&) = delete;
  WindowForFile& operator=(const WindowForFile&) = delete;
  ScanWindow& Window;
};

// Streams that turn out to be none may read, all of them together, this much and this many times
// the size of the listed file.
constexpr std::uint64_t FailedStreamAllowance = std::uint64_t{64} << 20;
constexpr std::uint64_t FailedStreamReads = 16;

// The streams of a listed file may inflate to this many times its size, all of them together.
constexpr std::uint64_t ListedFileInflation = 1000;

// Scans the SourceFile, whose report has begun, from its first byte to its end.
std::optional<int> ScanOpenedFile(RunState& run, FileScan& scan) {
  CheckExecutable(run, scan);
  std::optional<int> runEnd;
  {
    const WindowForFile window(scan.Window);
    while (ScanPass(run, scan, runEnd) == PassResult::Restart) {
    }
  }
  return runEnd;
}

}  // namespace

std::optional<int> ScanFile(RunState& run, const std::string& path) {
  if (path == "REALITY.FC") {
    run.Out->FileRefused(path);
    return std::nullopt;
  }
  FileScan scan(run.Window);
  scan.SourceFile = run.Files.OpenForReading(path);
  if (!scan.SourceFile) {
    run.Out->FileUnopened(path);
    return std::nullopt;
  }
  const std::int64_t size = scan.SourceFile->Size();
  scan.FileName = path;
  run.Out->FileBegins(path, size);
  const auto bytes = static_cast<std::uint64_t>(std::max<std::int64_t>(size, 0));
  const SignatureSearch search(run.Table);
  ListedFile listed{.Search = search,
                    .InflateBudget = bytes * ListedFileInflation,
                    .FailedStreamBudget = FailedStreamAllowance + bytes * FailedStreamReads};
  scan.Listed = &listed;
  return ScanOpenedFile(run, scan);
}

std::optional<int> ScanInnerFile(RunState& run, FileScan& holder, std::unique_ptr<File> file,
                                 const InnerLink& link) {
  // The scan of the file that holds it waits meanwhile, and its window serves the inner file.
  holder.Window.MayHaveChanged();
  holder.Window.DropForAFreshView();
  FileScan inner(holder.Window);
  inner.SourceFile = std::move(file);
  inner.FileName = InnerFileName(holder.FileName, link);
  inner.Inner = holder.Inner;
  inner.Inner.push_back(link);
  inner.Listed = holder.Listed;
  run.Out->InnerFileBegins(inner.FileName, inner.SourceFile->Size(), inner.Inner);
  const std::optional<int> runEnd = ScanOpenedFile(run, inner);
  run.Out->InnerFileEnds();
  // The file that holds it is read afresh, from a small first reach as after a question: a
  // file of many small streams would otherwise read a whole window for each.
  holder.Window.DropForAFreshView();
  return runEnd;
}

}  // namespace zephran
