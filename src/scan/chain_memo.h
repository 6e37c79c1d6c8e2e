// What walks along a chain of blocks came to, remembered while the bytes they read stand.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>

namespace zephran {

// Where a walk that reaches a given block of the file under scan ends: the walk from a block
// depends only on the bytes from there on and the size snapshot, so hits whose chains join
// share the rest of the walk. Positions are absolute; a View translates the offsets of one find.
class ChainMemo {
 public:
  // What the walk from a block came to: the offset it ended at, or nullopt for a short read.
  using Outcome = std::optional<std::int64_t>;

  class View {
   public:
    View(ChainMemo* memo, std::int64_t start) : Memo_(memo), Start_(start) {}
    // The outcome of the walk from the block at `offset` of this find, when it is known.
    std::optional<Outcome> Find(std::int64_t offset) const {
      if (Memo_ == nullptr) return std::nullopt;
      const auto known = Memo_->Ends_.find(Start_ + offset);
      if (known == Memo_->Ends_.end()) return std::nullopt;
      if (known->second == ShortRead) return Outcome{};
      return known->second - Start_;
    }
    void Remember(std::int64_t offset, Outcome outcome) const {
      if (Memo_ == nullptr) return;
      if (Memo_->Ends_.size() >= MaxEntries) Memo_->Ends_.clear();  // bounds memory only
      Memo_->Ends_[Start_ + offset] = outcome ? *outcome + Start_ : ShortRead;
    }

   private:
    ChainMemo* Memo_;
    std::int64_t Start_;
  };

  View From(std::int64_t start) { return {this, start}; }
  void Clear() { Ends_.clear(); }

  // A walk remembers one block in this many, which bounds the memory and leaves a walk that
  // joins a known chain at most this many blocks to go.
  static constexpr int RememberEvery = 16;

 private:
  static constexpr std::int64_t ShortRead = INT64_MIN;
  static constexpr std::size_t MaxEntries = std::size_t{1} << 18;
  std::unordered_map<std::int64_t, std::int64_t> Ends_;
};

// For walks that have nothing to remember: every lookup misses.
inline ChainMemo::View NoChainMemo() { return {nullptr, 0}; }

}  // namespace zephran
