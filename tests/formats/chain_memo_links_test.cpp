// The memo's counts of links: a walk that joins a remembered one learns how many links lie
// ahead.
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

}  // namespace
}  // namespace zephran::testing
