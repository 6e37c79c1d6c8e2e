#include "scan/scan_window.h"

#include <algorithm>

namespace zephran {

ScanWindow::ScanWindow(std::size_t capacity, std::size_t keepBehind)
    : Capacity_(std::max(capacity, 2 * (keepBehind + ScanBufferSize))), KeepBehind_(keepBehind) {}

bool ScanWindow::IsCurrent(const File& source, std::int64_t sizeSnapshot) const {
  return Source_ == &source && sizeSnapshot == SizeWhenRead_;
}

void ScanWindow::StartAt(std::int64_t position) {
  Begin_ = position;
  Length_ = 0;
  ShortRead_ = false;
  Learned = Progress{position, position, std::nullopt};
}

void ScanWindow::BeginPass(File& source, std::int64_t sizeSnapshot, std::int64_t cursor) {
  if (!IsCurrent(source, sizeSnapshot)) {
    Source_ = &source;
    SizeWhenRead_ = sizeSnapshot;
    StartAt(cursor);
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

void ScanWindow::MoveOn(std::int64_t keepFrom) {
  if (!Buffer_) Buffer_.reset(new std::uint8_t[Capacity_]);  // left uninitialised: reads fill it
  const auto half = static_cast<std::int64_t>(Capacity_ / 2);
  const std::int64_t keep = std::clamp(keepFrom - static_cast<std::int64_t>(KeepBehind_),
                                       std::max(Begin_, End() - half), End());
  const auto dropped = static_cast<std::size_t>(keep - Begin_);
  std::copy(Buffer_.get() + dropped, Buffer_.get() + Length_, Buffer_.get());
  Begin_ = keep;
  Length_ -= dropped;
  const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(
      static_cast<std::int64_t>(Capacity_ - Length_), SizeWhenRead_ - End()));
  const std::size_t got = Source_->ReadAt(End(), {Buffer_.get() + Length_, wanted});
  Length_ += got;
  if (got < wanted) ShortRead_ = true;
}

void ScanWindow::Drop() {
  Source_ = nullptr;
  Begin_ = 0;
  Length_ = 0;
  ShortRead_ = false;
  Learned = Progress{};
}

bool ScanWindow::Serve(const File& source, std::int64_t sizeSnapshot, std::int64_t position,
                       std::span<std::uint8_t> into) const {
  if (!IsCurrent(source, sizeSnapshot) || position < Begin_ ||
      position > End() - static_cast<std::int64_t>(into.size())) {
    return false;
  }
  const auto offset = static_cast<std::size_t>(position - Begin_);
  std::copy_n(Buffer_.get() + offset, into.size(), into.begin());
  return true;
}

}  // namespace zephran
