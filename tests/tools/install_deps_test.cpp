// tools/install-deps.sh, run against stand-ins for dpkg-query, id, sudo and apt-get that log
// what they are asked; nothing is installed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "support/e2e.h"

namespace zephran::testing {
namespace {

struct Machine {
  const char* Uid;
  const char* Installed;  // the packages dpkg-query reports as installed
  bool HasSudo;
};

struct Outcome {
  // Stays -1 when the shell cannot be started or does not exit normally, which matches no expected
  // code.
  int ExitCode = -1;
  std::string Output;  // what the script printed, standard error included
  std::string Log;     // one line per call of sudo or apt-get
};

void WriteScript(const std::filesystem::path& path, const std::string& body) {
  // The temporary stream closes at the end of this statement, so the script is complete before it
  // is made executable and run.
  std::ofstream(path) << "#!/bin/sh\n" << body;
  chmod(path.c_str(), 0755);
}

Outcome Install(const Machine& machine, const std::string& set) {
  TempDir dir;
  const std::filesystem::path bin = dir / "bin";
  const std::string log = (dir / "log").string();
  std::filesystem::create_directory(bin);
  std::filesystem::create_symlink("/usr/bin/env", bin / "env");
  WriteScript(bin / "id", "echo " + std::string(machine.Uid) + "\n");
  // The fourth argument is taken as the package name. An empty Installed list loops zero times and
  // exits 1, so every package counts as missing.
  WriteScript(bin / "dpkg-query",
              "for p in " + std::string(machine.Installed) +
                  "; do [ \"$p\" = \"$4\" ] && printf installed && exit 0; done; exit 1\n");
  WriteScript(bin / "apt-get",
              "echo \"apt-get $* DEBIAN_FRONTEND=$DEBIAN_FRONTEND\" >>" + log + "\n");
  // Logs itself, then runs the wrapped command, whose own line follows in the log.
  if (machine.HasSudo) WriteScript(bin / "sudo", "echo sudo >>" + log + "\nexec \"$@\"\n");

  // env -i keeps the caller's DEBIAN_FRONTEND out of the log. The unquoted set means an empty one
  // passes no argument at all.
  const std::string command = "/usr/bin/env -i PATH=" + bin.string() + " /bin/sh " +
                              ZEPHRAN_INSTALL_DEPS + " " + set + " 2>&1";
  Outcome outcome;
  FILE* script = popen(command.c_str(), "r");
  if (script == nullptr) return outcome;
  char buffer[4096];
  for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, script)) > 0;) {
    outcome.Output.append(buffer, got);
  }
  const int status = pclose(script);
  outcome.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // With no calls logged the file does not exist, the open fails and Log stays empty.
  std::ifstream in(log);
  outcome.Log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return outcome;
}

constexpr const char* AllTools = "cmake make g++ zlib1g-dev";
constexpr const char* Everything = "cmake make g++ zlib1g-dev libgtest-dev python3 jq time";
const std::string Update = "apt-get update -qq DEBIAN_FRONTEND=\n";

TEST(InstallDeps, InstallsOnlyWhatIsMissingAsRootOrThroughSudo) {
  struct Row {
    const char* Name;
    Machine OnMachine;
    const char* Set;
    std::string Log;
  };
  const std::string installTools =
      "apt-get install -y -qq --no-install-recommends cmake make g++ zlib1g-dev "
      "DEBIAN_FRONTEND=noninteractive\n";
  const std::string installTestTools =
      "apt-get install -y -qq --no-install-recommends libgtest-dev python3 jq time "
      "DEBIAN_FRONTEND=noninteractive\n";
  // When nothing is missing, even an ordinary user without sudo succeeds with an empty log.
  const Row rows[] = {
      {"root, bare machine, tool set", {"0", "", false}, "tool", Update + installTools},
      {"root, tools there, test set", {"0", AllTools, false}, "test", Update + installTestTools},
      {"user with sudo",
       {"1000", AllTools, true},
       "test",
       "sudo\n" + Update + "sudo\n" + installTestTools},
      {"everything there, tool set", {"1000", AllTools, false}, "tool", ""},
      {"everything there, test set", {"1000", Everything, false}, "test", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    const Outcome outcome = Install(row.OnMachine, row.Set);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Output;
    EXPECT_EQ(outcome.Log, row.Log);
  }
}

TEST(InstallDeps, RefusesWhatItCannotDo) {
  struct Row {
    const char* Name;
    Machine OnMachine;
    const char* Set;
    int ExitCode;
    std::string Message;
  };
  // The bad-set rows run as root, so lack of rights cannot be what refuses them.
  const Row rows[] = {
      {"a user without sudo", {"1000", "", false}, "tool", 1, "needs root"},
      {"no set named", {"0", "", false}, "", 2, "usage:"},
      {"an unknown set", {"0", "", false}, "all", 2, "usage:"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    const Outcome outcome = Install(row.OnMachine, row.Set);
    EXPECT_EQ(outcome.ExitCode, row.ExitCode);
    EXPECT_NE(outcome.Output.find(row.Message), std::string::npos) << outcome.Output;
    EXPECT_EQ(outcome.Log, "") << "nothing is installed";
  }
}

}  // namespace
}  // namespace zephran::testing
