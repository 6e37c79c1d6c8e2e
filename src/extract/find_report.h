// The lines that announce a find: kind, channels, title, size and offset.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/find.h"
#include "scan/run_state.h"

namespace zephran {

// The hexadecimal digits of a value, upper case: 8 digits for -2^31 .. 2^32-1 (negative values
// as their 32-bit two's complement), as many as needed beyond that.
std::string FormatHex32(std::int64_t value);

// The one way a find reaches the console. A find may be shown as it becomes known: each Show
// prints the lines of the find that earlier calls have not printed, always in the report's
// order, up to the last line the find holds so far (the size and offset lines once it has a
// size).
class FindReporter {
 public:
  explicit FindReporter(RunState& run) : Run_(run) {}
  void Show(const Find& find);

 private:
  RunState& Run_;
  int LinesDone_ = 0;
};

// The whole report of a measured find at once.
void PrintFindReport(RunState& run, const Find& find);

// The report's lines one by one.
void PrintKindLine(RunState& run, std::string_view kind);  // with the line break before it
void PrintChannelLine(RunState& run, std::string_view channels);
void PrintTitleLine(RunState& run, const FindTitle& title);
void PrintSizeAndOffsetLines(RunState& run, std::int64_t size, std::int64_t start);

}  // namespace zephran
