// Builds ProTracker-family modules field by field, with the pattern and sample bytes present.
// Needs only the standard library and the byte builder.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zephran::testing {

struct ModFixture {
  // Every field has a valid default: a 4-channel "M.K." module of one pattern and one sample.
  std::string Title = "demo tune";  // up to 20 bytes, padded with zero bytes
  std::string Tag = "M.K.";         // 4 bytes at module offset 1080
  std::uint8_t SongLength = 1;
  std::array<std::uint8_t, 128> OrderTable{};  // pattern numbers
  // Sample lengths in 2-byte words; the data of sample k follow the patterns, in order.
  std::array<std::uint16_t, 31> SampleWords{16};

  // The channel count the tag names: a digit before "CHN" or "TZ ", 10 to 16 for "10CH" to
  // "16CH", and 4 for "M.K." or any tag that names none.
  int Channels() const;
  // The patterns stored: the highest order entry + 1, whatever the song length.
  int PatternCount() const;
  // The module: header, patterns of 64 rows that play sample 1, then the sample data.
  std::vector<std::uint8_t> Build() const;
};

}  // namespace zephran::testing
