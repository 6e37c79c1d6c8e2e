// Builds the compressed streams /DEEP looks into, with zlib's own deflate: zip entries, gzip
// members and zlib streams, each field named and each check right unless a test changes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zephran::testing {

// Raw deflate data of `bytes` (no wrapper), at zlib's default level or the one given (0 keeps
// the bytes as they are, in stored blocks).
std::vector<std::uint8_t> Deflated(const std::vector<std::uint8_t>& bytes, int level = -1);

std::uint32_t Crc32Of(const std::vector<std::uint8_t>& bytes);
std::uint32_t Adler32Of(const std::vector<std::uint8_t>& bytes);

struct ZipEntryFixture {
  std::string Name = "sound/theme.wav";
  std::vector<std::uint8_t> Content;  // what the entry inflates to
  std::uint16_t Method = 8;           // deflate; 0 stores the content as it is
  std::uint16_t Flags = 0;
  bool DataDescriptor = false;             // sizes and CRC after the data (flag bit 3)
  bool DescriptorSignature = true;         // "PK" 07h 08h in front of the descriptor
  std::optional<std::uint32_t> StoredCrc;  // the CRC written, when it is not the true one
  std::optional<std::uint32_t> StoredCompressedSize;
  std::optional<std::uint32_t> StoredInflatedSize;

  std::vector<std::uint8_t> Build() const;
};

struct GzipMemberFixture {
  std::vector<std::uint8_t> Content;
  std::uint8_t FirstByte = 0x1F;  // 1Eh with 8Ch: the form of one family of game archives
  std::uint8_t SecondByte = 0x8B;
  std::optional<std::string> FileName;  // FNAME, zero-terminated
  std::optional<std::string> Comment;   // FCOMMENT
  std::vector<std::uint8_t> Extra;      // FEXTRA, when not empty
  bool HeaderCrc = false;               // FHCRC (two bytes, not checked)
  std::uint8_t ReservedFlags = 0;
  std::optional<std::uint32_t> StoredCrc;
  std::optional<std::uint32_t> StoredSize;

  std::vector<std::uint8_t> Build() const;
};

struct ZlibStreamFixture {
  std::vector<std::uint8_t> Content;
  std::uint8_t Cmf = 0x78;          // deflate, a 32 KiB window
  std::optional<std::uint8_t> Flg;  // the check bits right for Cmf when unset
  std::optional<std::uint32_t> StoredAdler;
  int Level = -1;  // zlib's default

  std::vector<std::uint8_t> Build() const;
};

}  // namespace zephran::testing
