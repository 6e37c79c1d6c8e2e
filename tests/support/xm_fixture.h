// Builds extended modules header by header, with the pattern and sample bytes present. Needs
// only the standard library and the byte builder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zephran::testing {

struct XmPattern {
  std::uint32_t HeaderLength = 9;  // 9 or more; the bytes after the standard 9 are zero
  std::uint16_t Rows = 25;
  // Packed notes, all of them empty: valid when it is Rows times the module's channels.
  std::uint16_t PackedSize = 100;
};

struct XmSample {
  std::uint32_t Length = 1000;  // bytes of 8-bit sample data, written after the sample headers
  // The length field, when it is not Length (a bogus sample whose data are not all there).
  std::optional<std::uint32_t> StoredLength;
};

struct XmInstrument {
  std::uint32_t HeaderSize = 263;  // 29 or more; the bytes after the sample count are zero
  std::vector<XmSample> Samples = {{}};
};

struct XmFixture {
  // Every field has a valid default: a 4-channel module of one pattern and one instrument with
  // one sample of 1,000 bytes, 1,748 bytes in all.
  std::string Title = "demo";  // up to 20 bytes, padded with zero bytes
  std::uint16_t Channels = 4;
  std::uint32_t HeaderSize = 276;  // from offset 60; 20 or more, the order table fills the rest
  // The header size field, when it is not HeaderSize; the patterns still begin at 60 +
  // HeaderSize.
  std::optional<std::uint32_t> StoredHeaderSize;
  std::vector<XmPattern> Patterns = {{}};
  std::vector<XmInstrument> Instruments = {{}};

  std::vector<std::uint8_t> Build() const;
};

}  // namespace zephran::testing
