// The tags that audio writers put after the last frame or block of a stream: an APEv2 (or
// APEv1) tag, then an ID3v1 tag. Both belong to the find of the stream before them.
#pragma once

#include <cstdint>

#include "formats/chain_memo.h"
#include "formats/offset_reader.h"

namespace zephran {

// The offset after the APE tag and the ID3v1 tag that follow `at` at once, in that order, each
// when it is there and lies within the `room` bytes of the find; `at` when neither is. The walks
// of APE items are shared through `chains` among the hits of one file.
std::int64_t SkipTrailingTags(const OffsetReader& readAt, std::int64_t at, std::int64_t room,
                              const ChainMemo::View& chains = NoChainMemo());

}  // namespace zephran
