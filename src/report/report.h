// Everything a run tells its user goes through one Report, chosen when the run starts: the
// console's lines (ConsoleReport) or the JSON Lines of the report for scripts (JsonReport).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "deep/stream_header.h"
#include "formats/executable.h"
#include "formats/find.h"

namespace zephran {

// The failures that end the scan of a file: a read or a write fell short, or the file became
// shorter than the cursor.
enum class Failure { Read, Write, Critical };

class Report {
 public:
  virtual ~Report() = default;

  // The run.
  virtual void Banner() = 0;
  virtual void Usage() = 0;
  virtual void NoFileFound(std::string_view mask) = 0;  // the run then ends with exit code 1
  virtual void RunEnds(int exitCode) = 0;               // after the files were scanned

  // One listed file.
  virtual void FileRefused(std::string_view path) = 0;  // a file left to another tool
  virtual void FileUnopened(std::string_view path) = 0;
  virtual void FileBegins(std::string_view path, std::int64_t size) = 0;
  virtual void Executable(const ExecutableNotice& notice) = 0;
  virtual void SpinnerStep(std::string_view step) = 0;
  virtual void Failed(Failure failure) = 0;
  virtual void FileEnds() = 0;  // the scan reached the end of the file

  // An inner file ("/DEEP"): a stream in the file under scan that inflated and checked out,
  // scanned as a file of its own and shown by `name`; `inner` lists the streams that lead to it
  // from the listed file. When its scan ends (FileEnds, or Failed), the scan of the file that
  // holds it goes on.
  virtual void InnerFileBegins(std::string_view name, std::int64_t size,
                               std::span<const InnerLink> inner) = 0;
  virtual void InnerFileEnds() = 0;
  // A stream whose inflated bytes pass the limits on inner files: it is not looked into.
  virtual void InnerFileTooLarge(std::string_view name) = 0;

  // One hit, and the find a recogniser makes of it: ShowFind may come more than once for the
  // same find, as it becomes known; the find is measured once it has a size.
  virtual void HitBegins() = 0;
  virtual void FindBegins() = 0;
  virtual void ShowFind(const Find& find) = 0;
  virtual void HitEnds() = 0;

  // A save: the question; for a yes the output name, the overwrite question where the name
  // exists, and once a copy has created the file and any patch of it is done, Saved.
  virtual void SaveQuestion() = 0;
  virtual void SaveBegins(std::string_view name) = 0;
  virtual void OverwriteQuestion() = 0;
  virtual void CannotCreate(std::string_view name) = 0;  // the run then ends with exit code 1
  virtual void Saved(std::string_view name) = 0;
};

}  // namespace zephran
