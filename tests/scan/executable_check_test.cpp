/*
 * Feeds made-up DOS executables to CheckExecutable and compares the text it writes with the exact
 * text expected. Executable turns a few header fields and planted byte groups into the bytes of a
 * file; Check opens those bytes in a FakeRun, runs the check and returns the console output. That
 * output is empty, the warning alone, or the warning followed by one line about packing. Where
 * packer code counts depends on the header, so a row's header fields, planted offsets and file
 * size have to be changed together.
 */
#include "scan/executable_check.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "support/byte_builder.h"
#include "support/fakes.h"

namespace zephran::testing {
namespace {

using Group = std::array<std::uint8_t, 4>;

// Planted at file offset 38 or 102, and it counts only when the header also has the PKLITE entry
// point. The groups below are planted at the entry point itself.
constexpr Group PkliteCode = {0x05, 0x00, 0x00, 0x3B};
constexpr Group DietEntry = {0xF9, 0x9C, 0xEB, 0x09};
// LZEXE and PRO-PACK take eight bytes to recognise. They are kept as two groups of four so that a
// row can plant one half alone or mix the halves of two packers.
constexpr Group LzexeFirst = {0x06, 0x0E, 0x1F, 0x8B};
constexpr Group LzexeSecond = {0x0E, 0x0C, 0x00, 0x8B};
constexpr Group ProPackFirst = {0x8C, 0xD3, 0x8E, 0xC3};
constexpr Group ProPackSecond = {0x8C, 0xCA, 0x8E, 0xDA};

constexpr std::string_view Warning = "ВНИМАНИЕ! Файл является EXEшником\n";
constexpr std::string_view MaybePacked = "Файл возможно упакован\n";

// A DOS executable header and whatever the case plants after it.
struct Executable {
  // With 0 or 1 a file gets the "may be packed" line, unless a packer is named or the entry point
  // is PKLITE's; 2 is the first value that does not. Rows that leave this field out therefore have
  // 0.
  std::uint16_t Relocations = 0;
  // Counted in units of 16 bytes: 2 means a 32-byte header, which puts the entry point at offset
  // 32 while Cs and Ip are 0.
  std::uint16_t HeaderParagraphs = 2;
  std::uint16_t Ip = 0;
  std::uint16_t Cs = 0;
  std::size_t Size = 64;
  // Byte groups planted at absolute offsets (cut off at Size).
  std::vector<std::pair<std::size_t, Group>> Planted;

