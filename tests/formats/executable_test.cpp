#include "formats/executable.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "support/byte_builder.h"
#include "support/reader_over.h"

namespace zephran::testing {
namespace {

// A plain DOS program: "MZ", two relocation entries, the entry point at the header's end.
std::vector<std::uint8_t> Program(std::size_t size, std::uint16_t relocations = 2) {
  return ByteBuilder().Ascii("MZ").PadTo(6).Le16(relocations).Le16(2).PadTo(size).Build();
}

// The pure check of the bytes alone, before any report: what a file is, by its size and bytes.
TEST(ExamineExecutable, NamesOnlyFilesOf32BytesOrMoreThatBeginWithMz) {
  struct Row {
    const char* Name;
    std::vector<std::uint8_t> File;
    std::optional<ExecutableNotice> Expected;
  };
  const Row rows[] = {
      {"a plain program", Program(64), ExecutableNotice{}},
      {"fewer than two relocations", Program(64, 1), ExecutableNotice{.PossiblyPacked = true}},
      {"31 bytes are too few", Program(31), std::nullopt},
      {"32 bytes are enough", Program(32), ExecutableNotice{}},
      {"ZM is no signature", ByteBuilder().Ascii("ZM").PadTo(64).Build(), std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(ExamineExecutable(ReaderOver(row.File), static_cast<std::int64_t>(row.File.size())),
              row.Expected);
  }
}

}  // namespace
}  // namespace zephran::testing
