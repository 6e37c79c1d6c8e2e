// Standard MIDI files: the header chunk and the "MTrk" chunks that follow it without a gap.
#pragma once

#include <cstdint>
#include <optional>

#include "formats/chain_memo.h"
#include "formats/kind.h"
#include "formats/offset_reader.h"

namespace zephran {

inline constexpr std::int64_t MidiStep = 4;

// The size of the MIDI file that opens with "MThd": its header chunk, taken as the lowest byte
// of the header length + 8 bytes, and every "MTrk" chunk after it up to the first chunk with
// another id or the end of the scanned file, `room` bytes from the start. nullopt when a read
// falls short or the file would end beyond the scanned file. The walk from a chunk on is
// remembered in `chains` and taken from it when known.
std::optional<std::int64_t> MeasureMidi(const OffsetReader& readAt, std::int64_t room,
                                        ChainMemo::View chains = NoChainMemo());

Recognised RecogniseMidi(const Hit& hit);

}  // namespace zephran
