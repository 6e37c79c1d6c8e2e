// The report for scripts: JSON Lines on standard output, one object for each file, executable
// notice, find, saved copy and error, and one for the end of the run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "scan/report.h"

namespace zephran {

class JsonReport final : public Report {
 public:
  // Turns the console to script output: no colours, no echo of answers, and a keyboard break
  // ends the output with the run's end object.
  explicit JsonReport(Console& console);

  // Nothing: the switch is not given to a run that shows the usage text.
  void Banner() override {}
  void Usage() override {}
  void NoFileFound(std::string_view mask) override;  // with the run's end
  void RunEnds(int exitCode) override;

  void FileRefused(std::string_view path) override;
  void FileUnopened(std::string_view path) override;
  void FileBegins(std::string_view path, std::int64_t size) override;
  void Executable(const ExecutableNotice& notice) override;
  void SpinnerStep(std::string_view) override {}
  void Failed(Failure failure) override;
  void FileEnds() override {}

  void HitBegins() override {}
  void FindBegins() override {}
  // One object, once the find is measured.
  void ShowFind(const Find& find) override;
  void HitEnds() override {}

  // The questions are not shown; their answers are read all the same.
  void SaveQuestion() override {}
  void SaveBegins(std::string_view name) override;
  void OverwriteQuestion() override {}
  void CannotCreate(std::string_view name) override;
  void Saved(std::string_view name) override;

 private:
  void Error(std::string_view message, std::string_view path);

  Console& Con_;
  std::string Path_;        // of the file under scan
  std::string OutputName_;  // of the save under way, or the last one
  bool SaveFellShort_ = false;
};

}  // namespace zephran
