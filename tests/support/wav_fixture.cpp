#include "support/wav_fixture.h"

#include "support/byte_builder.h"

namespace zephran::testing {

std::vector<std::uint8_t> BuildWave(std::uint32_t dataBytes) {
  return ByteBuilder()
      .Ascii("RIFF")
      .Le32(dataBytes + 4)
      .Ascii("WAVE")
      .Fill(dataBytes, 0x80)
      .Build();
}

}  // namespace zephran::testing
