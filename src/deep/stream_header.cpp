/*
 * Recognises zip, gzip and zlib streams by their first bytes, finds where their deflate data
 * start, and afterwards checks the inflated result. ReadStreamHeader picks the container and
 * leaves zip and gzip to their own readers, which walk the variable-length fields to get the data
 * offset. The caller inflates from that offset and passes the same header, with the counted
 * checksums and size, to CheckedStreamEnd, which gives the end of the stream. Offsets count from
 * the stream's first byte. A true result from `readAt` means the read failed, and that is treated
 * like a header or trailer that does not hold. Nothing is kept between calls.
 */
#include "deep/stream_header.h"

#include <algorithm>
#include <array>
#include <vector>

#include "formats/byte_fields.h"

namespace zephran {

namespace {

constexpr std::uint16_t Deflate = 8;

// ---- zip ----

// "PK" 03h 04h, the version needed, flags, method, time, date, CRC-32, compressed and inflated
// sizes, the name's length and the extra field's length; the name and the extra field follow.
using LocalHeader = HeaderBytes<30>;
constexpr std::uint16_t Encrypted = 1u << 0;
constexpr std::uint16_t DataDescriptor = 1u << 3;
constexpr std::uint32_t Zip64Size = 0xFFFFFFFFu;
constexpr std::uint16_t Zip64ExtraId = 0x0001;

// The 64-bit sizes of a zip64 extra field (inflated, then compressed), where the 32-bit fields
// hold FFFFFFFFh.
bool ReadZip64Sizes(std::span<const std::uint8_t> extra, StreamHeader& header) {
  // Walks the extra fields, each a 2-byte id and a 2-byte length before its data. The step adds
  // those 4 bytes to the length, so even a field of length 0 moves the walk on and the loop ends.
  for (std::size_t at = 0; at + 4 <= extra.size();) {
    const auto id = Le16At(extra, at);
    const auto length = Le16At(extra, at + 2);
    if (!id || !length) return false;
    if (*id == Zip64ExtraId) {
      std::size_t field = at + 4;
      // Takes the next 8 bytes only if they lie inside this field. With a length of 8, one size
      // fits and a second call fails, even if other extra fields follow.
      auto next64 = [&](std::uint64_t& into) {
        const auto low = Le32At(extra, field);
        const auto high = Le32At(extra, field + 4);
        if (!low || !high || field + 8 > at + 4 + *length) return false;
        into = *low | std::uint64_t{*high} << 32;
        field += 8;
        return true;
      };
      // The field holds just the sizes that overflowed, so the position moves only for those. If
      // both did, inflated is at `at + 4` and compressed at `at + 12`; if only the compressed one
      // did, it is at `at + 4`. Swapping these two lines would mix up the sizes.
      if (header.InflatedSize == Zip64Size && !next64(header.InflatedSize)) return false;
      if (header.CompressedSize == Zip64Size && !next64(header.CompressedSize)) return false;
      return true;
    }
    at += 4 + std::size_t{*length};
  }
  return false;
}

std::optional<StreamHeader> ReadZipEntry(const OffsetReader& readAt, std::int64_t room) {
  LocalHeader bytes;
  if (room < static_cast<std::int64_t>(bytes.Bytes.size()) || readAt(0, bytes.Span())) {
    return std::nullopt;
  }
  const std::uint16_t flags = bytes.Le16<6>();
  if (bytes.Le16<8>() != Deflate || (flags & Encrypted)) return std::nullopt;
  const std::uint16_t nameLength = bytes.Le16<26>();
  const std::uint16_t extraLength = bytes.Le16<28>();
  StreamHeader header{.Kind = Container::Zip,
                      .DataOffset = 30 + std::int64_t{nameLength} + extraLength,
                      .SizesAfterData = (flags & DataDescriptor) != 0,
                      .Crc = bytes.Le32<14>(),
                      .CompressedSize = bytes.Le32<18>(),
                      .InflatedSize = bytes.Le32<22>()};
  // Checked before the buffer is allocated and read, so the name and extra field are known to lie
  // within `room`. The two 16-bit lengths keep the offset to 30 + 65535 + 65535 = 131100 at most.
  if (header.DataOffset > room) return std::nullopt;
  std::vector<std::uint8_t> nameAndExtra(std::size_t{nameLength} + extraLength);
  if (readAt(30, nameAndExtra)) return std::nullopt;
  header.Member = std::string(nameAndExtra.begin(), nameAndExtra.begin() + nameLength);
  const bool zip64 = header.CompressedSize == Zip64Size || header.InflatedSize == Zip64Size;
  // With a data descriptor the header's sizes are not consulted later, so FFFFFFFFh may stay in
  // them. Otherwise the real 64-bit sizes are needed, since CheckedStreamEnd compares them with
  // the inflated data.
  if (!header.SizesAfterData && zip64 &&
      !ReadZip64Sizes(std::span(nameAndExtra).subspan(nameLength), header)) {
    return std::nullopt;
  }
  return header;
}

// ---- gzip ----

// ID1 ID2, the method, flags, modification time, extra flags and the system.
using GzipHeader = HeaderBytes<10>;
constexpr std::uint8_t HeaderCrc = 1u << 1;
constexpr std::uint8_t Extra = 1u << 2;
constexpr std::uint8_t Name = 1u << 3;
constexpr std::uint8_t Comment = 1u << 4;
constexpr std::uint8_t ReservedFlags = 0xE0;
// A zero-terminated name or comment is looked for this far; real ones are short.
constexpr std::int64_t MaxGzipText = std::int64_t{64} * 1024;

// The offset after the zero byte that ends the text at `at`; nullopt when there is none.
std::optional<std::int64_t> SkipZeroTerminated(const OffsetReader& readAt, std::int64_t at,
                                               std::int64_t room) {
  std::array<std::uint8_t, 256> block{};
  // The limit counts the zero byte too, and is reached after at most 256 blocks of 256 bytes. If
  // `at` already lies past `room`, the loop does not run and the result is nullopt. Text of 5
  // bytes at offset 10 has its zero at 15 and gives 16.
  const std::int64_t last = std::min(room, at + MaxGzipText);
  while (at < last) {
    const auto length = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(block.size()), last - at));
    const auto part = std::span(block).first(length);
    if (readAt(at, part)) return std::nullopt;
    const auto zero = std::find(part.begin(), part.end(), 0);
    if (zero != part.end()) return at + (zero - part.begin()) + 1;
    at += static_cast<std::int64_t>(length);
  }
  return std::nullopt;
}

