// Words after the mask that do nothing are said on standard error, one line each, while
// standard output and the exit code stay those of the run without the line.
#include <gtest/gtest.h>

#include <string>

#include "faults/fault_injection.h"
#include "support/doc_examples.h"
#include "support/e2e.h"

namespace zephran::testing {
namespace {

TEST(UnknownArguments, EachGetsOneLineOnStandardErrorAndNothingElseChanges) {
  struct Row {
    const char* Name;
    std::string Arguments;
    std::string Errors;
  };
  const std::string unknown = "Неизвестный ключ или файл: ";
  const Row rows[] = {
      {"mixed case, a long option, a dash", "/Mod --json -mod",
       unknown + "/Mod\n" + unknown + "--json\n" + unknown + "-mod\n"},
      {"a mistyped file name beside a switch", "GAEM.DAT /wav", unknown + "GAEM.DAT\n"},
      {"with the report for scripts", "/JSON /Wav", unknown + "/Wav\n"},
      {"switches and files only", "/WAV /json OTHER.DAT", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TempDir dir;
    dir.Write("GAME.DAT", WaveOfSize(20));
    dir.Write("OTHER.DAT", WaveOfSize(20));
    const ShellRun run =
        RunShell(dir, "zephran GAME.DAT " + row.Arguments + " >out 2>err; echo \"exit $?\"");
    EXPECT_EQ(run.Output, "exit 0\n");
    const std::optional<std::vector<std::uint8_t>> errors = dir.Read("err");
    ASSERT_TRUE(errors.has_value());
    EXPECT_EQ(std::string(errors->begin(), errors->end()), row.Errors);
    // Standard output is that of the same run with the arguments as they were, whatever the
    // other stream got.
    TempDir again;
    again.Write("GAME.DAT", WaveOfSize(20));
    again.Write("OTHER.DAT", WaveOfSize(20));
    const ShellRun plain = RunShell(again, "zephran GAME.DAT " + row.Arguments + " 2>/dev/null");
    EXPECT_EQ(dir.Read("out"), std::optional(ToBytes(plain.Output)));
  }
}

}  // namespace
}  // namespace zephran::testing
