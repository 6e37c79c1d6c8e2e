/*
 * Serialises the vendor string and the entries, each behind its length in bytes as a 32-bit
 * little-endian number, with the entry count between them.
 */
#include "support/comment_fixture.h"

#include "support/byte_builder.h"

namespace zephran::testing {

std::vector<std::uint8_t> CommentFixture::Build() const {
  ByteBuilder bytes;
  bytes.Le32(static_cast<std::uint32_t>(Vendor.size())).Ascii(Vendor);
  // An override changes this field alone; all the entries are still written.
  bytes.Le32(StoredCount.value_or(static_cast<std::uint32_t>(Entries.size())));
  for (const std::string& entry : Entries) {
    bytes.Le32(static_cast<std::uint32_t>(entry.size())).Ascii(entry);
  }
  return bytes.Build();
}

std::vector<std::string> TagEntries(const std::optional<std::string>& title, const std::string& key,
                                    std::size_t fillerBytes) {
  std::vector<std::string> entries;
  const std::string fillerKey = "COMMENT=";
  if (fillerBytes > 0) {
    // The size asked for includes the key: 20 gives "COMMENT=" and 12 filler letters.
    entries.push_back(fillerKey + std::string(fillerBytes - fillerKey.size(), 'x'));
  }
  if (title) entries.push_back(key + "=" + *title);
  return entries;
}

}  // namespace zephran::testing
