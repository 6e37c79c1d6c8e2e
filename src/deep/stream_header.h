// The compressed streams /DEEP looks into: a zip entry compressed with deflate, a gzip member
// and a zlib stream. Each is a header, deflate data, and a check of what they inflate to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/offset_reader.h"

namespace zephran {

enum class Container { Zip, Gzip, Zlib };

// The container's name for scripts: "zip", "gzip", "zlib".
std::string_view ContainerName(Container container);

// One stream on the way from a listed file to an inner file: its container, the zip entry's
// name, and where the stream begins in the file that holds it.
struct InnerLink {
  Container Kind = Container::Zlib;
  std::optional<std::string> Member;
  std::int64_t Offset = 0;

  bool operator==(const InnerLink&) const = default;
};

// The name an inner file is shown by: the name of the file that holds it, then " > " and the
// zip entry's name, or " > @" and the stream's offset in decimal.
std::string InnerFileName(std::string_view outer, const InnerLink& link);

// What a stream's header says before its deflate data.
struct StreamHeader {
  Container Kind = Container::Zlib;
  std::int64_t DataOffset = 0;        // where the deflate data begin, from the stream's first byte
  std::optional<std::string> Member;  // a zip entry's name, as stored
  // Zip: the check and sizes the local header gives, unless a data descriptor after the data
  // gives them (then they are read there).
  bool SizesAfterData = false;
  std::uint32_t Crc = 0;
  std::uint64_t CompressedSize = 0;
  std::uint64_t InflatedSize = 0;

  bool operator==(const StreamHeader&) const = default;
};

// The header of a stream that begins at offset 0 of `readAt`, with `room` bytes to the end of
// the scanned file; nullopt when the bytes there begin none: a zip local header whose entry is
// not deflated (stored entries are plain bytes the scan sees anyway) or is encrypted, a gzip
// header with reserved flags, a zlib header whose method, window, dictionary or check bits do
// not hold, or a header cut off by the end of the file.
std::optional<StreamHeader> ReadStreamHeader(const OffsetReader& readAt, std::int64_t room);

// The first bytes of each stream's header, for the search: "PK" 03h 04h; gzip's 1Fh 8Bh 08h and
// the 1Eh 8Ch 08h that one family of game archives writes; and a zlib header, two bytes whose
// first is a deflate method with a window of at most 32 KiB.
bool BeginsZlibHeader(std::uint8_t cmf, std::uint8_t flg);
// Those first bytes, every one of them, for the search.
std::vector<std::string> StreamSignatures();

// What a stream's bytes after its deflate data must hold: the check of the inflated bytes and
// their size. `dataEnd` is where the deflate data ended, from the stream's first byte; the
// result is the stream's end, or nullopt when the trailer is missing or does not match.
struct InflatedCheck {
  std::uint32_t Crc = 0;     // CRC-32 of the inflated bytes (zip, gzip)
  std::uint32_t Adler = 0;   // Adler-32 of the inflated bytes (zlib)
  std::uint64_t Size = 0;    // the inflated bytes
  std::int64_t DataEnd = 0;  // the end of the deflate data, from the stream's first byte
};
std::optional<std::int64_t> CheckedStreamEnd(const StreamHeader& header, const InflatedCheck& check,
                                             const OffsetReader& readAt, std::int64_t room);

}  // namespace zephran
