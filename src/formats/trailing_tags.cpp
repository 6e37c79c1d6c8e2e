#include "formats/trailing_tags.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "formats/byte_fields.h"

namespace zephran {

namespace {

// An APEv2 (or APEv1) tag: items between an optional 32-byte header and a 32-byte footer, each
// of which begins with "APETAGEX" and gives the size of the items and the footer.
using ApeHeader = HeaderBytes<32>;
constexpr std::int64_t ApeHeaderSize = 32;
constexpr std::size_t ApeTagSizeAt = 12;
constexpr std::size_t ApeFlagsAt = 20;
constexpr std::uint32_t ApeIsHeader = 1u << 29;
// An item: the value size, the item flags, a key of 2 to 255 characters from 20h to 7Eh, a
// zero byte and the value. A tag holds at most this many items here; real tags hold a few dozen.
constexpr std::int64_t ApeItemFields = 8;
constexpr std::int64_t MaxApeKey = 255;
constexpr int MaxApeItems = 65536;

bool IsApePreamble(const ApeHeader& bytes) {
  constexpr std::string_view Preamble = "APETAGEX";
  return std::equal(Preamble.begin(), Preamble.end(), bytes.Bytes.begin());
}

// The item at `at`: the offset after it, or nullopt when the bytes there are no item.
std::optional<std::int64_t> SkipApeItem(const OffsetReader& readAt, std::int64_t at,
                                        std::int64_t room) {
  HeaderBytes<ApeItemFields + MaxApeKey + 1> item;
  const std::int64_t readable = std::min<std::int64_t>(item.Bytes.size(), room - at);
  if (readable < ApeItemFields || readAt(at, item.Span().first(readable))) return std::nullopt;
  const auto key = std::span(item.Bytes).subspan(ApeItemFields, readable - ApeItemFields);
  const auto terminator = std::find(key.begin(), key.end(), 0);
  if (terminator == key.end() || terminator - key.begin() < 2) return std::nullopt;
  if (!std::all_of(key.begin(), terminator, [](std::uint8_t c) { return c >= 0x20 && c <= 0x7E; }))
    return std::nullopt;
  return at + ApeItemFields + (terminator - key.begin()) + 1 + item.Le32<0>();
}

// The footer at `at`, closing items that began at `itemsStart`: the offset after it.
std::optional<std::int64_t> ApeFooterEnd(const ApeHeader& footer, std::int64_t at,
                                         std::int64_t itemsStart) {
  if (!IsApePreamble(footer) || (footer.Le32<ApeFlagsAt>() & ApeIsHeader)) return std::nullopt;
  const std::int64_t end = at + ApeHeaderSize;
  if (footer.Le32<ApeTagSizeAt>() != end - itemsStart) return std::nullopt;
  return end;
}

// The APE tag at `at`: with a header its size says where the footer lies; without one the
// items are walked up to the footer, at most MaxApeItems of them. The offset after the tag, or
// `at` when none is there. Where the items lead depends on the bytes from an item on only, so
// the walks of finds whose items join share the rest through `chains` (streams whose APE items
// hold the next streams would otherwise each walk all later items).
std::int64_t SkipApeTag(const OffsetReader& readAt, std::int64_t at, std::int64_t room,
                        const ChainMemo::View& chains) {
  ApeHeader bytes;
  if (room - at < ApeHeaderSize || readAt(at, bytes.Span())) return at;
  if (IsApePreamble(bytes) && (bytes.Le32<ApeFlagsAt>() & ApeIsHeader)) {
    const std::int64_t itemsStart = at + ApeHeaderSize;
    const std::int64_t footerAt = itemsStart + bytes.Le32<ApeTagSizeAt>() - ApeHeaderSize;
    if (footerAt < itemsStart || room - footerAt < ApeHeaderSize) return at;
    if (readAt(footerAt, bytes.Span())) return at;
    return ApeFooterEnd(bytes, footerAt, itemsStart).value_or(at);
  }
  // Each item leads to the next; the walk ends at a preamble, or with no tag (a short read).
  const ChainMemo::Reached footer = chains.WalkCounted(at, [&](std::int64_t item) {
    if (room - item < ApeHeaderSize || readAt(item, bytes.Span())) {
      return ChainMemo::Link::ShortRead();
    }
    if (IsApePreamble(bytes)) return ChainMemo::Link::EndsAt(item);
    const std::optional<std::int64_t> next = SkipApeItem(readAt, item, room);
    if (!next) return ChainMemo::Link::ShortRead();
    return ChainMemo::Link::To(*next);
  });
  if (!footer.End || footer.Links > MaxApeItems || readAt(*footer.End, bytes.Span())) return at;
  return ApeFooterEnd(bytes, *footer.End, at).value_or(at);
}

// An ID3v1 tag: "TAG" and 125 bytes of fixed fields.
constexpr std::int64_t Id3v1Size = 128;

std::int64_t SkipId3v1Tag(const OffsetReader& readAt, std::int64_t at, std::int64_t room) {
  HeaderBytes<3> magic;
  if (room - at < Id3v1Size || readAt(at, magic.Span())) return at;
  constexpr std::string_view Tag = "TAG";
  return std::equal(Tag.begin(), Tag.end(), magic.Bytes.begin()) ? at + Id3v1Size : at;
}

}  // namespace

std::int64_t SkipTrailingTags(const OffsetReader& readAt, std::int64_t at, std::int64_t room,
                              const ChainMemo::View& chains) {
  return SkipId3v1Tag(readAt, SkipApeTag(readAt, at, room, chains), room);
}

}  // namespace zephran
