// Builds standard MIDI files chunk by chunk. Needs only the standard library and the byte
// builder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zephran::testing {

struct MidiChunk {
  std::string Id = "MTrk";      // 4 bytes
  std::uint32_t DataBytes = 0;  // bytes of data written after the length field
  // The big-endian length field, when it is not DataBytes (a bogus or cut-off chunk).
  std::optional<std::uint32_t> StoredLength;
};

struct MidiFixture {
  // Every field has a valid default: a format 1 file of two tracks of 100 and 200 data bytes.
  // Bytes of header data: the 6 standard bytes, cut short or followed by zero bytes.
  std::uint8_t HeaderLength = 6;
  // The lowest byte of the header chunk's length, when it is not HeaderLength.
  std::optional<std::uint8_t> StoredHeaderLength;
  std::uint16_t Format = 1;
  std::uint16_t Division = 96;  // ticks per quarter note
  std::vector<MidiChunk> Chunks = {{.DataBytes = 100}, {.DataBytes = 200}};

  // The track count in the header: the "MTrk" chunks listed.
  std::uint16_t TrackCount() const;
  // The header chunk, then each chunk. A track chunk of 4 or more bytes holds notes and ends
  // with the end-of-track event (valid MIDI when its size is a multiple of 4); other chunks
  // hold zero bytes.
  std::vector<std::uint8_t> Build() const;
};

}  // namespace zephran::testing
