#include "scan/scan_window.h"

#include <algorithm>

namespace zephran {

static_assert(ScanWindowFirstReach == ScanBufferSize);

ScanWindow::ScanWindow(std::size_t capacity, std::size_t keepBehind)
    : Capacity_(std::max(capacity, 2 * (keepBehind + ScanBufferSize))),
      KeepBehind_(keepBehind),
      Reach_(Capacity_) {}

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
    ForgetWalks();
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
      static_cast<std::int64_t>(std::min(Capacity_ - Length_, Reach_)), SizeWhenRead_ - End()));
  const std::size_t got = Source_->ReadAt(End(), {Buffer_.get() + Length_, wanted});
  Length_ += got;
  if (got < wanted) ShortRead_ = true;
  Reach_ = std::min(Capacity_, 2 * Reach_);
}

void ScanWindow::Drop() {
  Source_ = nullptr;
  Begin_ = 0;
  Length_ = 0;
  ShortRead_ = false;
  Learned = Progress{};
  Reach_ = Capacity_;
  ForgetWalks();
}

void ScanWindow::DropForAFreshView() {
  Drop();
  Reach_ = std::min(Capacity_, ScanWindowFirstReach);
}

void ScanWindow::ForgetWalks() {
  for (Page& page : Pages_) page.Begin = -1;  // the buffers stay for the next pages
  for (ChainMemo& chains : Chains_) chains.Clear();
}

const std::vector<std::uint8_t>* ScanWindow::PageAt(std::int64_t position) {
  constexpr auto Size = static_cast<std::int64_t>(WalkPageSize);
  const std::int64_t begin = position / Size * Size;
  if (Pages_[LastPage_].Begin == begin) return &Pages_[LastPage_].Bytes;
  for (std::size_t index = 0; index < Pages_.size(); ++index) {
    if (Pages_[index].Begin != begin) continue;
    LastPage_ = index;
    return &Pages_[index].Bytes;
  }
  LastPage_ = NextPage_;
  Page& page = Pages_[NextPage_];
  NextPage_ = (NextPage_ + 1) % Pages_.size();
  page.Begin = -1;
  page.Bytes.resize(static_cast<std::size_t>(std::min(Size, SizeWhenRead_ - begin)));
  if (Source_->ReadAt(begin, page.Bytes) < page.Bytes.size()) return nullptr;
  page.Begin = begin;
  return &page.Bytes;
}

bool ScanWindow::Serve(const File& source, std::int64_t sizeSnapshot, std::int64_t position,
                       std::span<std::uint8_t> into) {
  if (!IsCurrent(source, sizeSnapshot)) return false;
  const auto size = static_cast<std::int64_t>(into.size());
  if (position >= Begin_ && position <= End() - size) {
    std::copy_n(Buffer_.get() + (position - Begin_), into.size(), into.begin());
    return true;
  }
  // A field beyond the window: from the pages, as far as the size snapshot reaches. A page
  // that reads short is not kept, and the field is then read on its own.
  if (position < 0 || size > static_cast<std::int64_t>(WalkPageSize) ||
      position > SizeWhenRead_ - size) {
    return false;
  }
  std::size_t done = 0;
  while (done < into.size()) {
    const std::int64_t at = position + static_cast<std::int64_t>(done);
    const std::vector<std::uint8_t>* page = PageAt(at);
    if (page == nullptr) return false;
    const auto from = static_cast<std::size_t>(at % static_cast<std::int64_t>(WalkPageSize));
    const std::size_t count = std::min(into.size() - done, page->size() - from);
    std::copy_n(page->begin() + static_cast<std::ptrdiff_t>(from), count, into.begin() + done);
    done += count;
  }
  return true;
}

ChainMemo::View ScanWindow::ChainsFrom(const File& source, std::int64_t sizeSnapshot,
                                       ChainKind chain, std::int64_t start) {
  if (!IsCurrent(source, sizeSnapshot)) return NoChainMemo();
  return Chains_[static_cast<std::size_t>(chain)].From(start);
}

}  // namespace zephran
