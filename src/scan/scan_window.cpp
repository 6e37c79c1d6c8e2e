#include "scan/scan_window.h"

#include <algorithm>

#include "run/run_state.h"

namespace zephran {

ScanWindow::ScanWindow(std::size_t capacity, std::size_t keepBehind)
    : Capacity_(std::max(capacity, 2 * (keepBehind + ScanBufferSize))),
      KeepBehind_(keepBehind),
      Reserve_(keepBehind + ScanBufferSize) {}

ScanWindow::~ScanWindow() { DiscardReadAhead(); }

ScanWindow& ScanWindow::operator=(ScanWindow&& other) {
  DiscardReadAhead();
  other.DiscardReadAhead();
  Capacity_ = other.Capacity_;
  KeepBehind_ = other.KeepBehind_;
  Reserve_ = other.Reserve_;
  Buffers_ = std::move(other.Buffers_);
  Current_ = other.Current_;
  Offset_ = other.Offset_;
  Source_ = other.Source_;
  SizeWhenRead_ = other.SizeWhenRead_;
  Begin_ = other.Begin_;
  Length_ = other.Length_;
  ShortRead_ = other.ShortRead_;
  Learned = other.Learned;
  return *this;
}

bool ScanWindow::IsCurrent(const RunState& run) const {
  return Source_ != nullptr && run.SourceFile.get() == Source_ &&
         run.FileSizeSnapshot == SizeWhenRead_;
}

void ScanWindow::StartAt(std::int64_t position) {
  DiscardReadAhead();
  Begin_ = position;
  Offset_ = 0;
  Length_ = 0;
  ShortRead_ = false;
  Learned = Progress{position, position, std::nullopt};
}

void ScanWindow::BeginPass(const RunState& run) {
  const std::int64_t cursor = run.ScanCursor;
  if (!IsCurrent(run)) {
    StartAt(cursor);
    Source_ = run.SourceFile.get();
    SizeWhenRead_ = run.FileSizeSnapshot;
    return;
  }
  if (cursor < Begin_ || cursor > End()) {
    StartAt(cursor);
    return;
  }
  if (cursor < Learned.SearchedFrom || cursor > Learned.SearchedTo) {
    Learned = Progress{cursor, cursor, std::nullopt};
  }
}

void ScanWindow::StartReadAhead(std::size_t at) {
  const std::size_t wanted = static_cast<std::size_t>(
      std::min(static_cast<std::int64_t>(Capacity_ - at), SizeWhenRead_ - End()));
  Ahead_ = ReadAhead{at, wanted};
  Source_->StartReadAhead(End(), {Buffers_[1 - Current_].get() + at, wanted});
}

void ScanWindow::DiscardReadAhead() {
  if (!Ahead_) return;
  (void)Source_->FinishReadAhead();
  Ahead_.reset();
}

void ScanWindow::MoveOn(std::int64_t keepFrom) {
  for (auto& buffer : Buffers_) {
    if (!buffer) buffer.reset(new std::uint8_t[Capacity_]);  // left uninitialised: reads fill it
  }
  // An empty window reads the whole buffer at once; one with bytes to keep has read ahead.
  if (!Ahead_) StartReadAhead(Length_ == 0 ? 0 : Reserve_);
  const ReadAhead ahead = *Ahead_;
  const std::size_t got = Source_->FinishReadAhead();
  Ahead_.reset();
  const std::int64_t keep =
      std::clamp(keepFrom - static_cast<std::int64_t>(KeepBehind_),
                 std::max(Begin_, End() - static_cast<std::int64_t>(ahead.At)), End());
  const auto kept = static_cast<std::size_t>(End() - keep);
  const std::uint8_t* keptBytes = Window() + (Length_ - kept);
  Current_ = 1 - Current_;
  Offset_ = ahead.At - kept;
  std::copy_n(keptBytes, kept, Buffers_[Current_].get() + Offset_);
  Begin_ = keep;
  Length_ = kept + got;
  ShortRead_ = got < ahead.Wanted;
  if (!ShortRead_ && End() < SizeWhenRead_) StartReadAhead(Reserve_);
}

void ScanWindow::Drop() {
  DiscardReadAhead();
  Source_ = nullptr;
  Begin_ = 0;
  Offset_ = 0;
  Length_ = 0;
  ShortRead_ = false;
  Learned = Progress{};
}

bool ScanWindow::Serve(const RunState& run, std::int64_t position,
                       std::span<std::uint8_t> into) const {
  if (!IsCurrent(run) || position < Begin_ ||
      position > End() - static_cast<std::int64_t>(into.size())) {
    return false;
  }
  const auto offset = static_cast<std::size_t>(position - Begin_);
  std::copy_n(Window() + offset, into.size(), into.begin());
  return true;
}

}  // namespace zephran
