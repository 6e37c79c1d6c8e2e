// What the build directory's install and package descriptions hold: a plain install gets no
// file that only the Debian package wants, the package's changelog names the package's
// version, and the package's description names every kind of the kind table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "formats/kind_table.h"
#include "support/doc_examples.h"
#include "support/e2e.h"

namespace zephran::testing {
namespace {

namespace fs = std::filesystem;

const fs::path BuildDirectory = fs::path(ZEPHRAN_CPACK_CONFIG).parent_path();

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The value of `set(NAME "value")` in the CPack configuration, escapes as they are.
std::string CpackValue(const std::string& name) {
  const std::string config = ReadWhole(ZEPHRAN_CPACK_CONFIG);
  const std::string start = "set(" + name + " \"";
  const std::size_t at = config.find(start);
  if (at == std::string::npos) return "";
  const std::size_t from = at + start.size();
  return config.substr(from, config.find("\")", from) - from);
}

TEST(PackageFiles, APlainInstallHasNoFileOnlyTheDebianPackageWants) {
  TempDir dir;
  const ShellRun run = RunShell(
      dir, "cmake --install '" + BuildDirectory.string() + "' --prefix \"$PWD/prefix\" >/dev/null");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_TRUE(fs::exists(dir / "prefix/bin/zephran"));
  EXPECT_TRUE(fs::exists(dir / "prefix/share/bash-completion/completions/zephran"));
  EXPECT_FALSE(fs::exists(dir / "prefix/share/lintian")) << "the lintian overrides";
  EXPECT_FALSE(fs::exists(dir / "prefix/share/doc/zephran/changelog.Debian.gz"));
  EXPECT_FALSE(fs::exists(dir / "prefix/share/doc/zephran/changelog.Debian"));
}

TEST(PackageFiles, TheChangelogNamesThePackagesVersionWithItsRevision) {
  const std::string version =
      CpackValue("CPACK_DEBIAN_PACKAGE_VERSION") + "-" + CpackValue("CPACK_DEBIAN_PACKAGE_RELEASE");
  const std::string changelog = ReadWhole(BuildDirectory / "packaging/changelog");
  EXPECT_EQ(changelog.substr(0, changelog.find('\n')),
            "zephran (" + version + ") unstable; urgency=medium");
  EXPECT_EQ(version, "5.0~beta2-1");
}

TEST(PackageFiles, TheDescriptionNamesEveryKindOfTheKindTable) {
  const std::string description = CpackValue("CPACK_PACKAGE_DESCRIPTION");
  ASSERT_NE(description, "");
  for (const KindRow& row : KindTable) {
    // Appended piece by piece: GCC 12 at -O3 takes `"(" + std::string` for an overlapping copy.
    std::string named = "(";
    named.append(row.Name).append(")");
    EXPECT_NE(description.find(named), std::string::npos)
        << "name " << named << " in CPACK_PACKAGE_DESCRIPTION of cmake/Packaging.cmake";
  }
}

}  // namespace
}  // namespace zephran::testing
