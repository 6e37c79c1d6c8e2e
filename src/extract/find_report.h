// The lines that announce a find: kind, channels, title, size and offset.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "run/run_state.h"

namespace zephran {

enum class TitlePlacement { SameLine, NextLine };

struct FindTitle {
  std::span<const std::uint8_t> Bytes;  // the whole fixed-width field, zero bytes included
  TitlePlacement Placement = TitlePlacement::SameLine;
};

struct FindReport {
  std::string_view Kind;
  std::optional<std::string> Channels{};  // no channel line when absent
  std::optional<FindTitle> Title{};       // no title line when absent
  std::int64_t Size = 0;
  std::int64_t Start = 0;
};

// The hexadecimal digits of a value, upper case: 8 digits for -2^31 .. 2^32-1 (negative values
// as their 32-bit two's complement), as many as needed beyond that.
std::string FormatHex32(std::int64_t value);

void PrintFindReport(RunState& run, const FindReport& report);

// The report line by line, for a recogniser that announces a find before it has measured it.
void PrintKindLine(RunState& run, std::string_view kind);  // with the line break before it
void PrintChannelLine(RunState& run, std::string_view channels);
void PrintTitleLine(RunState& run, const FindTitle& title);
void PrintSizeAndOffsetLines(RunState& run, std::int64_t size, std::int64_t start);

}  // namespace zephran
