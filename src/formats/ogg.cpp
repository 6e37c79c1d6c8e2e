#include "formats/ogg.h"

#include <algorithm>
#include <array>
#include <span>
#include <unordered_map>
#include <vector>

#include "formats/byte_fields.h"
#include "formats/crc.h"
#include "formats/vorbis_comment.h"

namespace zephran {

namespace {

// The page header: "OggS", version, flags, granule position, serial number, page sequence
// number, CRC, segment count; then the segment table of that many lacing values, then the body.
constexpr std::size_t PageHeaderSize = 27;
constexpr std::size_t MaxSegments = 255;
constexpr std::size_t VersionAt = 4;
constexpr std::size_t FlagsAt = 5;
constexpr std::size_t SerialAt = 14;
constexpr std::size_t CrcAt = 22;
constexpr std::size_t SegmentCountAt = 26;
constexpr std::uint8_t BeginsStream = 0x02;
constexpr std::uint8_t EndsStream = 0x04;
// A lacing value below this one ends a packet.
constexpr std::uint8_t FullSegment = 255;

using PageHeader = HeaderBytes<PageHeaderSize>;

// One page: its header's fields, and its bytes (the header, segment table and body) as far as
// they have been read.
struct Page {
  std::vector<std::uint8_t> Bytes;
  PageHeader Header;
  std::int64_t Offset = 0;
  std::size_t Size = 0;  // of the whole page

