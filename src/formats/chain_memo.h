// What walks along a chain of blocks came to, remembered while the bytes they read stand.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zephran {

// The kinds whose walks along a chain of blocks are remembered, one memo each: MIDI tracks and
// VOC blocks to the chain's end, IT compressed sample blocks ItBlocksPerJump blocks at a time,
// FLAC metadata blocks to the audio and to the first comment block with a title, the CRCs of
// the aligned blocks of Ogg pages, MPEG audio frames to the end of the stream and (on the side)
// APE tag items to the footer, IFF chunks IffChunksPerJump chunks at a time.
enum class ChainKind { Midi, Voc, ItBlocks, FlacMetadata, OggPages, Mp3, IffChunks };
inline constexpr std::size_t ChainKindCount = 7;

// Where a walk that reaches a given block of the file under scan ends: the walk from a block
// depends only on the bytes from there on and the size snapshot, so hits whose chains join
// share the rest of the walk. Positions are absolute; a View translates the offsets of one find.
class ChainMemo {
 public:
  // What the walk from a block came to: the offset it ended at, or nullopt for a short read.
  using Outcome = std::optional<std::int64_t>;

  // One block of a chain as its kind reads it: the offset of the next block, or where the
  // chain ends.
  struct Link {
    std::optional<std::int64_t> Next;
    Outcome End{};

    static Link To(std::int64_t next) { return {next}; }
    static Link EndsAt(std::int64_t end) { return {std::nullopt, end}; }
    static Link ShortRead() { return {}; }
  };

  // What the walk from a block came to, and how many links it followed to get there.
  struct Reached {
    Outcome End;
    std::int64_t Links = 0;
  };

  class View {
   public:
    View(ChainMemo* memo, std::int64_t start) : Memo_(memo), Start_(start) {}
    // The outcome of the walk from the block at `offset` of this find, when it is known.
    std::optional<Outcome> Find(std::int64_t offset) const {
      const std::optional<Reached> known = FindReached(offset);
      if (!known) return std::nullopt;
      return known->End;
    }
    std::optional<Reached> FindReached(std::int64_t offset) const {
      if (Memo_ == nullptr || !Memo_->MayHold(Start_ + offset)) return std::nullopt;
      const auto known = Memo_->Ends_.find(Start_ + offset);
      if (known == Memo_->Ends_.end()) return std::nullopt;
      const Known& walk = known->second;
      if (walk.End == ShortRead) return Reached{Outcome{}, walk.Links};
      return Reached{walk.End - Start_, walk.Links};
    }
    void Remember(std::int64_t offset, Outcome outcome, std::int64_t links = 0) const {
      if (Memo_ == nullptr) return;
      if (Memo_->Ends_.size() >= MaxEntries) Memo_->Clear();  // bounds memory only
      Memo_->Filter_.set(Filtered(Start_ + offset));
      Memo_->Ends_[Start_ + offset] = {outcome ? *outcome + Start_ : ShortRead, links};
    }

    // The walk from the block at `offset`, `readLink(offset)` reading each block, that joins a
    // walk already remembered where it can and remembers the blocks it passes on the way.
    template <typename ReadLink>
    Outcome Walk(std::int64_t offset, ReadLink readLink) const {
      return WalkCounted(offset, readLink).End;
    }
    // The same walk, with the links followed from `offset` to its end.
    template <typename ReadLink>
    Reached WalkCounted(std::int64_t offset, ReadLink readLink) const {
      std::vector<std::pair<std::int64_t, std::int64_t>> passed;  // a block, the links before it
      Reached end;
      for (std::int64_t links = 0;; ++links) {
        if (const std::optional<Reached> known = FindReached(offset)) {
          end = {known->End, links + known->Links};
          break;
        }
        if (links % RememberEvery == 0) passed.emplace_back(offset, links);
        const Link read = readLink(offset);
        if (!read.Next) {
          end = {read.End, links};
          break;
        }
        offset = *read.Next;
      }
      for (const auto& [block, before] : passed) Remember(block, end.End, end.Links - before);
      return end;
    }