std::optional<StreamHeader> ReadGzipMember(const OffsetReader& readAt, std::int64_t room) {
  GzipHeader bytes;
  if (room < static_cast<std::int64_t>(bytes.Bytes.size()) || readAt(0, bytes.Span())) {
    return std::nullopt;
  }
  const std::uint8_t flags = bytes.U8<3>();
  if (bytes.U8<2>() != Deflate || (flags & ReservedFlags)) return std::nullopt;
  std::int64_t at = 10;
  // The optional parts follow in a fixed order: extra field, name, comment, header CRC. Each start
  // depends on the lengths before it, so these steps cannot be reordered.
  if (flags & Extra) {
    HeaderBytes<2> length;
    if (room - at < 2 || readAt(at, length.Span())) return std::nullopt;
    at += 2 + std::int64_t{length.Le16<0>()};
  }
  for (const std::uint8_t text : {Name, Comment}) {
    if (!(flags & text)) continue;
    const std::optional<std::int64_t> after = SkipZeroTerminated(readAt, at, room);
    if (!after) return std::nullopt;
    at = *after;
  }
  // The header's own CRC is stepped over, not compared. This and the extra field's length can
  // carry `at` past the file, hence the test that follows.
  if (flags & HeaderCrc) at += 2;
  if (at > room) return std::nullopt;
  return StreamHeader{.Kind = Container::Gzip, .DataOffset = at};
}

// ---- zlib ----

constexpr std::uint8_t MaxWindowBits = 7;  // CINFO: a window of 2^(7 + 8) = 32 KiB
constexpr std::uint8_t PresetDictionary = 1u << 5;

}  // namespace

std::string InnerFileName(std::string_view outer, const InnerLink& link) {
  std::string name(outer);
  // Presence decides, not length: a zip entry stored with an empty name still takes this form,
  // without the offset.
  if (link.Member) return name.append(" > ").append(*link.Member);
  return name.append(" > @").append(std::to_string(link.Offset));
}

std::string_view ContainerName(Container container) {
  switch (container) {
    case Container::Zip:
      return "zip";
    case Container::Gzip:
      return "gzip";
    case Container::Zlib:
      break;
  }
  return "zlib";
}

bool BeginsZlibHeader(std::uint8_t cmf, std::uint8_t flg) {
  // The last test reads both bytes as one big-endian number that must divide by 31. For 78h 9Ch,
  // method 8 and window 7 pass, bit 5 of 9Ch is clear, and 30876 = 31 * 996.
  return (cmf & 0x0F) == Deflate && (cmf >> 4) <= MaxWindowBits && !(flg & PresetDictionary) &&
         ((cmf << 8) | flg) % 31 == 0;
}

std::vector<std::string> StreamSignatures() {
  std::vector<std::string> signatures = {std::string("PK\x03\x04", 4), "\x1F\x8B\x08",
                                         "\x1E\x8C\x08"};
  // Tries all byte pairs with the same test ReadStreamHeader uses, so the search and the header
  // check cannot disagree on zlib.
  for (int cmf = 0; cmf < 256; ++cmf) {
    for (int flg = 0; flg < 256; ++flg) {
      if (BeginsZlibHeader(static_cast<std::uint8_t>(cmf), static_cast<std::uint8_t>(flg))) {
        signatures.push_back({static_cast<char>(cmf), static_cast<char>(flg)});
      }
    }
  }
  return signatures;
}

