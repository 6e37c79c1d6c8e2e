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
  // "16CH", 8 for "FLT8", "CD81", "OKTA" and "OCTA", 6 for "CD61", 1 to 3 for "TDZ1" to "TDZ3",
  // and 4 for "M.K." or any tag that names none.
  int Channels() const;
  // StarTrekker's "FLT8" stores each 8-channel pattern as two 4-channel ones in a row; its order
  // table holds the even numbers of the first halves (0, 2, 4, ...).
  bool PairedPatterns() const { return Tag == "FLT8"; }
  // The patterns stored: the highest order entry + 1, whatever the song length; for "FLT8" the
  // 4-channel halves, the highest entry + 2.
  int PatternCount() const;
  // The module: header, patterns of 64 rows that play sample 1, then the sample data.
  std::vector<std::uint8_t> Build() const;
};

}  // namespace zephran::testing
