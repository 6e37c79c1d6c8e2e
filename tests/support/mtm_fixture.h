// MultiTracker modules built from named fields: the 66-byte header, the sample records, the
// order table, the tracks, the pattern table, the comment and the sample data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zephran::testing {

struct MtmFixture {
  std::string Title = "demo song";
  std::uint16_t TrackCount = 4;
  std::uint8_t LastPattern = 0;  // patterns are numbered from 0
  std::uint8_t LastOrder = 0;
  std::uint8_t Channels = 4;
  std::string Comment;
  std::vector<std::uint32_t> SampleLengths = {64};
  // False leaves the sample data out, for lengths no file could hold.
  bool SampleData = true;

  std::vector<std::uint8_t> Build() const;
};

}  // namespace zephran::testing
