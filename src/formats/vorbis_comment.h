// Vorbis comments, the tags of Ogg streams and FLAC files: a vendor string, then a count of
// "KEY=value" entries, every length a 32-bit little-endian field, the values UTF-8.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace zephran {

// The value of the first TITLE entry (the key in any letter case) whose value is not empty, as
// its bytes. The bytes may end early, as a packet read only up to a cap does: the entries that
// lie wholly inside them are searched, the rest are not.
std::optional<std::string> FindTitleComment(std::span<const std::uint8_t> comments);

}  // namespace zephran
