#include "support/midi_fixture.h"

#include <stdexcept>

#include "support/byte_builder.h"

namespace zephran::testing {

namespace {

constexpr std::uint32_t EventSize = 4;  // a delta time of one byte and a 3-byte event

// Track data of `bytes` bytes: notes of middle C switched on and off, then the end of the
// track; a remainder of 1 to 3 bytes after it is zero.
std::vector<std::uint8_t> TrackData(std::uint32_t bytes) {
  ByteBuilder data;
  if (bytes < EventSize) return data.Fill(bytes).Build();
  for (std::uint32_t event = 0; data.Size() + 2 * EventSize <= bytes; ++event) {
    if (event % 2 == 0) {
      data.U8(0x00).U8(0x90).U8(60).U8(100);  // note on, at once
    } else {
      data.U8(0x60).U8(0x80).U8(60).U8(0);  // note off, a quarter note later
    }
  }
  data.U8(0x00).U8(0xFF).U8(0x2F).U8(0x00);  // end of track
  return data.PadTo(bytes).Build();
}

}  // namespace

std::uint16_t MidiFixture::TrackCount() const {
  std::uint16_t tracks = 0;
  for (const MidiChunk& chunk : Chunks) tracks += chunk.Id == "MTrk";
  return tracks;
}

std::vector<std::uint8_t> MidiFixture::Build() const {
  auto header = ByteBuilder().Be16(Format).Be16(TrackCount()).Be16(Division).Build();
  header.resize(HeaderLength);
  ByteBuilder file;
  file.Ascii("MThd").Be32(StoredHeaderLength.value_or(HeaderLength)).Append(header);
  for (const MidiChunk& chunk : Chunks) {
    if (chunk.Id.size() != 4) throw std::logic_error("a chunk id has 4 bytes");
    file.Ascii(chunk.Id).Be32(chunk.StoredLength.value_or(chunk.DataBytes));
    if (chunk.Id == "MTrk") {
      file.Append(TrackData(chunk.DataBytes));
    } else {
      file.Fill(chunk.DataBytes);
    }
  }
  return file.Build();
}

}  // namespace zephran::testing
