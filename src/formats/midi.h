// Standard MIDI files: the header chunk and the "MTrk" chunks that follow it without a gap.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "formats/chain_memo.h"
#include "formats/kind.h"
#include "formats/offset_reader.h"
#include "formats/strict.h"

namespace zephran {

inline constexpr std::int64_t MidiStep = 4;

// The size of the MIDI file that opens with "MThd": its header chunk, taken as the lowest byte
// of the header length + 8 bytes, and every "MTrk" chunk after it up to the first chunk with
// another id or the end of the scanned file, `room` bytes from the start. nullopt when a read
// falls short or the file would end beyond the scanned file. The walk from a chunk on is
// remembered in `chains` and taken from it when known.
std::optional<std::int64_t> MeasureMidi(const OffsetReader& readAt, std::int64_t room,
                                        ChainMemo::View chains = NoChainMemo());

// What /STRICT holds a MIDI file to: a header chunk of length 6, format 0, 1 or 2, a track
// count of 1 or more, a time division in ticks or in one of the four SMPTE frame rates, and a
// track chunk after the header.
struct MidiRule {
  static constexpr std::string_view HeaderLength = "header length 6";
  static constexpr std::string_view Format = "format 0, 1 or 2";
  static constexpr std::string_view TrackCount = "track count of 1 or more";
  static constexpr std::string_view Division = "time division in ticks or SMPTE frames";
  static constexpr std::string_view Tracks = "a track chunk";
};

StrictBreak StrictMidi(const OffsetReader& readAt, std::int64_t size);

Recognised RecogniseMidi(const Hit& hit);

}  // namespace zephran
