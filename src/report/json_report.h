// The report for scripts: JSON Lines on standard output, one object for the start of the run,
// each file, executable notice, find, overwrite question, saved copy and error, and one for the
// end of the run with its totals.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "report/json_objects.h"
#include "report/report.h"

namespace zephran {

class JsonReport final : public Report {
 public:
  // Turns the console to script output: no colours, no echo of answers, and a signal that ends
  // the run (Ctrl-C, SIGTERM, SIGHUP) ends the output with the run's end object, which carries
  // the exit code the signal gives and the totals so far.
  explicit JsonReport(Console& console);

  // The begin object in place of the banner; a run that shows the usage text never has the
  // switch.
  void Banner() override;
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
  void InnerFileBegins(std::string_view name, std::int64_t size,
                       std::span<const InnerLink> inner) override;
  void InnerFileEnds() override;
  void InnerFileTooLarge(std::string_view name) override;

  void HitBegins() override {}
  void FindBegins() override {}
  // One object, once the find is measured.
  void ShowFind(const Find& find) override;
  void HitEnds() override {}

  // The save question's text is not shown (the find object stands for it); its answer is read
  // all the same. The overwrite question is an object, written before its answer is read, so
  // that a script that answers line by line knows which line is asked for.
  void SaveQuestion() override {}
  void SaveBegins(std::string_view name) override;
  void OverwriteQuestion() override;
  void CannotCreate(std::string_view name) override;
  void Saved(std::string_view name) override;

 private:
  void Error(std::string_view message, std::string_view path);
  // Hands the console the end object a signal would write now.
  void KeepBreakLineCurrent();

  // The last measured find: what a saved copy belongs to.
  struct LastFind {
    std::int64_t Offset = 0;
    std::int64_t Size = 0;
    std::string Kind;
  };

  Console& Con_;
  std::string Path_;  // of the file under scan, the listed one for an inner file
  // The streams to the inner file under scan, and how many of them each file under scan had.
  std::vector<InnerLink> Inner_;
  std::vector<std::size_t> InnerDepths_;
  std::string OutputName_;  // of the save under way, or the last one
  bool SaveFellShort_ = false;
  LastFind Find_;
  JsonTotals Totals_;
};

}  // namespace zephran
