// The bash completion that the package installs, sourced into a real bash and asked to
// complete command lines the way bash asks it when Tab is pressed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "formats/kind_table.h"
#include "run/signature_table.h"
#include "support/e2e.h"

namespace zephran::testing {
namespace {

using Words = std::set<std::string>;

// The command line goes through the shell that popen starts, so each argument is quoted to arrive
// in bash as one word, blanks included.
std::string Quoted(const std::string& word) { return std::string("'").append(word).append("'"); }

// What the completion offers for the last of `words` (the command line up to the cursor),
// run in `directory`.
Words Complete(const TempDir& directory, const std::vector<std::string>& words) {
  // In the -c script $0 is "completion", $1 the completion file and $2 the directory. After shift
  // 2 only the words are left, so for zephran GAME.DAT /x COMP_CWORD is 2, the index of the last
  // word. The && chain turns a failed step, such as a function registered under another name, into
  // a nonzero exit status. Startup files are skipped so that the user's own completions cannot
  // change the result.
  std::string command =
      "bash --norc --noprofile -c '"
      "source \"$1\" && cd \"$2\" && shift 2 && "
      "[[ $(complete -p zephran) == \"complete -F _zephran zephran\" ]] && "
      "COMP_WORDS=(\"$@\") && COMP_CWORD=$(($# - 1)) && _zephran && "
      "printf \"%s\\n\" \"${COMPREPLY[@]}\"' completion";
  for (const std::string& argument :
       {std::string(ZEPHRAN_BASH_COMPLETION), directory.Path().string()}) {
    command.append(" ").append(Quoted(argument));
  }
  for (const std::string& word : words) command.append(" ").append(Quoted(word));
  FILE* bash = popen(command.c_str(), "r");
  // A fatal assertion cannot be used in a function that returns a value, so the failure is
  // recorded and an empty set is returned.
  if (bash == nullptr) {
    ADD_FAILURE() << "popen failed";
    return {};
  }
  std::string output;
  char buffer[4096];
  // One read may return only part of the output, so reading goes on until fread returns 0.
  for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, bash)) > 0;)
    output.append(buffer, got);
  // pclose waits for the shell and returns a wait status, not a plain exit code, hence the two
  // macros.
  const int status = pclose(bash);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  Words offered;
  for (std::size_t at = 0, end; (end = output.find('\n', at)) != std::string::npos; at = end + 1) {
    // With an empty COMPREPLY printf still writes one bare newline. Skipping empty lines makes
    // that an empty set.
    if (end > at) offered.insert(output.substr(at, end - at));
  }
  return offered;
}

TEST(BashCompletion, CompletesSwitchesInTheSpellingBegun) {
  struct Row {
    const char* Name;
    std::string Word;
    Words Offered;
  };
  // The case of the letter typed picks the spelling offered, and a word that is already complete
  // is still offered. The directory is empty, so no file names mix in.
  const Row rows[] = {
      {"/x", "/x", {"/xm"}},
      {"/X", "/X", {"/XM"}},
      {"/A", "/A", {"/AIFF", "/ALL", "/AU"}},
      {"/a", "/a", {"/aiff", "/all", "/au"}},
      {"/S", "/S", {"/S3M", "/STM", "/STRICT"}},
      {"/m", "/m", {"/mid", "/mod", "/modx", "/mp3", "/mtm"}},
      {"/j", "/j", {"/json"}},
      {"a whole switch", "/FLAC", {"/FLAC"}},
  };
  TempDir dir;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(Complete(dir, {"zephran", "GAME.DAT", row.Word}), row.Offered);
  }
}

// The completion keeps its own list of switches; every row's and every modifier's must be in it.
TEST(BashCompletion, OffersEverySwitchOfTheProgramInBothSpellingsAfterTheMask) {
  // The sets are compared both ways: first a switch that the completion lacks, then one that the
  // program does not know.
  Words every;
  for (const KindRow& row : KindTable) every.insert(row.Switches.begin(), row.Switches.end());
  every.insert(AllKindsSwitch.begin(), AllKindsSwitch.end());
  every.insert(ModifierSwitches.begin(), ModifierSwitches.end());
  TempDir dir;
  // A lone slash begins both spellings, and /mod must be offered again although it is already on
  // the line.
  const Words offered = Complete(dir, {"zephran", "'*.dat'", "/mod", "/"});
  for (const std::string& text : every) {
    EXPECT_EQ(offered.count(text), 1u)
        << "add " << text.substr(1) << " to the kinds of tools/bash-completion/zephran";
  }
  // A slash also begins absolute paths, so names from the root directory offered here would fail
  // too.
  for (const std::string& text : offered) {
    EXPECT_EQ(every.count(text), 1u) << text << " is no switch of the program";
  }
}

TEST(BashCompletion, CompletesFileNamesForTheMaskAndForWordsThatBeginNoSwitch) {
  TempDir dir;
  dir.Write("GAME.DAT", {});
  dir.Write("GAME.EXE", {});
  std::filesystem::create_directory(dir / "music");
  dir.Write("music/TUNE.MOD", {});
  struct Row {
    const char* Name;
    std::vector<std::string> CommandLine;
    Words Offered;
  };
  // A directory is expected without a trailing slash.
  const Row rows[] = {
      {"the mask", {"zephran", "GA"}, {"GAME.DAT", "GAME.EXE"}},
      {"a file after the mask", {"zephran", "GAME.DAT", "GAME.E"}, {"GAME.EXE"}},
      {"a directory", {"zephran", "mu"}, {"music"}},
      {"a path in it", {"zephran", "GAME.DAT", "music/T"}, {"music/TUNE.MOD"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(Complete(dir, row.CommandLine), row.Offered);
  }
  // This path starts with a slash as switches do, yet must be completed as a file name.
  const Words absolute = Complete(dir, {"zephran", "GAME.DAT", (dir / "GA").string()});
  EXPECT_EQ(absolute, (Words{(dir / "GAME.DAT").string(), (dir / "GAME.EXE").string()}))
      << "an absolute path that begins no switch";
  // Only these three switches are counted, since the machine's root directory may hold names that
  // begin with /A.
  const Words mask = Complete(dir, {"zephran", "/A"});
  EXPECT_EQ(mask.count("/ALL") + mask.count("/AU") + mask.count("/AIFF"), 0u)
      << "the mask is never completed as a switch";
}

// The options are offered only as the first argument, where they mean something, beside any
// file names that begin the same way.
TEST(BashCompletion, OffersTheOptionsAsTheFirstArgumentOnly) {
  TempDir dir;
  // This name begins with one dash, so it joins the options after "-" but drops out after "--".
  dir.Write("-notes.txt", {});
  struct Row {
    const char* Name;
    std::vector<std::string> CommandLine;
    Words Offered;
  };
  const Row rows[] = {
      {"a dash", {"zephran", "-"}, {"--help", "--version", "-notes.txt"}},
      {"two dashes", {"zephran", "--"}, {"--help", "--version"}},
      {"--h", {"zephran", "--h"}, {"--help"}},
      {"--v", {"zephran", "--v"}, {"--version"}},
      {"after the mask", {"zephran", "GAME.DAT", "--"}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(Complete(dir, row.CommandLine), row.Offered);
  }
}

}  // namespace
}  // namespace zephran::testing
