// Scream Tracker 2 songs built from named fields: the 48-byte header, 31 instrument records,
// the order list, the patterns, then the sample data on paragraph bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zephran::testing {

struct StmSampleFixture {
  std::uint16_t Length = 0;  // in bytes; 0 leaves the record empty
  // Paragraphs from the song start; unset: the next free one behind the patterns (0 for an
  // empty record). No data are stored at paragraph 0, where the header stands.
  std::optional<std::uint16_t> Paragraph;
};

struct StmFixture {
  std::string Title = "demo song";
  std::uint8_t PatternCount = 1;
  // Instrument records from record 0 on; the rest of the 31 are empty.
  std::vector<StmSampleFixture> Samples = {{.Length = 64}};

  // The whole song. Sample data share a paragraph when their records say so; the longest of
  // them, or the one placed farthest, ends the song.
  std::vector<std::uint8_t> Build() const;
};

}  // namespace zephran::testing
