#include "formats/id3.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "formats/byte_fields.h"

namespace zephran {

namespace {

// The tag header: "ID3", the major version, the revision, the flags and the size of what
// follows the header (not counting a footer) in four bytes of seven bits each.
using TagHeader = HeaderBytes<10>;
constexpr std::int64_t TagHeaderSize = 10;
constexpr std::int64_t TagFooterSize = 10;  // "3DI" and a copy of the header, version 2.4 only
constexpr std::uint8_t UnsynchronisedTag = 0x80;
constexpr std::uint8_t CompressedTag = 0x40;   // version 2.2: no scheme was ever defined
constexpr std::uint8_t ExtendedHeader = 0x40;  // versions 2.3 and 2.4
constexpr std::uint8_t FooterPresent = 0x10;   // version 2.4

// Frame flags in the second flag byte.
constexpr std::uint8_t V3Compressed = 0x80;
constexpr std::uint8_t V3Encrypted = 0x40;
constexpr std::uint8_t V3Grouped = 0x20;  // one group byte before the content
constexpr std::uint8_t V4Grouped = 0x40;  // one group byte before the content
constexpr std::uint8_t V4Compressed = 0x08;
constexpr std::uint8_t V4Encrypted = 0x04;
constexpr std::uint8_t V4Unsynchronised = 0x02;
constexpr std::uint8_t V4DataLength = 0x01;  // four bytes of decoded length before the content

// The first bytes of the title frame are all that a title of at most MaxId3TitleCharacters
// needs: four bytes a character in UTF-8, a byte order mark, the encoding byte, and room for
// the bytes that unsynchronisation put in.
constexpr std::int64_t MaxTitleFrameBytes = 2048;

// Four bytes of seven bits each, most significant first; nullopt when a byte has its top bit.
template <std::size_t At, std::size_t N>
std::optional<std::uint32_t> SyncsafeAt(const HeaderBytes<N>& bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = At; i < At + 4; ++i) {
    if (bytes.Bytes[i] >= 0x80) return std::nullopt;
    value = value << 7 | bytes.Bytes[i];
  }
  return value;
}

// The bytes after the tag header, read front to back in pieces. When a version 2.2 or 2.3 tag
// was unsynchronised as a whole, the zero byte put in after each FFh is taken out again here,
// since the frame sizes count the bytes as they were before.
class TagBody {
 public:
  TagBody(const OffsetReader& readAt, std::int64_t end, bool unsynchronised)
      : ReadAt_(readAt), End_(end), Unsynchronised_(unsynchronised) {}

  std::int64_t Offset() const { return Offset_; }
  bool Unsynchronised() const { return Unsynchronised_; }

  // False when the tag ends first or a read falls short.
  bool Read(std::span<std::uint8_t> into) {
    for (std::uint8_t& byte : into) {
      if (!NextByte(byte)) return false;
    }
    return true;
  }

  bool Skip(std::int64_t count) {
    // Each byte taken is at least one byte of the tag: a skip longer than what is left fails
    // at once.
    if (count > End_ - Offset_) return false;
    if (!Unsynchronised_) {
      Offset_ += count;
      return true;
    }
    std::uint8_t byte = 0;
    for (std::int64_t i = 0; i < count; ++i) {
      if (!NextByte(byte)) return false;
    }
    return true;
  }

 private:
  bool NextByte(std::uint8_t& byte) {
    if (!NextRawByte(byte)) return false;
    if (Unsynchronised_ && AfterFF_ && byte == 0 && !NextRawByte(byte)) return false;
    AfterFF_ = byte == 0xFF;
    return true;
  }

  bool NextRawByte(std::uint8_t& byte) {
    if (Offset_ >= End_) return false;
    if (Offset_ < BufferStart_ || Offset_ >= BufferStart_ + BufferFilled_) {
      BufferStart_ = Offset_;
      BufferFilled_ = std::min<std::int64_t>(Buffer_.size(), End_ - Offset_);
      if (ReadAt_(BufferStart_, std::span(Buffer_).first(BufferFilled_))) {
        BufferFilled_ = 0;
        return false;
      }
    }
    byte = Buffer_[Offset_ - BufferStart_];
    ++Offset_;
    return true;
  }

