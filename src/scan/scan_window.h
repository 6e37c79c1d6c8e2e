// A large read-ahead of the file under scan, and what the search has learned from it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "console/files.h"
#include "formats/chain_memo.h"
#include "scan/signature_slot.h"

namespace zephran {

// Chunks of the scan and blocks of the copy.
inline constexpr std::size_t ScanChunkSize = 32768;
// Bytes read past a full chunk, so that a signature starting in it lies wholly in the buffer.
inline constexpr std::size_t ScanLookAhead = MaxSignatureLength;
inline constexpr std::size_t ScanBufferSize = ScanChunkSize + ScanLookAhead;

// Bytes read from the file in one transfer, and so the most the window holds.
inline constexpr std::size_t ScanWindowSize = std::size_t{1} << 20;
// Bytes kept before the search position when the window moves on, so that the header reads of
// a recogniser whose signature lies inside its file (a MOD tag 1,080 bytes in) hit the window.
inline constexpr std::size_t ScanWindowKeepBehind = 4096;
// The first read of a window that follows a question after which the file is read afresh: a
// file of many finds would otherwise read a whole window for each. One chunk
// with its look-ahead, the least that decides a hit in the pass's first chunk, as the chunked
// scan reads after every hit; each further read doubles, up to the whole window.
inline constexpr std::size_t ScanWindowFirstReach = (std::size_t{32} << 10) + 32;
// Pages of the file read for the walks of recognisers that reach beyond the window (a chain of
// chunks, sample headers further on): one read serves every field on the page.
inline constexpr std::size_t WalkPageSize = std::size_t{64} << 10;
inline constexpr std::size_t WalkPageCount = 16;

// Holds the bytes [Begin(), End()) of the SourceFile, read at the moments the chunked scan
// would have read them or earlier, and stands for the file while it is current: the same file,
// the same size snapshot, and nothing written since. Beside them it keeps pages of the file
// that recognisers' walks have read, and what those walks came to. A save may write into the
// very file under scan (by its name, a hard link, or a link it was reached through), and
// another program may rewrite the file while a question waits for its answer. So after every
// question, and before CopyOut creates a file, the window is in doubt: before anything it holds
// is used again, the file's identity is asked for, and the window stays only when that proves
// the file unchanged since the window began (ProvablyUnchanged: the same file, size and times,
// and times older than the window's first read by more than their granularity). Otherwise it
// is dropped, and what follows is read from the file as it then is. The writes of a save (the
// copy, a patch of the saved file) all come before that check.
//
// The window has two buffers: once its reads take the whole window, the file's next stretch is
// read ahead into the one (File::StartReadAhead) while the scan searches the other, under the
// same size snapshot. Moving on waits for that read and carries the kept bytes over in front
// of it. Whatever drops the window or starts it afresh waits for a read ahead in flight and
// throws its bytes away.
class ScanWindow {
 public:
  // The capacity of each buffer must hold the kept bytes and a whole chunk with its
  // look-ahead twice over.
  explicit ScanWindow(std::size_t capacity = ScanWindowSize,
                      std::size_t keepBehind = ScanWindowKeepBehind);
  // Waits for a read ahead in flight, whose buffer it would otherwise free under it.
  ~ScanWindow();
  ScanWindow(ScanWindow&&) = default;
  ScanWindow& operator=(ScanWindow&&) = default;

  // Makes the window fit for a pass from the cursor through `source` under its size snapshot:
  // drops everything when it is no longer current, and starts empty at the cursor when the
  // cursor lies outside it. What the search learned stays while it covers the cursor.
  void BeginPass(File& source, std::int64_t sizeSnapshot, std::int64_t cursor);
  // Moves on through the file: keeps the bytes from `keepFrom` less the keep-behind (at most
  // a chunk read and the keep-behind), and puts the next stretch of the file, from End() on
  // and up to the size snapshot, behind them. A read that falls short leaves ShortRead() set:
  // the file ended early or failed there. Unless it did, or the file ends, the stretch after
  // that is read ahead meanwhile.
  void MoveOn(std::int64_t keepFrom);
  // Forgets the bytes, a read ahead, the file they came from and all that was learned from
  // them; the next window is read whole.
  void Drop();
  // After a question or before a save, when the file may change: the window is checked
  // against the file before its next use, and dropped for a fresh view unless the file
  // provably did not change.
  void MayHaveChanged() { InDoubt_ = true; }
  // Drops the window when the file may have changed: the next window starts with a short read
  // and grows.
  void DropForAFreshView();

