// The memo of chain walks: what it gives back, and that a cleared memo gives back nothing it
// held before, whatever is remembered after.
#include "formats/chain_memo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace zephran::testing {
namespace {

constexpr std::int64_t Walks = std::int64_t{1} << 16;

// Remembers a walk from every position of one parity: each ends 1,000 bytes on.
void RememberEvery(ChainMemo::View view, std::int64_t parity) {
  for (std::int64_t walk = 0; walk < Walks; ++walk) {
    const std::int64_t block = 2 * walk + parity;
    view.Remember(block, block + 1000);
  }
}

// A lookup that knows the walk: what it came to, which may be a short read.
std::optional<ChainMemo::Outcome> Known(ChainMemo::Outcome outcome) { return outcome; }

TEST(ChainMemo, GivesBackWhatAWalkCameToInTheOffsetsOfEachFind) {
  ChainMemo memo;
  memo.From(5000).Remember(100, 700);
  memo.From(5000).Remember(300, std::nullopt);  // a walk that read short
  EXPECT_EQ(memo.From(5000).Find(100), Known(700));
  EXPECT_EQ(memo.From(5100).Find(0), Known(600)) << "a find that starts later";
  EXPECT_EQ(memo.From(5000).Find(300), Known(std::nullopt));
  EXPECT_EQ(memo.From(5000).Find(200), std::nullopt);
  EXPECT_EQ(NoChainMemo().Find(100), std::nullopt);
}

TEST(ChainMemo, AClearedMemoForgetsEveryWalkItHeld) {
  ChainMemo memo;
  const ChainMemo::View view = memo.From(0);
  RememberEvery(view, 0);
  memo.Clear();
  // Walks at other positions, enough to be remembered at every place the memo looks first.
  RememberEvery(view, 1);
  std::int64_t forgotten = 0;
  std::int64_t kept = 0;
  for (std::int64_t walk = 0; walk < Walks; ++walk) {
    if (!view.Find(2 * walk)) ++forgotten;
    if (view.Find(2 * walk + 1) == Known(2 * walk + 1001)) ++kept;
  }
  EXPECT_EQ(forgotten, Walks) << "walks remembered before the clear";
  EXPECT_EQ(kept, Walks) << "walks remembered after it";
}

}  // namespace
}  // namespace zephran::testing
