/*
 * Walks the length-prefixed entries in order, one offset moving past the vendor string, the count
 * and each entry, until a title with a value turns up. Each length is checked against the bytes
 * left before it is used.
 */
#include "formats/vorbis_comment.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "formats/byte_fields.h"

namespace zephran {

namespace {

constexpr std::string_view TitleKey = "TITLE=";

std::uint8_t AsciiUpper(std::uint8_t byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<std::uint8_t>(byte - 'a' + 'A') : byte;
}

bool IsTitleEntry(std::span<const std::uint8_t> entry) {
  // The size test comes first because std::equal gets no end for the entry.
  return entry.size() >= TitleKey.size() &&
         std::equal(TitleKey.begin(), TitleKey.end(), entry.begin(),
                    [](char key, std::uint8_t byte) {
                      return static_cast<std::uint8_t>(key) == AsciiUpper(byte);
                    });
}

}  // namespace

std::optional<std::string> FindTitleComment(std::span<const std::uint8_t> comments) {
  const std::optional<std::uint32_t> vendorLength = Le32At(comments, 0);
  if (!vendorLength) return std::nullopt;
  std::size_t at = 4;
  // The length field was read, so at least 4 bytes exist and the subtraction cannot wrap.
  if (*vendorLength > comments.size() - at) return std::nullopt;
  at += *vendorLength;
  const std::optional<std::uint32_t> count = Le32At(comments, at);
  if (!count) return std::nullopt;
  at += 4;
  // Every entry takes at least its length field, so the walk ends with the bytes whatever the
  // count claims.
  for (std::uint32_t i = 0; i < *count; ++i) {
    const std::optional<std::uint32_t> length = Le32At(comments, at);
    if (!length) return std::nullopt;
    at += 4;
    if (*length > comments.size() - at) return std::nullopt;
    const auto entry = comments.subspan(at, *length);
    at += *length;
    // A bare "TITLE=" is passed over, so a later entry can still supply the title; "title=Abc", 9
    // bytes, yields the 3 after the key.
    if (IsTitleEntry(entry) && entry.size() > TitleKey.size()) {
      const auto value = entry.subspan(TitleKey.size());
      return std::string(value.begin(), value.end());
    }
  }
  return std::nullopt;
}

}  // namespace zephran
