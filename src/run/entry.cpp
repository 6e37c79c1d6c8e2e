#include "run/entry.h"

#include <string_view>
#include <vector>

#include "report/json_report.h"
#include "run/file_list.h"
#include "run/help_text.h"
#include "run/kind_list.h"
#include "run/signature_table.h"
#include "scan/scan_file.h"
#include "scan/stream_hit.h"

namespace zephran {

namespace {

// The arguments after the mask that the shell expanded from it: existing regular files that
// are not switch texts. They join the file list and do not count for the signature table; nor
// does a name of something else that exists (a directory, a FIFO, a dangling link), which the
// shell expands as readily: `zephran *` in a folder with subfolders must still search for
// every kind.
struct SortedArguments {
  std::vector<std::string> ForTable;  // the mask and every other argument
  std::vector<std::string> ExtraFiles;
  // Neither a switch text nor the name of anything that exists: ignored (and counted for the
  // table), but said on standard error, so that a mistyped switch does not search nothing
  // without a word.
  std::vector<std::string> Unknown;
  bool Strict = false;
  bool Json = false;  // the report for scripts
  bool Deep = false;  // inner files inside compressed data
};

SortedArguments SortArguments(FileSystem& files, std::span<const std::string> arguments) {
  SortedArguments sorted;
  sorted.ForTable.push_back(arguments[0]);
  for (const std::string& argument : arguments.subspan(1)) {
    // A switch, or a text that names nothing, counts for the table; an existing regular file
    // joins the list; any other name that exists (a directory, say) is left out. A modifier
    // sets its flag and counts for nothing.
    const bool isSwitch = IsSwitchText(argument);
    if (IsStrictSwitch(argument)) {
      sorted.Strict = true;
    } else if (IsJsonSwitch(argument)) {
      sorted.Json = true;
    } else if (IsDeepSwitch(argument)) {
      sorted.Deep = true;
    } else if (!isSwitch && files.IsRegularFile(argument)) {
      sorted.ExtraFiles.push_back(argument);
    } else if (isSwitch || !files.Exists(argument)) {
      sorted.ForTable.push_back(argument);
      if (!isSwitch) sorted.Unknown.push_back(argument);
    }
  }
  return sorted;
}

// "--help", "-h" or "--version" alone asks for the help or the banner, unless it names a file:
// the first argument is a mask, and a mask that matches a file is scanned.
bool IsLoneOption(FileSystem& files, std::span<const std::string> arguments,
                  std::string_view option) {
  return arguments.size() == 1 && arguments[0] == option &&
         ListMatchingFiles(files, option).empty();
}

}  // namespace

int RunZephran(RunState& run, std::span<const std::string> arguments) {
  // Not in the usage text: the kind table for the tools around the program, with no banner.
  if (IsLoneOption(run.Files, arguments, "--list-kinds")) {
    run.Con.Write(KindListLines());
    return 0;
  }
  run.SaveAllFlag = false;
  run.SkipAllFlag = false;
  const SortedArguments sorted =
      arguments.empty() ? SortedArguments{} : SortArguments(run.Files, arguments);
  if (sorted.Json) run.Out = std::make_unique<JsonReport>(run.Con);
  run.Out->Banner();
  if (arguments.empty()) {
    run.Out->Usage();
    return 0;
  }
  if (IsLoneOption(run.Files, arguments, "--help") || IsLoneOption(run.Files, arguments, "-h")) {
    run.Con.Write(HelpText());
    return 0;
  }
  for (const std::string& argument : sorted.Unknown) WarnUnknownArgument(run.Con, argument);
  if (IsLoneOption(run.Files, arguments, "--version")) return 0;
  BindRows(run.Table);
  run.RunHit = &RunSlotRow;
  run.OutputCounter = 0;
  BuildSignatureTable(run.Table, sorted.ForTable);
  run.Strict = sorted.Strict;
  run.Deep = sorted.Deep;
  if (run.Deep) AppendStreamSlots(run.Table, *run.Inflate);
  run.FileNameList = ListMatchingFiles(run.Files, arguments[0]);
  AppendNewPaths(run.FileNameList, sorted.ExtraFiles);
  if (run.FileNameList.empty()) {
    run.Out->NoFileFound(arguments[0]);
    return 1;
  }
  int exitCode = 0;
  for (const std::string& path : run.FileNameList) {
    if (const std::optional<int> runEnd = ScanFile(run, path)) {
      exitCode = *runEnd;
      break;
    }
    if (run.Con.OutputFailed()) {
      exitCode = OutputFailedExitCode;
      break;
    }
  }
  run.Out->RunEnds(exitCode);
  return exitCode;
}

}  // namespace zephran
