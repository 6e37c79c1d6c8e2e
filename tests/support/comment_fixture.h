// Builds Vorbis comment structures, the tags of Ogg streams and FLAC files. Needs only the
// standard library and the byte builder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zephran::testing {

struct CommentFixture {
  std::string Vendor = "ZEPHRAN fixture";
  std::vector<std::string> Entries;  // "KEY=value" each
  // The entry count field, when it is not the number of entries.
  std::optional<std::uint32_t> StoredCount;

  std::vector<std::uint8_t> Build() const;
};

// The entries a fixture's tags hold: a filler entry of `fillerBytes` bytes when that is not
// 0, then "key=title" when there is a title.
std::vector<std::string> TagEntries(const std::optional<std::string>& title, const std::string& key,
                                    std::size_t fillerBytes);

}  // namespace zephran::testing