  const OffsetReader& ReadAt_;
  std::int64_t Offset_ = TagHeaderSize;
  const std::int64_t End_;
  const bool Unsynchronised_;
  bool AfterFF_ = false;
  std::array<std::uint8_t, 4096> Buffer_{};
  std::int64_t BufferStart_ = 0;
  std::int64_t BufferFilled_ = 0;
};

// Collects a title as UTF-8, up to MaxId3TitleCharacters characters.
class Utf8Title {
 public:
  bool Full() const { return Characters_ == MaxId3TitleCharacters; }

  void Add(char32_t c) {
    if (Full()) return;
    ++Characters_;
    if (c < 0x80) {
      Text_ += static_cast<char>(c);
    } else if (c < 0x800) {
      Text_ += static_cast<char>(0xC0 | c >> 6);
      Text_ += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      Text_ += static_cast<char>(0xE0 | c >> 12);
      Text_ += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      Text_ += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      Text_ += static_cast<char>(0xF0 | c >> 18);
      Text_ += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      Text_ += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      Text_ += static_cast<char>(0x80 | (c & 0x3F));
    }
  }

  // Stored UTF-8 is taken as it is: a malformed sequence is the display's to show. A character
  // begins at every byte that is not a continuation byte. False, taking nothing, when that
  // character would be one too many.
  bool AddUtf8Byte(std::uint8_t byte) {
    const bool begins = (byte & 0xC0) != 0x80;
    if (begins && Full()) return false;
    if (begins) ++Characters_;
    Text_ += static_cast<char>(byte);
    return true;
  }

  std::optional<std::string> Text() const {
    if (Text_.empty()) return std::nullopt;
    return Text_;
  }

 private:
  std::string Text_;
  std::size_t Characters_ = 0;
};

enum class TextEncoding : std::uint8_t { Latin1 = 0, Utf16WithBom = 1, Utf16Be = 2, Utf8 = 3 };

// UTF-16 code units up to the first zero unit; a surrogate without its partner becomes U+FFFD.
void AddUtf16(Utf8Title& title, std::span<const std::uint8_t> text, bool bigEndian) {
  constexpr char32_t Replacement = 0xFFFD;
  char32_t high = 0;
  for (std::size_t i = 0; i + 1 < text.size() && !title.Full(); i += 2) {
    const char32_t unit = bigEndian ? text[i] << 8 | text[i + 1] : text[i + 1] << 8 | text[i];
    if (unit == 0) break;
    if (high != 0) {
      const bool low = unit >= 0xDC00 && unit < 0xE000;
      title.Add(low ? 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00) : Replacement);
      high = 0;
      if (low) continue;
    }
    if (unit >= 0xD800 && unit < 0xDC00) {
      high = unit;
    } else {
      title.Add(unit >= 0xDC00 && unit < 0xE000 ? Replacement : unit);
    }
  }
  if (high != 0) title.Add(Replacement);
}

// A text frame's content: the encoding byte, then the text, which ends at its terminator or
// with the frame. Of several values (version 2.4) the first is the title.
std::optional<std::string> DecodeText(std::span<const std::uint8_t> content) {
  if (content.empty()) return std::nullopt;
  const std::span<const std::uint8_t> text = content.subspan(1);
  Utf8Title title;
  switch (static_cast<TextEncoding>(content[0])) {
    case TextEncoding::Latin1:
      for (const std::uint8_t byte : text) {
        if (byte == 0) break;
        title.Add(byte);
      }
      break;
    case TextEncoding::Utf16WithBom: {
      // A text without its byte order mark is taken as little-endian, as most writers have it.
      const bool bigEndian = text.size() >= 2 && text[0] == 0xFE && text[1] == 0xFF;
      const bool bom = bigEndian || (text.size() >= 2 && text[0] == 0xFF && text[1] == 0xFE);
      AddUtf16(title, text.subspan(bom ? 2 : 0), bigEndian);
      break;
    }
    case TextEncoding::Utf16Be:
      AddUtf16(title, text, true);
      break;
    case TextEncoding::Utf8:
      for (const std::uint8_t byte : text) {
        if (byte == 0 || !title.AddUtf8Byte(byte)) break;
      }
      break;
    default:
      return std::nullopt;
  }
  return title.Text();
}