  std::uint8_t Flags() const { return Header.U8<FlagsAt>(); }
  std::uint32_t Serial() const { return Header.Le32<SerialAt>(); }
  std::span<const std::uint8_t> Lacing() const {
    return std::span(Bytes).subspan(PageHeaderSize, Header.U8<SegmentCountAt>());
  }
  std::span<const std::uint8_t> Body() const {
    return std::span(Bytes).subspan(PageHeaderSize + Header.U8<SegmentCountAt>());
  }
};

// Reads the header of the page at `offset` with as much after it as a segment table can take.
// false when it is no page or is cut off by the end of the file.
bool ReadPageHead(const OffsetReader& readAt, std::int64_t room, std::int64_t offset, Page& page) {
  const std::int64_t left = room - offset;
  if (left < std::int64_t{PageHeaderSize}) return false;
  const auto head = static_cast<std::size_t>(
      std::min<std::int64_t>(left, std::int64_t{PageHeaderSize + MaxSegments}));
  page.Bytes.resize(head);
  if (readAt(offset, page.Bytes)) return false;
  const std::span<const std::uint8_t> bytes = page.Bytes;
  const auto header = HeaderAt<PageHeaderSize>(bytes, 0);
  if (!header) return false;
  page.Header = *header;
  constexpr std::array<std::uint8_t, 4> Capture{'O', 'g', 'g', 'S'};
  const auto capture = page.Header.Field<0, Capture.size()>();
  if (!std::equal(Capture.begin(), Capture.end(), capture.begin()) ||
      page.Header.U8<VersionAt>() != 0) {
    return false;
  }
  const std::size_t segments = page.Header.U8<SegmentCountAt>();
  if (PageHeaderSize + segments > head) return false;
  std::size_t bodySize = 0;
  for (const std::uint8_t lacing : bytes.subspan(PageHeaderSize, segments)) bodySize += lacing;
  page.Offset = offset;
  page.Size = PageHeaderSize + segments + bodySize;
  if (std::int64_t(page.Size) > left) return false;
  page.Bytes.resize(std::min(head, page.Size));
  return true;
}

// The CRC of the bytes [from, to) of the file, continuing `crc`: the aligned blocks of
// OggCrcBlockSize bytes summed once while the window stands (pages of crafted hits overlap),
// the bytes around them read and summed as they are. nullopt when a read falls short.
std::optional<std::uint32_t> RangeCrc(const OffsetReader& readAt, ChainMemo::View blocks,
                                      std::int64_t from, std::int64_t to, std::uint32_t crc) {
  constexpr auto BlockSize = std::int64_t{OggCrcBlockSize};
  std::vector<std::uint8_t> bytes;
  const auto sumAsRead = [&](std::int64_t begin, std::int64_t end) {
    bytes.resize(static_cast<std::size_t>(end - begin));
    if (readAt(begin, bytes)) return false;
    crc = OggCrc32(bytes, crc);
    return true;
  };
  std::int64_t block = blocks.AlignedFrom(from, BlockSize);
  if (block + BlockSize > to) return sumAsRead(from, to) ? std::optional(crc) : std::nullopt;
  if (!sumAsRead(from, block)) return std::nullopt;
  for (; block + BlockSize <= to; block += BlockSize) {
    std::optional<std::int64_t> blockCrc = blocks.FindFact(block);
    if (!blockCrc) {
      bytes.resize(OggCrcBlockSize);
      if (readAt(block, bytes)) return std::nullopt;
      blockCrc = OggCrc32(bytes);
      blocks.RememberFact(block, *blockCrc);
    }
    crc = OggCrc32AppendBlock(crc, static_cast<std::uint32_t>(*blockCrc));
  }
  return sumAsRead(block, to) ? std::optional(crc) : std::nullopt;
}

// Whether the page's CRC holds, taken over the page with its own field as zero bytes; when it
// does, the rest of the page is read. A page whose CRC fails costs the sums of its bytes, not
// the bytes themselves.
bool CheckAndReadPage(const OffsetReader& readAt, ChainMemo::View blocks, Page& page) {
  const std::span<const std::uint8_t> head = page.Bytes;
  constexpr std::array<std::uint8_t, 4> Zeros{};
  std::uint32_t crc = OggCrc32(head.first(CrcAt));
  crc = OggCrc32(Zeros, crc);
  crc = OggCrc32(head.subspan(CrcAt + 4), crc);
  const auto headSize = static_cast<std::int64_t>(head.size());
  const auto pageEnd = page.Offset + std::int64_t(page.Size);
  if (headSize < std::int64_t(page.Size)) {
    const std::optional<std::uint32_t> whole =
        RangeCrc(readAt, blocks, page.Offset + headSize, pageEnd, crc);
    if (!whole) return false;
    crc = *whole;
  }
  if (crc != page.Header.Le32<CrcAt>()) return false;
  const std::size_t had = page.Bytes.size();
  page.Bytes.resize(page.Size);
  return had == page.Size || !readAt(page.Offset + headSize, std::span(page.Bytes).subspan(had));
}

struct CodecMark {
  std::string_view Magic;  // what the first packet begins with
  OggCodec Codec;
  std::string_view Kind;
  std::string_view Extension;
  std::string_view CommentMagic;  // what the comment packet begins with, before the comments
};

constexpr std::array<CodecMark, 5> Codecs{{
    {"\x01vorbis", OggCodec::Vorbis, OggVorbisKind, ".ogg", "\x03vorbis"},
    {"OpusHead", OggCodec::Opus, OggOpusKind, ".opus", "OpusTags"},
    // The comment packet of FLAC in Ogg is a VORBIS_COMMENT metadata block: its type byte (4,
    // with or without the last-block bit) and a 24-bit length come before the comments.
    {"\x7F"
     "FLAC",
     OggCodec::Flac, OggFlacKind, ".oga", ""},
    {"Speex   ", OggCodec::Speex, OggSpeexKind, ".spx", ""},
    {"\x80theora", OggCodec::Theora, OggTheoraKind, ".ogv", "\x81theora"},
}};
constexpr CodecMark OtherCodec{"", OggCodec::Other, OggOtherKind, ".ogg", ""};

bool StartsWith(std::span<const std::uint8_t> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

const CodecMark& CodecOf(std::span<const std::uint8_t> firstPacket) {
  for (const CodecMark& mark : Codecs) {
    if (StartsWith(firstPacket, mark.Magic)) return mark;
  }
  return OtherCodec;
}

// The second packet of one stream, gathered from its pages up to OggMaxCommentBytes.
class CommentPacket {
 public:
  explicit CommentPacket(std::uint32_t serial) : Serial_(serial) {}

  void Take(const Page& page) {
    if (page.Serial() != Serial_ || Complete_) return;
    const std::span<const std::uint8_t> body = page.Body();
    std::size_t at = 0;
    for (const std::uint8_t lacing : page.Lacing()) {
      if (Packet_ == 1) {
        const std::size_t kept = std::min<std::size_t>(lacing, OggMaxCommentBytes - Bytes_.size());
        Bytes_.insert(Bytes_.end(), body.begin() + at, body.begin() + at + kept);
      }
      at += lacing;
      if (lacing < FullSegment && ++Packet_ > 1) {
        Complete_ = true;
        return;
      }
    }
  }

  std::optional<std::string> Title(const CodecMark& codec) const {
    std::span<const std::uint8_t> bytes = Bytes_;
    switch (codec.Codec) {
      case OggCodec::Vorbis:
      case OggCodec::Opus:
      case OggCodec::Theora:
        if (!StartsWith(bytes, codec.CommentMagic)) return std::nullopt;
        return FindTitleComment(bytes.subspan(codec.CommentMagic.size()));
      case OggCodec::Speex:
        return FindTitleComment(bytes);
      case OggCodec::Flac: {
        constexpr std::uint8_t TypeMask = 0x7F;
        constexpr std::uint8_t VorbisCommentBlock = 4;
        constexpr std::size_t BlockHeaderSize = 4;
        if (bytes.size() < BlockHeaderSize || (bytes[0] & TypeMask) != VorbisCommentBlock) {
          return std::nullopt;
        }
        return FindTitleComment(bytes.subspan(BlockHeaderSize));
      }
      case OggCodec::Other:
        break;
    }
    return std::nullopt;
  }

 private:
  std::uint32_t Serial_;
  int Packet_ = 0;  // the packet the next segment belongs to
  bool Complete_ = false;
  std::vector<std::uint8_t> Bytes_;
};

// The logical streams of one group by serial number, open until their end-of-stream page.
class StreamGroup {
 public:
  // A group begins with the beginning-of-stream pages of all its streams, before any other page.
  bool Accept(const Page& page) {
    const std::uint32_t serial = page.Serial();
    if (page.Flags() & BeginsStream) {
      if (!InOpening_ || !Ended_.emplace(serial, false).second) return false;
      ++Open_;
    } else {
      InOpening_ = false;
      const auto stream = Ended_.find(serial);
      if (stream == Ended_.end() || stream->second) return false;
    }
    if (page.Flags() & EndsStream) {
      Ended_[serial] = true;
      --Open_;
    }
    return true;
  }

  bool Done() const { return Open_ == 0; }

 private:
  std::unordered_map<std::uint32_t, bool> Ended_;
  int Open_ = 0;
  bool InOpening_ = true;
};

}  // namespace

std::optional<OggFind> MeasureOgg(const OffsetReader& readAt, std::int64_t room,
                                  ChainMemo::View blocks) {
  Page page;
  if (!ReadPageHead(readAt, room, 0, page)) return std::nullopt;
  if (!(page.Flags() & BeginsStream) || !CheckAndReadPage(readAt, blocks, page)) {
    return std::nullopt;
  }

  const CodecMark& codec = CodecOf(page.Body());
  CommentPacket comments(page.Serial());
  StreamGroup group;
  std::int64_t end = 0;
  // Each page accepted moves the end past it, so the walk ends with the file at the latest.
  while (group.Accept(page)) {
    comments.Take(page);
    end += std::int64_t(page.Size);
    if (group.Done()) break;  // a group chained after this one is a find of its own
    if (!ReadPageHead(readAt, room, end, page) || !CheckAndReadPage(readAt, blocks, page)) break;
  }
  return OggFind{.Size = end,
                 .Codec = codec.Codec,
                 .Kind = codec.Kind,
                 .Extension = codec.Extension,
                 .Title = comments.Title(codec)};
}

Recognised RecogniseOgg(const Hit& hit) {
  const std::optional<OggFind> ogg = MeasureOgg(hit.ReadAt, hit.Room, hit.Chains);
  if (!ogg) return Dropped();
  return Accepted({.Kind = ogg->Kind,
                   .Extension = ogg->Extension,
                   .Title = Utf8TitleFrom(ogg->Title),
                   .Size = ogg->Size});
}

namespace {

constexpr std::size_t GranuleAt = 6;  // 64 bits, read as two halves
constexpr std::size_t PageNumberAt = 18;

}  // namespace

StrictBreak StrictOgg(const OffsetReader& readAt, std::int64_t) {
  HeaderBytes<PageHeaderSize> page;
  if (readAt(0, page.Span()) || page.U8<FlagsAt>() != BeginsStream || page.Le32<GranuleAt>() != 0 ||
      page.Le32<GranuleAt + 4>() != 0 || page.Le32<PageNumberAt>() != 0) {
    return OggRule::FirstPage;
  }
  return std::nullopt;
}

}  // namespace zephran
