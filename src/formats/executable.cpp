#include "formats/executable.h"

#include <array>
#include <span>

#include "formats/byte_fields.h"

namespace zephran {

namespace {

using Group = std::array<std::uint8_t, 4>;

// DOS executable header fields, absolute offsets.
constexpr std::int64_t MinimumExecutableSize = 32;
constexpr std::int64_t RelocationCountOffset = 6;
constexpr std::int64_t HeaderParagraphsOffset = 8;
constexpr std::int64_t EntryIpCsOffset = 20;
// Where PKLITE keeps its version code, in the order they are tried.
constexpr std::int64_t PkliteCodeOffsets[] = {102, 38};

constexpr Group PkliteEntry = {0x00, 0x01, 0xF0, 0xFF};  // CS:IP = FFF0:0100
constexpr Group PkliteCode = {0x05, 0x00, 0x00, 0x3B};
constexpr Group DietEntry = {0xF9, 0x9C, 0xEB, 0x09};
constexpr Group LzexeEntry[] = {{0x06, 0x0E, 0x1F, 0x8B}, {0x0E, 0x0C, 0x00, 0x8B}};
constexpr Group ProPackEntry[] = {{0x8C, 0xD3, 0x8E, 0xC3}, {0x8C, 0xCA, 0x8E, 0xDA}};

// Four bytes at an absolute position; nullopt when any of them lies beyond the end of the file,
// so that a pattern needing them never matches.
std::optional<Group> ReadGroup(const OffsetReader& readAt, std::int64_t position) {
  Group group{};
  if (readAt(position, group)) return std::nullopt;
  return group;
}

std::uint16_t ReadWord(const OffsetReader& readAt, std::int64_t position) {
  HeaderBytes<2> word;
  (void)readAt(position, word.Span());  // within the 32 bytes the file is known to hold
  return word.Le16<0>();
}

bool IsPklite(const OffsetReader& readAt) {
  for (std::int64_t offset : PkliteCodeOffsets) {
    if (ReadGroup(readAt, offset) == PkliteCode) return true;
  }
  return false;
}

// The packer named by the 8 bytes at the program's entry point, if any.
std::optional<Packer> NameEntryPacker(const OffsetReader& readAt) {
  const std::uint32_t paragraphs = ReadWord(readAt, HeaderParagraphsOffset);
  const std::uint32_t ip = ReadWord(readAt, EntryIpCsOffset);
  const std::uint32_t cs = ReadWord(readAt, EntryIpCsOffset + 2);
  const std::int64_t entry = (paragraphs + cs) * 16 + ip;
  const std::optional<Group> first = ReadGroup(readAt, entry);
  const std::optional<Group> second = ReadGroup(readAt, entry + 4);
  if (first == DietEntry) return Packer::Diet;
  if (first == LzexeEntry[0] && second == LzexeEntry[1]) return Packer::Lzexe;
  if (first == ProPackEntry[0] && second == ProPackEntry[1]) return Packer::ProPack;
  return std::nullopt;
}

}  // namespace

std::optional<ExecutableNotice> ExamineExecutable(const OffsetReader& readAt, std::int64_t size) {
  if (size < MinimumExecutableSize) return std::nullopt;
  std::array<std::uint8_t, 2> signature{};
  if (readAt(0, signature) || signature[0] != 'M' || signature[1] != 'Z') return std::nullopt;
  if (ReadGroup(readAt, EntryIpCsOffset) == PkliteEntry) {
    if (IsPklite(readAt)) return ExecutableNotice{.NamedPacker = Packer::Pklite};
    return ExecutableNotice{};
  }
  if (auto packer = NameEntryPacker(readAt)) return ExecutableNotice{.NamedPacker = packer};
  return ExecutableNotice{.PossiblyPacked = ReadWord(readAt, RelocationCountOffset) < 2};
}

}  // namespace zephran