  // Copies bytes that lie inside a current window, or on pages of it read for the purpose,
  // into `into`; false when it cannot serve them, and a fresh read must.
  bool Serve(const File& source, std::int64_t sizeSnapshot, std::int64_t position,
             std::span<std::uint8_t> into);

  // What the walks of one kind of chain came to, while the window is current; a view that
  // remembers nothing otherwise.
  using Chain = ChainKind;
  ChainMemo::View ChainsFrom(const File& source, std::int64_t sizeSnapshot, Chain chain,
                             std::int64_t start);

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

  bool IsCurrent(const File& source, std::int64_t sizeSnapshot) const;
  // Keeps the window after MayHaveChanged only when the file provably did not change.
  void SettleDoubt();
  void StartAt(std::int64_t position);
  ReadAhead NextRead(std::size_t at);
  std::span<std::uint8_t> SpareFor(const ReadAhead& read);
  const std::uint8_t* Window() const { return Buffers_[Current_].get() + Offset_; }
  void ForgetWalks();
  // The page that holds `position`, read when it is not at hand; nullptr when it reads short.
  const std::vector<std::uint8_t>* PageAt(std::int64_t position);

  struct Page {
    std::int64_t Begin = -1;  // -1: empty
    std::vector<std::uint8_t> Bytes;
  };

  // A read ahead in flight, or done and not yet taken. Whatever replaces or forgets it waits
  // for it first; moving it hands it over.
  class PendingRead {
   public:
    PendingRead() = default;
    PendingRead(PendingRead&& other) noexcept;
    PendingRead& operator=(PendingRead&& other) noexcept;
    ~PendingRead() { Discard(); }

    void Start(File& file, ReadAhead read, std::int64_t position, std::span<std::uint8_t> into);
    explicit operator bool() const { return File_ != nullptr; }
    const ReadAhead& Read() const { return Read_; }
    // Waits for the read and returns the bytes it moved; nothing is pending afterwards.
    std::size_t Finish();
    void Discard();

   private:
    File* File_ = nullptr;
    ReadAhead Read_{};
  };

  std::size_t Capacity_;
  std::size_t KeepBehind_;
  // Declared before the buffers, so that moving a window over this one waits for this one's
  // read before its buffers go.
  PendingRead Ahead_;
  // Room before a read ahead for the bytes kept when the window moves on to it.
  std::size_t Reserve_;
  // The window's buffer and the spare one; allocated on first use, once.
  std::array<std::unique_ptr<std::uint8_t[]>, 2> Buffers_;
  std::size_t Current_ = 0;
  std::size_t Offset_ = 0;  // where Begin() lies in the current buffer
  // What the bytes stand for: the file and the size snapshot they were read under.
  File* Source_ = nullptr;
  std::int64_t SizeWhenRead_ = 0;
  // The file's identity taken before the window's first read, and whether the file may have
  // changed since the window was last used.
  std::optional<FileIdentity> IdentityWhenRead_;
  bool InDoubt_ = false;
  std::int64_t Begin_ = 0;
  std::size_t Length_ = 0;
  bool ShortRead_ = false;
  std::size_t Reach_;  // the most the next read takes
  std::array<Page, WalkPageCount> Pages_;
  std::size_t NextPage_ = 0;  // the page to reuse next
  std::size_t LastPage_ = 0;  // the page served last, looked at first
  std::array<ChainMemo, ChainKindCount> Chains_;
};

}  // namespace zephran
