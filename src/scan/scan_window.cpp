#include "scan/scan_window.h"

#include <algorithm>
#include <utility>

namespace zephran {

static_assert(ScanWindowFirstReach == ScanBufferSize);

ScanWindow::PendingRead::PendingRead(PendingRead&& other) noexcept
    : File_(std::exchange(other.File_, nullptr)), Read_(other.Read_) {}

ScanWindow::PendingRead& ScanWindow::PendingRead::operator=(PendingRead&& other) noexcept {
  if (this != &other) {
    Discard();
    File_ = std::exchange(other.File_, nullptr);
    Read_ = other.Read_;
  }
  return *this;
}

void ScanWindow::PendingRead::Start(File& file, ReadAhead read, std::int64_t position,
                                    std::span<std::uint8_t> into) {
  Discard();
  File_ = &file;
  Read_ = read;
  file.StartReadAhead(position, into);
}

std::size_t ScanWindow::PendingRead::Finish() {
  File* file = std::exchange(File_, nullptr);
  return file != nullptr ? file->FinishReadAhead() : 0;
}

void ScanWindow::PendingRead::Discard() { (void)Finish(); }

ScanWindow::ScanWindow(std::size_t capacity, std::size_t keepBehind)
    : Capacity_(std::max(capacity, 2 * (keepBehind + ScanBufferSize))),
      KeepBehind_(keepBehind),
      Reserve_(keepBehind + ScanBufferSize),
      Reach_(Capacity_) {}

ScanWindow::~ScanWindow() { Ahead_.Discard(); }

bool ScanWindow::IsCurrent(const File& source, std::int64_t sizeSnapshot) const {
  return Source_ == &source && sizeSnapshot == SizeWhenRead_;
}

void ScanWindow::StartAt(std::int64_t position) {
  Ahead_.Discard();
  Begin_ = position;
  Offset_ = 0;
  Length_ = 0;
  ShortRead_ = false;
  Learned = Progress{position, position, std::nullopt};
}

void ScanWindow::SettleDoubt() {
  if (!InDoubt_) return;
  InDoubt_ = false;
  if (Source_ != nullptr && IdentityWhenRead_) {
    const std::optional<FileIdentity> now = Source_->Identify();
    if (now && ProvablyUnchanged(*IdentityWhenRead_, *now)) return;
  }
  DropForAFreshView();
}

void ScanWindow::BeginPass(File& source, std::int64_t sizeSnapshot, std::int64_t cursor) {
  SettleDoubt();
  if (!IsCurrent(source, sizeSnapshot)) {
    Source_ = &source;
    SizeWhenRead_ = sizeSnapshot;
    IdentityWhenRead_ = source.Identify();  // before the window's first read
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

// The next read: the stretch from End() on, as far as the reach and the size snapshot go, into
// the spare buffer from its byte `at` on.
ScanWindow::ReadAhead ScanWindow::NextRead(std::size_t at) {
  const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(
      static_cast<std::int64_t>(std::min(Capacity_ - at, Reach_)), SizeWhenRead_ - End()));
  Reach_ = std::min(Capacity_, 2 * Reach_);
  return {at, wanted};
}

std::span<std::uint8_t> ScanWindow::SpareFor(const ReadAhead& read) {
  return {Buffers_[1 - Current_].get() + read.At, read.Wanted};
}

void ScanWindow::MoveOn(std::int64_t keepFrom) {
  for (auto& buffer : Buffers_) {
    if (!buffer) buffer.reset(new std::uint8_t[Capacity_]);  // left uninitialised: reads fill it
  }
  // The stretch read ahead, or else read now: an empty window takes the whole buffer, one with
  // bytes to keep leaves room for them.
  ReadAhead read{};
  std::size_t got = 0;
  if (Ahead_) {
    read = Ahead_.Read();
    got = Ahead_.Finish();
  } else {
    read = NextRead(Length_ == 0 ? 0 : Reserve_);
    got = Source_->ReadAt(End(), SpareFor(read));
  }
  const std::int64_t keep =
      std::clamp(keepFrom - static_cast<std::int64_t>(KeepBehind_),
                 std::max(Begin_, End() - static_cast<std::int64_t>(read.At)), End());
  const auto kept = static_cast<std::size_t>(End() - keep);
  const std::uint8_t* keptBytes = Window() + (Length_ - kept);
  Current_ = 1 - Current_;
  Offset_ = read.At - kept;
  std::copy_n(keptBytes, kept, Buffers_[Current_].get() + Offset_);
  Begin_ = keep;
  Length_ = kept + got;
  ShortRead_ = got < read.Wanted;
  // Reads ahead only while the reads take the whole window: after a question the file is read
  // afresh in growing steps, and a find close behind would throw a read ahead away.
  if (!ShortRead_ && End() < SizeWhenRead_ && Reach_ == Capacity_) {
    const ReadAhead next = NextRead(Reserve_);
    Ahead_.Start(*Source_, next, End(), SpareFor(next));
  }
}

void ScanWindow::Drop() {
  Ahead_.Discard();
  Source_ = nullptr;
  IdentityWhenRead_.reset();
  InDoubt_ = false;
  Begin_ = 0;
  Offset_ = 0;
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
  SettleDoubt();
  if (!IsCurrent(source, sizeSnapshot)) return false;
  const auto size = static_cast<std::int64_t>(into.size());
  if (position >= Begin_ && position <= End() - size) {
    std::copy_n(Window() + (position - Begin_), into.size(), into.begin());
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
  SettleDoubt();
  if (!IsCurrent(source, sizeSnapshot)) return NoChainMemo();
  return Chains_[static_cast<std::size_t>(chain)].From(start);
}

}  // namespace zephran
