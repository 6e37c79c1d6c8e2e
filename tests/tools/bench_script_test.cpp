// bench/run.sh, run as its usage line shows it, with a build directory and an input directory
// given as relative paths, on inputs of a few bytes: a stand-in for the input writer makes them,
// and a stand-in for hyperfine runs each command it is handed once, where it is handed it, and
// fails as hyperfine does when one of them fails.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/doc_examples.h"
#include "support/e2e.h"

namespace zephran::testing {
namespace {

namespace fs = std::filesystem;

void WriteScript(const fs::path& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/bash\n" << body;
  chmod(path.c_str(), 0755);
}

TEST(BenchScript, RunsWithRelativePathsThroughTheCopyOutStep) {
  ASSERT_TRUE(fs::exists("/usr/bin/time")) << "bench/run.sh needs /usr/bin/time (package time)";
  TempDir dir;
  fs::create_directories(dir / "build/bench");
  fs::create_directories(dir / "bin");
  fs::create_symlink(ZEPHRAN_BINARY, dir / "build/zephran");
  WriteScript(dir / "build/bench/zephran_bench_inputs", R"(
mkdir -p "$1"
for name in no-finds-1024M ff-rich-1024M wave-1024M finds-1024M; do
  printf 'RIFF\x08\0\0\0WAVEdata' >"$1/$name.bin"
done
)");
  WriteScript(dir / "bin/hyperfine", R"(
prepare=
while [ $# -gt 0 ]; do
  case $1 in
    -N) shift ;;
    --warmup | --runs | --output) shift 2 ;;
    --prepare) prepare=$2; shift 2 ;;
    *)
      [ -z "$prepare" ] || sh -c "$prepare"
      sh -c "$1" >/dev/null 2>&1 || { echo "hyperfine stand-in: '$1' failed" >&2; exit 1; }
      echo "ran: $1"
      shift ;;
  esac
done
)");
  const ShellRun run =
      RunShell(dir, "PATH=\"$PWD/bin:$PATH\" bash '" + std::string(ZEPHRAN_SOURCE_DIR) +
                        "/bench/run.sh' build inputs 1");
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_NE(run.Output.find("ran: cp "), std::string::npos) << run.Output;
  EXPECT_NE(run.Output.find("sparse 4 GiB: "), std::string::npos) << run.Output;
  EXPECT_NE(run.Output.find("no-finds-1024M.bin: 1 finds in "), std::string::npos) << run.Output;
}

}  // namespace
}  // namespace zephran::testing
