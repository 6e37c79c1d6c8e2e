// A large read-ahead of the file under scan, and what the search has learned from it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "console/files.h"

namespace zephran {

struct RunState;

// Bytes read from the file in one transfer, and so the most the window holds.
inline constexpr std::size_t ScanWindowSize = std::size_t{1} << 20;
// Bytes kept before the search position when the window moves on, so that the header reads of
// a recogniser whose signature lies inside its file (a MOD tag 1,080 bytes in) hit the window.
inline constexpr std::size_t ScanWindowKeepBehind = 4096;

// Holds the bytes [Begin(), End()) of the SourceFile, read at the moments the chunked scan
// would have read them or earlier, and stands for the file while it is current: the same file,
// the same size snapshot, and nothing written since. A save may write into the very file under
// scan (by its name, a hard link, or a link it was reached through), so CopyOut drops the
// window before it creates a file; the writes that follow in that recogniser call (the copy, a
// patch of the saved file) come before the next pass reads a fresh window. A change that
// another program makes to the bytes without changing the size is seen once the window is
// read anew.
//
// The window has two buffers: while the scan searches the one, the file's next stretch is read
// ahead into the other (File::StartReadAhead), under the same size snapshot. Moving on waits
// for that read and carries the kept bytes over in front of it. Whatever drops the window or
// starts it afresh waits for a read ahead in flight and throws its bytes away.
class ScanWindow {
 public:
  // The capacity of each buffer must hold the kept bytes and a whole chunk with its
  // look-ahead twice over.
  explicit ScanWindow(std::size_t capacity = ScanWindowSize,
                      std::size_t keepBehind = ScanWindowKeepBehind);
  // Both wait for a read ahead in flight, whose buffer they would otherwise free under it.
  ~ScanWindow();
  ScanWindow& operator=(ScanWindow&& other);

  // Makes the window fit for a pass from the ScanCursor under the current FileSizeSnapshot:
  // drops everything when it is no longer current, and starts empty at the cursor when the
  // cursor lies outside it. What the search learned stays while it covers the cursor.
  void BeginPass(const RunState& run);
  // Moves on through the file: keeps the bytes from `keepFrom` less the keep-behind (at most
  // a chunk read and the keep-behind), and puts the next stretch of the file, from End() on
  // and up to the size snapshot, behind them. A read that falls short leaves ShortRead() set:
  // the file ended early or failed there. Unless it did, or the file ends, the stretch after
  // that is read ahead meanwhile.
  void MoveOn(std::int64_t keepFrom);
  // Forgets the bytes, a read ahead and the file they came from.
  void Drop();

  // Copies bytes that lie inside a current window into `into`; false when it cannot serve
  // them, and a fresh read must.
  bool Serve(const RunState& run, std::int64_t position, std::span<std::uint8_t> into) const;

  std::int64_t Begin() const { return Begin_; }
  std::int64_t End() const { return Begin_ + static_cast<std::int64_t>(Length_); }
  bool ShortRead() const { return ShortRead_; }
  std::span<const std::uint8_t> Bytes() const { return {Window(), Length_}; }

  // What the search has learned: no position in [SearchedFrom, SearchedTo) holds a hit, and
  // Found, when set, is the hit at SearchedTo. Kept across passes while the window is current.
  struct Progress {
    std::int64_t SearchedFrom = 0;
    std::int64_t SearchedTo = 0;
    std::optional<std::size_t> FoundSlot;
  };
  Progress Learned;

 private:
  // A read of the stretch from End() on, made into the spare buffer from its byte `At` on.
  struct ReadAhead {
    std::size_t At;
    std::size_t Wanted;
  };

  bool IsCurrent(const RunState& run) const;
  void StartAt(std::int64_t position);
  void StartReadAhead(std::size_t at);
  void DiscardReadAhead();
  const std::uint8_t* Window() const { return Buffers_[Current_].get() + Offset_; }

  std::size_t Capacity_;
  std::size_t KeepBehind_;
  // Room before a read ahead for the bytes kept when the window moves on to it.
  std::size_t Reserve_;
  // The window's buffer and the spare one; allocated on first use, once.
  std::array<std::unique_ptr<std::uint8_t[]>, 2> Buffers_;
  std::size_t Current_ = 0;
  std::size_t Offset_ = 0;  // where Begin() lies in the current buffer
  // What the bytes stand for: the file and the size snapshot they were read under.
  File* Source_ = nullptr;
  std::int64_t SizeWhenRead_ = 0;
  std::int64_t Begin_ = 0;
  std::size_t Length_ = 0;
  bool ShortRead_ = false;
  std::optional<ReadAhead> Ahead_;  // in flight, or done and not yet taken
};

}  // namespace zephran
