// The report in the console's words: the texts, colours and spinner of an interactive run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "report/report.h"

namespace zephran {

// The hexadecimal digits of a value, upper case: 8 digits for -2^31 .. 2^32-1 (negative values
// as their 32-bit two's complement), as many as needed beyond that.
std::string FormatHex32(std::int64_t value);

// The find report's lines one by one.
void PrintKindLine(Console& con, std::string_view kind);  // with the line break before it
void PrintChannelLine(Console& con, std::string_view channels);
void PrintTitleLine(Console& con, const FindTitle& title);
void PrintSizeAndOffsetLines(Console& con, std::int64_t size, std::int64_t start);

// The line on standard error for an argument that is neither a switch nor the name of anything
// that exists; the report itself, console or JSON, stays as it is.
void WarnUnknownArgument(Console& con, std::string_view argument);

class ConsoleReport final : public Report {
 public:
  explicit ConsoleReport(Console& console) : Con_(console) {}

  void Banner() override;
  void Usage() override;
  void NoFileFound(std::string_view mask) override;
  void RunEnds(int exitCode) override;

  void FileRefused(std::string_view path) override;
  void FileUnopened(std::string_view path) override;
  void FileBegins(std::string_view path, std::int64_t size) override;
  void Executable(const ExecutableNotice& notice) override;
  void SpinnerStep(std::string_view step) override;
  void Failed(Failure failure) override;
  void FileEnds() override;
  void InnerFileBegins(std::string_view name, std::int64_t size,
                       std::span<const InnerLink> inner) override;
  void InnerFileEnds() override;
  void InnerFileTooLarge(std::string_view name) override;

  void HitBegins() override;
  void FindBegins() override { LinesShown_ = 0; }
  // Prints the lines of the find that earlier calls have not printed, in the report's order,
  // up to the last line the find holds so far (the size and offset lines once it has a size).
  void ShowFind(const Find& find) override;
  void HitEnds() override;

  void SaveQuestion() override;
  void SaveBegins(std::string_view name) override;
  void OverwriteQuestion() override;
  void CannotCreate(std::string_view name) override;
  void Saved(std::string_view) override {}

 private:
  void Line(std::string_view text);
  void FailureLine(std::string_view text);  // BEL first

  Console& Con_;
  int LinesShown_ = 0;  // of the find being shown
};

}  // namespace zephran
