// Builds Sun/NeXT audio files. Needs only the standard library and the byte builder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zephran::testing {

struct AuFixture {
  // Every field has a valid default: 100 bytes of 8-bit linear PCM mono at 8,000 Hz after a
  // header of 24 bytes and 8 zero bytes of annotation, as sound files of the old workstations
  // have it.
  // Where the header says the data begin. They are written there, or right after the header
  // and the annotation when those run further.
  std::uint32_t DataOffset = 32;
  std::vector<std::uint8_t> Annotation;  // written from 24, then zero bytes up to the data
  std::size_t DataBytes = 100;
  // The data size field, when it is not DataBytes (unknown, bogus or cut off).
  std::optional<std::uint32_t> StoredDataSize;
  std::uint32_t Encoding = 2;  // 8-bit linear PCM
  std::uint32_t SampleRate = 8000;
  std::uint32_t Channels = 1;

  std::vector<std::uint8_t> Build() const;
};

}  // namespace zephran::testing
