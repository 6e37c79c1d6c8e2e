// Standard MIDI files: the header chunk and the "MTrk" chunks that follow it without a gap.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace zephran {

inline constexpr std::int64_t MidiStep = 4;

// Reads into.size() bytes at an offset from the first byte of "MThd"; true when the read falls
// short (the bytes lie outside the scanned file or are cut off by its end).
using MidiReadAt = std::function<bool(std::int64_t offset, std::span<std::uint8_t> into)>;

// The size of the MIDI file that opens with "MThd": its header chunk, taken as the lowest byte
// of the header length + 8 bytes, and every "MTrk" chunk after it up to the first chunk with
// another id or the end of the scanned file, `room` bytes from the start. nullopt when a read
// falls short or the file would end beyond the scanned file.
std::optional<std::int64_t> MeasureMidi(const MidiReadAt& readAt, std::int64_t room);

}  // namespace zephran
