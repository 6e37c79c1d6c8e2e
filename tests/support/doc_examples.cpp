/*
 * Finds a fenced code block in a document and runs shell lines under bash, gathering their output
 * and exit code.
 */
#include "support/doc_examples.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>

namespace zephran::testing {

std::string CodeBlockContaining(const std::string& document, std::string_view needle) {
  std::ifstream text(std::filesystem::path(ZEPHRAN_SOURCE_DIR) / document);
  std::string block;
  bool inBlock = false;
  for (std::string line; std::getline(text, line);) {
    // Opening and closing fences are told apart only by turns. A block is searched when its
    // closing fence arrives, so one still open at the end of the document is not returned.
    if (line.rfind("```", 0) == 0) {
      if (inBlock && block.find(needle) != std::string::npos) return block;
      inBlock = !inBlock;
      block.clear();
    } else if (inBlock) {
      block += line + "\n";
    }
  }
  return "";
}

ShellRun RunShell(const TempDir& dir, const std::string& lines) {
  // The script and the error file get a directory of their own, so that they do not show up among
  // the files in `dir`.
  const TempDir scriptDir;
  const std::string script = (scriptDir / "example.sh").string();
  const std::string errors = (scriptDir / "errors").string();
  scriptDir.Write("example.sh", ToBytes(lines + "\n"));
  const std::string program = ZEPHRAN_BINARY;
  const std::string path = program.substr(0, program.rfind('/')) + ":/usr/bin:/bin";
  const std::string command = "cd '" + dir.Path().string() + "' && PATH='" + path +
                              "' bash --norc --noprofile '" + script + "' 2>'" + errors +
                              "' </dev/null";
  ShellRun run;
  FILE* shell = popen(command.c_str(), "r");
  if (shell == nullptr) return run;
  char buffer[4096];
  for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, shell)) > 0;) {
    run.Output.append(buffer, got);
  }
  // pclose waits for the shell to end, so the error file is complete when it is read below. A
  // shell ended by a signal gives -1.
  const int status = pclose(shell);
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const std::optional<std::vector<std::uint8_t>> stderrBytes = scriptDir.Read("errors");
  if (stderrBytes) run.Output.append(stderrBytes->begin(), stderrBytes->end());
  return run;
}

}  // namespace zephran::testing
