#include "scan/stream_hit.h"

#include "deep/inner_stream.h"
#include "scan/block_io.h"
#include "scan/scan_file.h"

namespace zephran {

namespace {

constexpr std::int64_t NoStreamStep = 1;

// Keeps the inflated bytes of one stream in a scratch file, made when the first bytes come.
class ScratchSink {
 public:
  explicit ScratchSink(FileSystem& files) : Files_(files) {}

  bool Take(std::span<const std::uint8_t> bytes) {
    if (!File_ && !(File_ = Files_.CreateScratch())) return false;
    const std::size_t written = File_->WriteAt(Size_, bytes);
    Size_ += static_cast<std::int64_t>(written);
    return written == bytes.size();
  }
  std::int64_t Size() const { return Size_; }
  // The file with every byte taken; an empty one for a stream of nothing.
  std::unique_ptr<File> Release() {
    if (!File_) File_ = Files_.CreateScratch();
    return std::move(File_);
  }

 private:
  FileSystem& Files_;
  std::unique_ptr<File> File_;
  std::int64_t Size_ = 0;
};

// An inner file whose inflated bytes could not all be kept (a full disk, no scratch file): as a
// read that fails ends a file, it ends with the read error, and is not scanned.
HitOutcome EndUnkeptInnerFile(RunState& run, const FileScan& scan, const InnerLink& link,
                              std::int64_t kept) {
  std::vector<InnerLink> inner = scan.Inner;
  inner.push_back(link);
  run.Out->InnerFileBegins(InnerFileName(scan.FileName, link), kept, inner);
  run.Out->Failed(Failure::Read);
  run.Out->InnerFileEnds();
  return StepOn(NoStreamStep);
}

}  // namespace

HitOutcome RunStreamHit(RunState& run, FileScan& scan) {
  ListedFile& listed = *scan.Listed;
  // Once failed streams have read their share of the listed file, its streams are left alone.
  if (scan.Inner.size() >= MaxInnerDepth || listed.FailedStreamBudget == 0) {
    return StepOn(NoStreamStep);
  }
  const std::int64_t start = scan.ScanCursor;
  const OffsetReader readAt = QuietReaderFrom(scan, start);
  ScratchSink sink(run.Files);
  const InnerStream stream = InflateStreamAt(
      *run.Inflate, readAt, scan.FileSizeSnapshot - start,
      [&sink](std::span<const std::uint8_t> bytes) { return sink.Take(bytes); },
      listed.InflateBudget);
  const InnerLink link{.Kind = stream.Header.Kind, .Member = stream.Header.Member, .Offset = start};
  switch (stream.Verdict) {
    case StreamVerdict::NoStream:
      listed.FailedStreamBudget -=
          std::min(listed.FailedStreamBudget, static_cast<std::uint64_t>(stream.Read));
      return StepOn(NoStreamStep);
    case StreamVerdict::TooLarge:
      run.Out->InnerFileTooLarge(InnerFileName(scan.FileName, link));
      return StepOn(NoStreamStep);
    case StreamVerdict::SinkFailed:
      return EndUnkeptInnerFile(run, scan, link, sink.Size());
    case StreamVerdict::Inflated:
      break;
  }
  listed.InflateBudget -= std::min(listed.InflateBudget, stream.Size);
  std::unique_ptr<File> inflated = sink.Release();
  if (!inflated) return EndUnkeptInnerFile(run, scan, link, 0);
  if (const std::optional<int> runEnd = ScanInnerFile(run, scan, std::move(inflated), link)) {
    return EndTheRun(*runEnd);
  }
  return StepOn(stream.End);
}

void AppendStreamSlots(SignatureTable& table, Inflater& probe) {
  for (std::string& signature : StreamSignatures()) {
    table.push_back({.Signature = std::move(signature), .Stream = true, .Probe = &probe});
  }
}

}  // namespace zephran