// Takes out the zero byte after each FFh that unsynchronisation put in.
std::vector<std::uint8_t> Resynchronised(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out.push_back(bytes[i]);
    if (bytes[i] == 0xFF && i + 1 < bytes.size() && bytes[i + 1] == 0) ++i;
  }
  return out;
}

// How a frame's header and its flags are laid out in each version.
struct FrameLayout {
  std::uint8_t Version;
  bool UnsynchronisedFrames;  // version 2.4 with the tag's unsynchronisation flag

  std::size_t HeaderSize() const { return Version == 2 ? 6 : 10; }
  std::string_view TitleId() const { return Version == 2 ? "TT2" : "TIT2"; }
};

using FrameHeader = HeaderBytes<10>;  // version 2.2 uses the first six bytes

std::optional<std::uint32_t> FrameSize(const FrameHeader& header, std::uint8_t version) {
  if (version == 2) return header.Be24<3>();
  if (version == 3) return header.Be32<4>();
  return SyncsafeAt<4>(header);
}

// Frame ids are upper-case letters and digits; the padding after the last frame is zero bytes.
bool IsFrameId(std::span<const std::uint8_t> id) {
  return std::all_of(id.begin(), id.end(), [](std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

// The title frame's text, after the bytes its flags put in front of it.
std::optional<std::string> DecodeTitleFrame(TagBody& body, const FrameLayout& layout,
                                            const FrameHeader& header, std::uint32_t size) {
  std::vector<std::uint8_t> content(std::min<std::int64_t>(size, MaxTitleFrameBytes));
  if (!body.Read(content)) return std::nullopt;
  std::span<const std::uint8_t> text = content;
  const std::uint8_t flags = header.U8<9>();
  std::size_t skip = 0;
  bool unsynchronised = false;
  if (layout.Version == 3) {
    if (flags & (V3Compressed | V3Encrypted)) return std::nullopt;
    skip = (flags & V3Grouped) ? 1 : 0;
  } else if (layout.Version == 4) {
    if (flags & (V4Compressed | V4Encrypted)) return std::nullopt;
    skip = ((flags & V4Grouped) ? 1 : 0) + ((flags & V4DataLength) ? 4 : 0);
    unsynchronised = layout.UnsynchronisedFrames || (flags & V4Unsynchronised);
  }
  if (skip > text.size()) return std::nullopt;
  text = text.subspan(skip);
  if (!unsynchronised) return DecodeText(text);
  return DecodeText(Resynchronised(text));
}

// Walks the frames up to the title frame. Each step takes at least a frame header, so the walk
// ends with the tag.
std::optional<std::string> FindTitle(TagBody& body, const FrameLayout& layout) {
  const std::string_view titleId = layout.TitleId();
  const std::size_t idWidth = titleId.size();
  for (;;) {
    FrameHeader header;
    if (!body.Read(std::span(header.Bytes).first(layout.HeaderSize()))) return std::nullopt;
    const auto id = std::span<const std::uint8_t>(header.Bytes).first(idWidth);
    if (!IsFrameId(id)) return std::nullopt;
    const std::optional<std::uint32_t> size = FrameSize(header, layout.Version);
    if (!size) return std::nullopt;
    if (std::equal(id.begin(), id.end(), titleId.begin())) {
      return DecodeTitleFrame(body, layout, header, *size);
    }
    if (!body.Skip(*size)) return std::nullopt;
  }
}

// Where the frames from `at` stop: at the title frame or at the first bytes that are no frame
// header, whichever comes first, wherever the tag ends; nullopt on a short read. A walk that
// would reach the end of the tag first stops beyond it, so the tag's own walk up to there takes
// the same frames, and tags whose frames run into each other share the rest through `frames`.
// For tags whose bytes are read as they stand (not unsynchronised as a whole).
ChainMemo::Outcome FramesStop(const OffsetReader& readAt, const FrameLayout& layout,
                              std::int64_t at, const ChainMemo::View& frames) {
  const std::string_view titleId = layout.TitleId();
  const auto headerSize = static_cast<std::int64_t>(layout.HeaderSize());
  return frames.Walk(at, [&](std::int64_t frame) {
    FrameHeader header;
    if (readAt(frame, std::span(header.Bytes).first(layout.HeaderSize()))) {
      return ChainMemo::Link::ShortRead();
    }
    const auto id = std::span<const std::uint8_t>(header.Bytes).first(titleId.size());
    const std::optional<std::uint32_t> size = FrameSize(header, layout.Version);
    if (!IsFrameId(id) || !size || std::equal(id.begin(), id.end(), titleId.begin())) {
      return ChainMemo::Link::EndsAt(frame);
    }
    return ChainMemo::Link::To(frame + headerSize + *size);
  });
}

// Steps over the extended header; false when it does not fit its tag.
bool SkipExtendedHeader(TagBody& body, std::uint8_t version) {
  HeaderBytes<4> size;
  if (!body.Read(size.Span())) return false;
  if (version == 3) return body.Skip(size.Be32<0>());  // the size leaves itself out
  const std::optional<std::uint32_t> total = SyncsafeAt<0>(size);
  return total && *total >= size.Bytes.size() && body.Skip(*total - size.Bytes.size());
}

std::optional<std::string> ReadTitle(const OffsetReader& readAt, const TagHeader& header,
                                     std::int64_t bodyEnd, const ChainMemo::View& frames) {
  const std::uint8_t version = header.U8<3>();
  const std::uint8_t flags = header.U8<5>();
  if (version == 2 && (flags & CompressedTag)) return std::nullopt;
  const bool unsynchronised = (flags & UnsynchronisedTag) != 0;
  TagBody body(readAt, bodyEnd, unsynchronised && version < 4);
  if (version >= 3 && (flags & ExtendedHeader) && !SkipExtendedHeader(body, version)) {
    return std::nullopt;
  }
  const FrameLayout layout{.Version = version, .UnsynchronisedFrames = unsynchronised};
  if (!body.Unsynchronised()) {
    // Straight to where the frames stop; the walk below reads the frame there.
    const ChainMemo::Outcome stop = FramesStop(readAt, layout, body.Offset(), frames);
    if (!stop || !body.Skip(*stop - body.Offset())) return std::nullopt;
  }
  return FindTitle(body, layout);
}

// The tag's header and where its body ends, when the header is one of a tag that fits.
struct MeasuredTag {
  TagHeader Header;
  std::int64_t BodyEnd = 0;
  std::int64_t Size = 0;
};

std::optional<MeasuredTag> MeasureTag(const OffsetReader& readAt, std::int64_t room) {
  MeasuredTag tag;
  TagHeader& header = tag.Header;
  if (readAt(0, header.Span())) return std::nullopt;
  constexpr std::string_view Magic = "ID3";
  if (!std::equal(Magic.begin(), Magic.end(), header.Bytes.begin())) return std::nullopt;
  const std::uint8_t version = header.U8<3>();
  if (version < 2 || version > 4) return std::nullopt;
  const std::optional<std::uint32_t> bodySize = SyncsafeAt<6>(header);
  if (!bodySize) return std::nullopt;
  tag.BodyEnd = TagHeaderSize + *bodySize;
  const bool footer = version == 4 && (header.U8<5>() & FooterPresent);
  tag.Size = tag.BodyEnd + (footer ? TagFooterSize : 0);
  if (tag.Size > room) return std::nullopt;
  return tag;
}

}  // namespace

std::optional<std::int64_t> Id3v2TagSize(const OffsetReader& readAt, std::int64_t room) {
  const std::optional<MeasuredTag> tag = MeasureTag(readAt, room);
  if (!tag) return std::nullopt;
  return tag->Size;
}

std::optional<std::string> Id3v2Title(const OffsetReader& readAt, std::int64_t room,
                                      const ChainMemo::View& frames) {
  const std::optional<MeasuredTag> tag = MeasureTag(readAt, room);
  if (!tag) return std::nullopt;
  // The frame headers of each version are read in their own way: a view apart for each.
  return ReadTitle(readAt, tag->Header, tag->BodyEnd, frames.Space(tag->Header.U8<3>() - 2));
}

std::optional<Id3v2Tag> ReadId3v2Tag(const OffsetReader& readAt, std::int64_t room) {
  const std::optional<std::int64_t> size = Id3v2TagSize(readAt, room);
  if (!size) return std::nullopt;
  return Id3v2Tag{.Size = *size, .Title = Id3v2Title(readAt, room)};
}

}  // namespace zephran
