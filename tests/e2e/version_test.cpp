// The one version of the program, as the banner, the manual pages and the Debian package show
// it, and the two options that ask for the usage text and the banner.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "support/e2e.h"

namespace zephran::testing {
namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The number and the stage of "ZEPHRAN 5.0 beta 2", as the program prints them.
struct Version {
  std::string Number;
  std::string Stage;
};

Version PrintedVersion() {
  TempDir dir;
  const RunResult run = RunProgram(dir.Path(), {"--version"});
  EXPECT_EQ(run.ExitCode, 0);
  std::smatch match;
  const std::regex banner("ZEPHRAN ([0-9]+(?:\\.[0-9]+)*) ([a-z]+ [0-9]+)\n");
  if (!std::regex_match(run.Output, match, banner)) {
    ADD_FAILURE() << "--version printed: " << run.Output;
    return {};
  }
  return {match[1], match[2]};
}

TEST(Version, IsPrintedAloneByDashDashVersion) {
  TempDir dir;
  const RunResult run = RunProgram(dir.Path(), {"--version"});
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Output, "ZEPHRAN 5.0 beta 2\n");
}

// The run without arguments keeps the usage text of the DOS program; "--help" and "-h" print
// the help of today, the same for both.
TEST(Version, HelpAndTheRunWithoutArgumentsPrintTheirOwnTexts) {
  TempDir dir;
  const RunResult help = RunProgram(dir.Path(), {"--help"});
  const RunResult shortHelp = RunProgram(dir.Path(), {"-h"});
  const RunResult bare = RunProgram(dir.Path(), {});
  for (const RunResult* run : {&help, &shortHelp, &bare}) EXPECT_EQ(run->ExitCode, 0);
  EXPECT_TRUE(bare.Output.starts_with("ZEPHRAN 5.0 beta 2\nЗапускай: ZEPHRAN.EXE")) << bare.Output;
  EXPECT_TRUE(help.Output.starts_with("ZEPHRAN 5.0 beta 2\n")) << help.Output;
  EXPECT_NE(help.Output.find("zephran '<маска>' [ключи]"), std::string::npos) << help.Output;
  EXPECT_EQ(shortHelp.Output, help.Output);
}

TEST(Version, AFileNamedLikeTheOptionIsScannedInstead) {
  TempDir dir;
  dir.Write("--help", {});
  const RunResult run = RunProgram(dir.Path(), {"--help"});
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Output, "ZEPHRAN 5.0 beta 2\n--help  \n\b \n");
}

TEST(Version, ManualPagesShowItInTheirFooter) {
  const Version version = PrintedVersion();
  const std::string footer = "\"zephran " + version.Number + " " + version.Stage + "\"";
  for (const char* page : {ZEPHRAN_MAN_PAGE_EN, ZEPHRAN_MAN_PAGE_RU}) {
    SCOPED_TRACE(page);
    const std::string text = ReadText(page);
    const std::size_t title = text.find("\n.TH ZEPHRAN 1 ");
    ASSERT_NE(title, std::string::npos);
    const std::string line = text.substr(title + 1, text.find('\n', title + 1) - title - 1);
    EXPECT_NE(line.find(footer), std::string::npos) << line;
  }
}

TEST(Version, DebianPackageHasItInDebianForm) {
  const Version version = PrintedVersion();
  std::string stageWord = version.Stage;
  std::erase(stageWord, ' ');
  const std::string expected =
      "set(CPACK_DEBIAN_PACKAGE_VERSION \"" + version.Number + "~" + stageWord + "\")";
  EXPECT_NE(ReadText(ZEPHRAN_CPACK_CONFIG).find(expected), std::string::npos) << expected;
}

}  // namespace
}  // namespace zephran::testing