std::optional<StreamHeader> ReadStreamHeader(const OffsetReader& readAt, std::int64_t room) {
  HeaderBytes<4> first;
  if (room < 2) return std::nullopt;
  // A zlib header needs only 2 bytes, so near the end of the file fewer than 4 are read. The zip
  // and gzip tests look at `readable` before the later bytes.
  const auto readable = static_cast<std::size_t>(std::min<std::int64_t>(room, 4));
  if (readAt(0, first.Span().first(readable))) return std::nullopt;
  const auto& b = first.Bytes;
  if (readable == 4 && b[0] == 'P' && b[1] == 'K' && b[2] == 3 && b[3] == 4) {
    return ReadZipEntry(readAt, room);
  }
  if (readable >= 3 && b[2] == Deflate &&
      ((b[0] == 0x1F && b[1] == 0x8B) || (b[0] == 0x1E && b[1] == 0x8C))) {
    return ReadGzipMember(readAt, room);
  }
  if (BeginsZlibHeader(b[0], b[1])) return StreamHeader{.Kind = Container::Zlib, .DataOffset = 2};
  return std::nullopt;
}

namespace {

std::optional<std::uint64_t> Le64At(std::span<const std::uint8_t> bytes, std::size_t at) {
  const auto low = Le32At(bytes, at);
  const auto high = Le32At(bytes, at + 4);
  if (!low || !high) return std::nullopt;
  return *low | std::uint64_t{*high} << 32;
}

// The end of the zip data descriptor at `at` when it matches what the data inflated to: an
// optional "PK" 07h 08h, the CRC-32, then the compressed and inflated sizes, 32-bit or (zip64)
// 64-bit.
std::optional<std::int64_t> DescriptorEnd(const InflatedCheck& check, std::uint64_t compressed,
                                          const OffsetReader& readAt, std::int64_t at,
                                          std::int64_t room) {
  HeaderBytes<24> bytes;
  // 24 bytes is the longest form: signature 4, CRC 4, two 64-bit sizes. Cutting the read to `room`
  // lets a shorter descriptor at the very end of the file match.
  const auto readable = static_cast<std::size_t>(std::clamp<std::int64_t>(room - at, 0, 24));
  if (readAt(at, bytes.Span().first(readable))) return std::nullopt;
  const std::span<const std::uint8_t> field(bytes.Bytes.data(), readable);
  const bool signed_ =
      readable >= 4 && field[0] == 'P' && field[1] == 'K' && field[2] == 7 && field[3] == 8;
  // The signature is optional, and a CRC-32 may happen to equal it, so a descriptor that seems
  // signed is also tried as unsigned. Signed with 32-bit sizes ends at `at` + 16, unsigned at `at`
  // + 12.
  for (const std::size_t skip : {std::size_t{4}, std::size_t{0}}) {
    if (skip == 4 && !signed_) continue;
    const auto crc = Le32At(field, skip);
    if (!crc || *crc != check.Crc) continue;
    const auto compressed32 = Le32At(field, skip + 4);
    const auto inflated32 = Le32At(field, skip + 8);
    if (compressed32 && inflated32 && *compressed32 == compressed && *inflated32 == check.Size) {
      return at + static_cast<std::int64_t>(skip) + 12;
    }
    const auto compressed64 = Le64At(field, skip + 4);
    const auto inflated64 = Le64At(field, skip + 12);
    if (compressed64 && inflated64 && *compressed64 == compressed && *inflated64 == check.Size) {
      return at + static_cast<std::int64_t>(skip) + 20;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::int64_t> CheckedStreamEnd(const StreamHeader& header, const InflatedCheck& check,
                                             const OffsetReader& readAt, std::int64_t room) {
  // The length of the deflate data as zlib found it, to set against the stored compressed size.
  const auto compressed = static_cast<std::uint64_t>(check.DataEnd - header.DataOffset);
  switch (header.Kind) {
    case Container::Zip:
      if (header.SizesAfterData)
        return DescriptorEnd(check, compressed, readAt, check.DataEnd, room);
      if (header.Crc != check.Crc || header.CompressedSize != compressed ||
          header.InflatedSize != check.Size) {
        return std::nullopt;
      }
      return check.DataEnd;
    case Container::Gzip: {
      HeaderBytes<8> trailer;
      if (room - check.DataEnd < 8 || readAt(check.DataEnd, trailer.Span())) return std::nullopt;
      // gzip stores the size modulo 2^32, hence the cast: exactly 4 GiB inflated must be stored as
      // 0.
      if (trailer.Le32<0>() != check.Crc ||
          trailer.Le32<4>() != static_cast<std::uint32_t>(check.Size)) {
        return std::nullopt;
      }
      return check.DataEnd + 8;
    }
    case Container::Zlib:
      break;
  }
  HeaderBytes<4> adler;
  if (room - check.DataEnd < 4 || readAt(check.DataEnd, adler.Span())) return std::nullopt;
  // zlib stores its Adler-32 high byte first, unlike the little-endian zip and gzip fields.
  if (adler.Be32<0>() != check.Adler) return std::nullopt;
  return check.DataEnd + 4;
}

}  // namespace zephran
