// Checks that hold after any run, whatever the input: the console output cannot drive a
// terminal, and every saved file is a byte copy of the range its report announced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zephran::fuzzing {

// A broken invariant, described; nullopt when all hold.
using Verdict = std::optional<std::string>;

// Where the text could drive a terminal: a control byte other than BEL, BS, LF and CR (ESC
// among them), DEL, a C1 control (U+0080 .. U+009F, which some terminals obey as ESC + letter)
// or a byte that is not part of well-formed UTF-8 (which 8-bit terminals read as C1 controls).
// npos when there is none.
inline std::size_t FindTerminalHazard(std::string_view text) {
  const auto byteAt = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const auto isContinuation = [&](std::size_t i, std::uint8_t low, std::uint8_t high) {
    return i < text.size() && byteAt(i) >= low && byteAt(i) <= high;
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const std::uint8_t lead = byteAt(i);
    if (lead < 0x80) {
      const bool allowed =
          lead >= 0x20 || lead == 0x07 || lead == 0x08 || lead == 0x0A || lead == 0x0D;
      if (!allowed || lead == 0x7F) return i;
      ++i;
      continue;
    }
    // The well-formed UTF-8 sequences (Unicode table 3-7), by their lead byte.
    std::uint8_t secondLow = 0x80;
    std::uint8_t secondHigh = 0xBF;
    std::size_t length;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      if (lead == 0xC2) secondLow = 0xA0;  // C2 80 .. C2 9F are the C1 controls
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) secondLow = 0xA0;
      if (lead == 0xED) secondHigh = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) secondLow = 0x90;
      if (lead == 0xF4) secondHigh = 0x8F;
    } else {
      return i;
    }
    if (!isContinuation(i + 1, secondLow, secondHigh)) return i;
    for (std::size_t k = 2; k < length; ++k) {
      if (!isContinuation(i + k, 0x80, 0xBF)) return i;
    }
    i += length;
  }
  return std::string_view::npos;
}

inline Verdict CheckTerminalSafe(std::string_view output) {
  const std::size_t at = FindTerminalHazard(output);
  if (at == std::string_view::npos) return std::nullopt;
  return "byte " + std::to_string(static_cast<std::uint8_t>(output[at])) + " at output offset " +
         std::to_string(at) + " could drive a terminal";
}

// A save the output announced: the name after "Пишем в файл: ", with the size and the start
// of the report before it.
struct AnnouncedSave {
  std::string Name;
  std::int64_t Size = 0;
  std::int64_t Start = 0;
  bool EndedInError = false;  // a read or write error was reported after it
};

namespace detail {

inline std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t begin = 0;
  while (begin <= text.size()) {
    const std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(begin));
      break;
    }
    lines.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return lines;
}

inline bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The decimal number after a label, as the size and offset lines write it.
inline std::int64_t NumberAfter(std::string_view line, std::string_view label) {
  std::string_view digits = line.substr(label.size());
  const bool negative = !digits.empty() && digits[0] == '-';
  if (negative) digits.remove_prefix(1);
  std::int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

}  // namespace detail

// The saves the output announces, in order. A title can hold line feeds, so only a
// "Пишем в файл: " line right after the question or the offset line counts.
inline std::vector<AnnouncedSave> FindAnnouncedSaves(std::string_view output) {
  static constexpr std::string_view SizeLabel = "Размер: ";
  static constexpr std::string_view StartLabel = "Смещение от начала файла: ";
  static constexpr std::string_view WriteLabel = "Пишем в файл: ";
  static constexpr std::string_view Question = "Изволите записать (Y/N/A/S)? ";
  std::vector<AnnouncedSave> saves;
  std::int64_t size = 0;
  std::int64_t start = 0;
  std::string_view previous;
  for (std::string_view line : detail::SplitLines(output)) {
    if (detail::StartsWith(line, SizeLabel)) size = detail::NumberAfter(line, SizeLabel);
    if (detail::StartsWith(line, StartLabel)) start = detail::NumberAfter(line, StartLabel);
    const bool afterReport =
        detail::StartsWith(previous, Question) || detail::StartsWith(previous, StartLabel);
    if (afterReport && detail::StartsWith(line, WriteLabel)) {
      saves.push_back({std::string(line.substr(WriteLabel.size())), size, start, false});
    }
    const bool transferError =
        line.ends_with("\aОшибка чтения") || line.ends_with("\aОшибка записи");
    if (transferError && !saves.empty()) saves.back().EndedInError = true;
    previous = line;
  }
  return saves;
}

// A saved file must hold the first bytes of its announced range, all of them unless an error
// was reported. A TWILIGHT ZONE module's copy may carry "CHN" at 1081 .. 1083 instead.
inline Verdict CheckSavedCopy(const AnnouncedSave& save, std::span<const std::uint8_t> saved,
                              std::span<const std::uint8_t> source) {
  const auto savedSize = static_cast<std::int64_t>(saved.size());
  if (save.Start < 0 || savedSize > save.Size ||
      save.Start + savedSize > static_cast<std::int64_t>(source.size())) {
    return save.Name + " holds " + std::to_string(saved.size()) + " bytes for a range of " +
           std::to_string(save.Size) + " at " + std::to_string(save.Start);
  }
  if (savedSize != save.Size && !save.EndedInError) {
    return save.Name + " was cut short without an error message";
  }
  const bool patchable = save.Name.ends_with(".mod");
  for (std::size_t i = 0; i < saved.size(); ++i) {
    const std::uint8_t expected = source[static_cast<std::size_t>(save.Start) + i];
    const bool patched = patchable && i >= 1081 && i < 1084 && saved[i] == "CHN"[i - 1081];
    if (saved[i] != expected && !patched) {
      return save.Name + " differs from the source at byte " + std::to_string(i);
    }
  }
  return std::nullopt;
}

}  // namespace zephran::fuzzing