    // A fact of the block at `offset` that is no position (a check sum of its bytes), kept as it
    // is rather than counted from the find.
    std::optional<std::int64_t> FindFact(std::int64_t offset) const {
      if (Memo_ == nullptr || !Memo_->MayHold(Start_ + offset)) return std::nullopt;
      const auto known = Memo_->Ends_.find(Start_ + offset);
      if (known == Memo_->Ends_.end()) return std::nullopt;
      return known->second.End;
    }
    void RememberFact(std::int64_t offset, std::int64_t fact) const {
      if (Memo_ == nullptr) return;
      if (Memo_->Ends_.size() >= MaxEntries) Memo_->Clear();  // bounds memory only
      Memo_->Filter_.set(Filtered(Start_ + offset));
      Memo_->Ends_[Start_ + offset] = {fact, 0};
    }
    // The first offset at or after `offset` whose position in the file is a multiple of
    // `stride`, a power of two; counted from the find when the view remembers nothing.
    std::int64_t AlignedFrom(std::int64_t offset, std::int64_t stride) const {
      return ((Start_ + offset + stride - 1) & -stride) - Start_;
    }

    // A buffer that outlives the walks of one hit, for a kind that reads long stretches at
    // every hit (the frames of FLAC hits); nullptr when the view remembers nothing.
    std::vector<std::uint8_t>* Scratch() const {
      return Memo_ == nullptr ? nullptr : &Memo_->Scratch_;
    }

    // A memo of a second walk along the same blocks, one that comes to another outcome: held in
    // the same map, its keys SideKeys beyond this view's.
    View Side() const { return Space(1); }
    // The memo of the `space`th such walk (0 is this one), for `space` below 64.
    View Space(std::int64_t space) const { return {Memo_, Start_ + space * SideKeys}; }
    // The same memo seen from the block `offset` bytes into this find (a tag after the first).
    View At(std::int64_t offset) const { return {Memo_, Start_ + offset}; }

   private:
    ChainMemo* Memo_;
    std::int64_t Start_;
  };

  // Beyond the positions of any file under scan.
  static constexpr std::int64_t SideKeys = std::int64_t{1} << 56;

  View From(std::int64_t start) { return {this, start}; }
  void Clear() {
    if (Scratch_.capacity() > LargestScratchKept) std::vector<std::uint8_t>().swap(Scratch_);
    if (Ends_.empty()) return;
    Ends_.clear();
    Filter_.reset();
  }

  // A walk remembers one block in this many, which bounds the memory and leaves a walk that
  // joins a known chain at most this many blocks to go.
  static constexpr int RememberEvery = 16;

 private:
  static constexpr std::int64_t ShortRead = INT64_MIN;
  struct Known {
    std::int64_t End;
    std::int64_t Links;
  };
  static constexpr std::size_t MaxEntries = std::size_t{1} << 18;
  static constexpr std::size_t FilterBits = std::size_t{1} << 16;

  // Most lookups miss: a bit per hash of the positions held answers them without the map.
  static std::size_t Filtered(std::int64_t position) {
    return static_cast<std::size_t>(static_cast<std::uint64_t>(position) * 0x9E3779B97F4A7C15u >>
                                    48);
  }
  bool MayHold(std::int64_t position) const { return Filter_.test(Filtered(position)); }

  static constexpr std::size_t LargestScratchKept = std::size_t{1} << 20;

  std::unordered_map<std::int64_t, Known> Ends_;
  std::vector<std::uint8_t> Scratch_;
  std::bitset<FilterBits> Filter_;
};

// For walks that have nothing to remember: every lookup misses.
inline ChainMemo::View NoChainMemo() { return {nullptr, 0}; }

}  // namespace zephran
