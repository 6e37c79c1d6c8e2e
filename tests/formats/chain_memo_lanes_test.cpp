// The memo's counts of links and its lanes: a walk that joins a remembered one learns how many
// links lie ahead, and the lanes of one memo never give back each other's walks.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "formats/chain_memo.h"

namespace zephran::testing {
namespace {

// A chain of blocks 10 bytes apart from 0 to 1,000, where it ends.
ChainMemo::Link TenApart(std::int64_t block) {
  if (block >= 1000) return ChainMemo::Link::EndsAt(block);
  return ChainMemo::Link::To(block + 10);
}

TEST(ChainMemoLinks, AWalkThatJoinsARememberedOneCountsEveryLinkToTheEnd) {
  ChainMemo memo;
  int reads = 0;
  const auto counted = [&reads](std::int64_t block) {
    ++reads;
    return TenApart(block);
  };
  const ChainMemo::Reached first = memo.From(0).WalkCounted(0, counted);
  EXPECT_EQ(first.End, std::optional<std::int64_t>(1000));
  EXPECT_EQ(first.Links, 100);
  for (const std::int64_t start : {10, 150, 990, 1000}) {
    SCOPED_TRACE(start);
    reads = 0;
    const ChainMemo::Reached later = memo.From(0).WalkCounted(start, counted);
    EXPECT_EQ(later.End, std::optional<std::int64_t>(1000));
    EXPECT_EQ(later.Links, (1000 - start) / 10);
    EXPECT_LE(reads, ChainMemo::RememberEvery);
  }
}

TEST(ChainMemoLinks, LanesOfOneMemoKeepTheirWalksApart) {
  ChainMemo memo;
  const ChainMemo::View plain = memo.From(500);
  plain.Remember(0, 100, 3);
  plain.Lane(1).Remember(0, std::nullopt, 7);
  EXPECT_EQ(plain.FindReached(0)->End, std::optional<std::int64_t>(100));
  EXPECT_EQ(plain.FindReached(0)->Links, 3);
  EXPECT_EQ(plain.Lane(1).FindReached(0)->End, std::nullopt);
  EXPECT_EQ(plain.Lane(1).FindReached(0)->Links, 7);
  EXPECT_EQ(memo.From(400).Lane(1).Find(100),
            std::optional<ChainMemo::Outcome>(ChainMemo::Outcome{}))
      << "the same block seen from another find";
  EXPECT_EQ(plain.Lane(2).Find(0), std::nullopt);
}

}  // namespace
}  // namespace zephran::testing