  std::vector<std::uint8_t> Build() const {
    ByteBuilder bytes;
    // The padding puts Relocations at offset 6, HeaderParagraphs at 8, Ip at 20 and Cs at 22,
    // which is where a DOS header has them.
    bytes.Ascii("MZ").PadTo(6).Le16(Relocations).Le16(HeaderParagraphs).PadTo(20).Le16(Ip).Le16(Cs);
    // The header fields already fill 24 bytes, so padding never aims lower than that; a smaller
    // Size is left to the resize below.
    bytes.PadTo(std::max<std::size_t>(Size, 24));
    for (const auto& [offset, group] : Planted) {
      for (std::size_t i = 0; i < group.size(); ++i) bytes.PutU8At(offset + i, group[i]);
    }
    std::vector<std::uint8_t> built = bytes.Build();
    // Holds the file to exactly Size even if a group reaches past it: with Size 40, a group at 38
    // keeps only its first two bytes.
    built.resize(Size);
    return built;
  }
};

// The entry point of a header with these fields.
std::size_t EntryOf(std::uint16_t paragraphs, std::uint16_t cs, std::uint16_t ip) {
  // Widening to size_t before the sum keeps the result from wrapping at 16 bits: 32 paragraphs, Cs
  // 0x1000 and Ip 0x0123 give (32 + 4096) * 16 + 291 = 66339.
  return (std::size_t{paragraphs} + cs) * 16 + ip;
}

// Returns everything the check wrote. Each call has its own FakeRun, so rows cannot affect one
// another.
std::string Check(const std::vector<std::uint8_t>& bytes) {
  FakeRun fake;
  // 777 is just a recognisable cursor value, and lies past the end of most of these files. It has
  // to be unchanged after the check, because the scan goes on from the cursor.
  fake.Open(bytes, 777);
  CheckExecutable(fake.Run, fake.Scan);
  EXPECT_EQ(fake.Scan.ScanCursor, 777) << "the cursor is not the check's";
  return fake.Con.Output;
}

TEST(CheckExecutable, SaysNothingAboutFilesThatAreNoExecutable) {
  struct Row {
    const char* Name;
    std::vector<std::uint8_t> Bytes;
  };
  // Starts from a build that would get the notice, so the missing 32nd byte is the only reason for
  // silence. The two variants below likewise differ only in their first two letters.
  std::vector<std::uint8_t> shortExecutable = Executable{}.Build();
  shortExecutable.resize(31);
  std::vector<std::uint8_t> swapped = Executable{}.Build();
  swapped[0] = 'Z';
  swapped[1] = 'M';
  std::vector<std::uint8_t> lowerCase = Executable{}.Build();
  lowerCase[0] = 'm';
  lowerCase[1] = 'z';
  const Row rows[] = {
      {"fewer than 32 bytes", shortExecutable},
      {"ZM", swapped},
      {"mz", lowerCase},
      {"empty", {}},
      {"data", std::vector<std::uint8_t>(100, 0x41)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(Check(row.Bytes), "");
  }
}

// 32 bytes is the least an executable's header is read at: the file of exactly that size gets
// the notice, one byte less does not.
TEST(CheckExecutable, AnExecutableOfExactly32BytesGetsTheNotice) {
  // Both lines are expected because the default header has no relocations and its entry point,
  // offset 32, leaves at most one byte of code in these files.
  const std::string notice = std::string(Warning) + std::string(MaybePacked);
  struct Row {
    std::size_t Size;
    std::string Lines;
  };
  for (const Row& row : {Row{31, ""}, Row{32, notice}, Row{33, notice}}) {
    SCOPED_TRACE(row.Size);
    EXPECT_EQ(Check(Executable{.Size = row.Size}.Build()), row.Lines);
  }
}

TEST(CheckExecutable, NamesThePackerOrSaysTheFileMayBePacked) {
  constexpr std::uint16_t PkliteIp = 0x0100;
  // Read as a signed 16-bit number this is -16, so with a two-paragraph header the entry point is
  // (2 - 16) * 16 + 256 = 32, right behind the header. EntryOf treats Cs as unsigned and is not
  // used for these rows.
  constexpr std::uint16_t PkliteCs = 0xFFF0;
  // An entry point beyond the first 65,536 bytes of the file.
  constexpr std::uint16_t FarParagraphs = 32;
  constexpr std::uint16_t FarCs = 0x1000;
  constexpr std::uint16_t FarIp = 0x0123;
  // 66339, which cut to 16 bits would be 803. One row plants DIET code at 803 to show that such a
  // wrapped offset is not accepted.
  const std::size_t farEntry = EntryOf(FarParagraphs, FarCs, FarIp);
  const std::size_t farSize = farEntry + 100;
  // (2 + 0) * 16 + 16 = 48. The rows at the end of the file count from here: 52 bytes just hold
  // the DIET code and 51 do not, while 55 bytes cut the last byte off LZEXE and 56 just hold
  // PRO-PACK.
  const std::size_t nearEntry = EntryOf(2, 0, 0x10);
  struct Row {
    const char* Name;
    Executable File;
    std::string_view Lines;  // after the warning
  };
  // A packer's name takes the place of the "may be packed" line, so rows that name one can leave
  // Relocations at 0. The last row has a computed entry point of 551265 in a 40-byte file, and the
  // check must cope with that without reading there.
  const Row rows[] = {
      {"unpacked with relocations", {.Relocations = 2}, ""},
      {"unpacked with many relocations", {.Relocations = 300}, ""},
      {"no relocation entry", {.Relocations = 0}, MaybePacked},
      {"one relocation entry", {.Relocations = 1}, MaybePacked},
      {"PKLITE code at 102",
       {.Ip = PkliteIp, .Cs = PkliteCs, .Size = 200, .Planted = {{102, PkliteCode}}},
       "Упакован PKLITE'ом\n"},
      {"PKLITE code at 38",
       {.Ip = PkliteIp, .Cs = PkliteCs, .Size = 200, .Planted = {{38, PkliteCode}}},
       "Упакован PKLITE'ом\n"},
      {"PKLITE code at 38 in a file that ends before 102",
       {.Ip = PkliteIp, .Cs = PkliteCs, .Size = 42, .Planted = {{38, PkliteCode}}},
       "Упакован PKLITE'ом\n"},
      {"PKLITE entry without its code, even without relocations",
       {.Relocations = 0, .Ip = PkliteIp, .Cs = PkliteCs, .Size = 200},
       ""},
      {"PKLITE code cut off by the end",
       {.Ip = PkliteIp, .Cs = PkliteCs, .Size = 40, .Planted = {{38, PkliteCode}}},
       ""},
      {"PKLITE code without its entry point",
       {.Relocations = 2, .Size = 200, .Planted = {{102, PkliteCode}, {38, PkliteCode}}},
       ""},
      {"DIET",
       {.Ip = 0x10, .Size = 200, .Planted = {{nearEntry, DietEntry}}},
       "Упакован DIET'ом\n"},
      {"LZEXE",
       {.Ip = 0x10,
        .Size = 200,
        .Planted = {{nearEntry, LzexeFirst}, {nearEntry + 4, LzexeSecond}}},
       "Упакован LZEXE\n"},
      {"PRO-PACK",
       {.Ip = 0x10,
        .Size = 200,
        .Planted = {{nearEntry, ProPackFirst}, {nearEntry + 4, ProPackSecond}}},
       "Упакован PRO-PACK'ом\n"},
      {"LZEXE first half only",
       {.Relocations = 5, .Ip = 0x10, .Size = 200, .Planted = {{nearEntry, LzexeFirst}}},
       ""},
      {"halves of two packers",
       {.Relocations = 0,
        .Ip = 0x10,
        .Size = 200,
        .Planted = {{nearEntry, LzexeFirst}, {nearEntry + 4, ProPackSecond}}},
       MaybePacked},
      {"DIET at an entry point beyond 64 KiB",
       {.HeaderParagraphs = FarParagraphs,
        .Ip = FarIp,
        .Cs = FarCs,
        .Size = farSize,
        .Planted = {{farEntry, DietEntry}}},
       "Упакован DIET'ом\n"},
      {"LZEXE at an entry point beyond 64 KiB",
       {.HeaderParagraphs = FarParagraphs,
        .Ip = FarIp,
        .Cs = FarCs,
        .Size = farSize,
        .Planted = {{farEntry, LzexeFirst}, {farEntry + 4, LzexeSecond}}},
       "Упакован LZEXE\n"},
      {"PRO-PACK at an entry point beyond 64 KiB",
       {.HeaderParagraphs = FarParagraphs,
        .Ip = FarIp,
        .Cs = FarCs,
        .Size = farSize,
        .Planted = {{farEntry, ProPackFirst}, {farEntry + 4, ProPackSecond}}},
       "Упакован PRO-PACK'ом\n"},
      {"the entry code 64 KiB early is not the entry code",
       {.Relocations = 2,
        .HeaderParagraphs = FarParagraphs,
        .Ip = FarIp,
        .Cs = FarCs,
        .Size = farSize,
        .Planted = {{farEntry - 65536, DietEntry}}},
       ""},
      {"entry point at the end, no relocations",
       {.Relocations = 0, .Ip = 0x10, .Size = nearEntry},
       MaybePacked},
      {"entry point at the end, relocations",
       {.Relocations = 2, .Ip = 0x10, .Size = nearEntry},
       ""},
      {"entry point beyond the end",
       {.Relocations = 1, .HeaderParagraphs = FarParagraphs, .Ip = FarIp, .Cs = FarCs},
       MaybePacked},
      {"DIET in the last 4 bytes",
       {.Ip = 0x10, .Size = nearEntry + 4, .Planted = {{nearEntry, DietEntry}}},
       "Упакован DIET'ом\n"},
      {"DIET cut off by the end",
       {.Relocations = 0, .Ip = 0x10, .Size = nearEntry + 3, .Planted = {{nearEntry, DietEntry}}},
       MaybePacked},
      {"LZEXE in the last 7 bytes",
       {.Relocations = 0,
        .Ip = 0x10,
        .Size = nearEntry + 7,
        .Planted = {{nearEntry, LzexeFirst}, {nearEntry + 4, LzexeSecond}}},
       MaybePacked},
      {"PRO-PACK in the last 8 bytes",
       {.Ip = 0x10,
        .Size = nearEntry + 8,
        .Planted = {{nearEntry, ProPackFirst}, {nearEntry + 4, ProPackSecond}}},
       "Упакован PRO-PACK'ом\n"},
      {"data file that merely begins with MZ",
       {.Relocations = 0x4141, .HeaderParagraphs = 0x4141, .Ip = 0x4141, .Cs = 0x4141, .Size = 40},
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(Check(row.File.Build()), std::string(Warning).append(row.Lines));
  }
}

TEST(CheckExecutable, WritesItsLinesInLightMagentaAndRestoresTheAttribute) {
  FakeRun fake;
  // Makes the fake console write attribute changes into Output as marks such as <13>. The other
  // tests here leave it off and compare plain text.
  fake.Con.ShowColours = true;
  fake.Open(Executable{.Relocations = 0}.Build());
  CheckExecutable(fake.Run, fake.Scan);
  // One pair of marks surrounds both lines, so the colour is set once and restored only after the
  // last line.
  EXPECT_EQ(fake.Con.Output, "<13>" + std::string(Warning) + std::string(MaybePacked) + "<saved>");
}

}  // namespace
}  // namespace zephran::testing
