// The bodies of the fuzz targets: each decodes one input, runs product code on an in-memory
// console and file system, and checks what must hold for every input. The test that replays
// the inputs the fuzzers once failed on calls the same functions.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/text.h"
#include "deep/inner_stream.h"
#include "input_layout.h"
#include "oracles.h"
#include "report/console_report.h"
#include "run/entry.h"
#include "run/file_list.h"
#include "run/signature_table.h"
#include "scan/executable_check.h"
#include "support/fakes.h"
#include "support/reader_over.h"

namespace zephran::fuzzing {

using testing::FakeRun;

inline constexpr std::string_view FuzzedFileName = "FUZZ.DAT";

// Every saved file of the run against the range its report announced.
inline Verdict CheckSavedCopies(FakeRun& fake, std::span<const std::uint8_t> source) {
  for (const AnnouncedSave& save : FindAnnouncedSaves(fake.Con.Output)) {
    const auto saved = fake.Files.Contents(save.Name);
    if (!saved) return save.Name + " was announced but not created";
    if (auto broken = CheckSavedCopy(save, *saved, source)) return broken;
  }
  return std::nullopt;
}

// The saves of a run with "/DEEP": each one whole unless an error was reported, and those made
// before the first inner file was announced held to the scanned file's bytes. Later saves may
// come from an inner file or from the scanned file again, which the report does not tell apart.
inline Verdict CheckDeepSavedCopies(FakeRun& fake, std::span<const std::uint8_t> source) {
  const std::string_view output = fake.Con.Output;
  const std::string innerLine = "\n" + std::string(FuzzedFileName) + " > ";
  const std::size_t outerSaves =
      FindAnnouncedSaves(output.substr(0, output.find(innerLine))).size();
  const std::vector<AnnouncedSave> saves = FindAnnouncedSaves(output);
  for (std::size_t i = 0; i < saves.size(); ++i) {
    const AnnouncedSave& save = saves[i];
    const auto saved = fake.Files.Contents(save.Name);
    if (!saved) return save.Name + " was announced but not created";
    if (i < outerSaves) {
      if (auto broken = CheckSavedCopy(save, *saved, source)) return broken;
      continue;
    }
    const auto savedSize = static_cast<std::int64_t>(saved->size());
    if (savedSize > save.Size || (savedSize != save.Size && !save.EndedInError)) {
      return save.Name + " holds " + std::to_string(savedSize) + " bytes of " +
             std::to_string(save.Size);
    }
  }
  return std::nullopt;
}

using SavedCopiesCheck = Verdict (*)(FakeRun&, std::span<const std::uint8_t>);

// The whole run of one file through every enabled recogniser, with scripted answers; the
// switch mask picks from `switchTexts`, after the switches of `always`.
inline Verdict FuzzWholeRunWith(std::span<const std::string_view> switchTexts,
                                std::span<const std::uint8_t> input,
                                std::span<const std::string_view> always = {},
                                SavedCopiesCheck checkCopies = CheckSavedCopies) {
  InputReader reader(input);
  FakeRun fake;
  for (std::string& answer : reader.Answers()) fake.Con.Answers.push_back(answer);
  std::vector<std::string> arguments = {std::string(FuzzedFileName)};
  arguments.insert(arguments.end(), always.begin(), always.end());
  std::uint32_t switchMask = 0;
  for (std::size_t k = 0; k < SwitchMaskBytes(switchTexts.size()); ++k) {
    switchMask |= std::uint32_t{reader.Byte()} << (8 * k);
  }
  for (std::size_t bit = 0; bit < switchTexts.size(); ++bit) {
    if (switchMask & (1u << bit)) arguments.emplace_back(switchTexts[bit]);
  }
  const std::vector<std::uint8_t> source = reader.Rest();
  fake.Files.Add(std::string(FuzzedFileName), source);

  const int exitCode = RunZephran(fake.Run, arguments);
  if (exitCode != 0) return "exit code " + std::to_string(exitCode);
  if (auto broken = CheckTerminalSafe(fake.Con.Output)) return broken;
  if (fake.Files.Contents(std::string(FuzzedFileName)) != source) {
    return "the scanned file was changed";
  }
  return checkCopies(fake, source);
}

inline Verdict FuzzWholeRun(std::span<const std::uint8_t> input) {
  return FuzzWholeRunWith(SwitchTexts, input);
}

// The same with the switches of the kinds beyond the eight: their slots, "/ALL" and the MP3
// claims that live from hit to hit of one file.
inline Verdict FuzzWholeRunNewKinds(std::span<const std::uint8_t> input) {
  return FuzzWholeRunWith(NewKindSwitchTexts, input);
}

// The whole run with "/DEEP", the mask picking kind switches and "/STRICT" besides.
inline Verdict FuzzWholeRunDeep(std::span<const std::uint8_t> input) {
  static constexpr std::array<std::string_view, 1> Deep = {"/DEEP"};
  return FuzzWholeRunWith(DeepSwitchTexts, input, Deep, CheckDeepSavedCopies);
}

// One stream at offset 0 of the fuzzed bytes, inflated within a fuzzed budget: what comes out
// stays within the budget, 4 GiB and 1,000 times the file's bytes; a stream that inflates
// ends within the file, gave the sink exactly its size, and the quick look before it does not
// turn it away.
inline Verdict FuzzInflateStream(std::span<const std::uint8_t> input) {
  InputReader reader(input);
  const std::uint8_t budgetByte = reader.Byte();
  const std::uint64_t budget =
      budgetByte == 0xFF ? ~std::uint64_t{0} : std::uint64_t{budgetByte} << 12;
  const std::vector<std::uint8_t> file = reader.Rest();
  const auto room = static_cast<std::int64_t>(file.size());
  Inflater inflater;
  std::uint64_t sunk = 0;
  const InnerStream stream = InflateStreamAt(
      inflater, testing::ReaderOver(file), room,
      [&sunk](std::span<const std::uint8_t> bytes) {
        sunk += bytes.size();
        return true;
      },
      budget);
  const std::uint64_t limit =
      std::min({budget, MaxInnerFileSize, MaxInflationRatio * std::uint64_t{file.size()}});
  if (sunk > limit) {
    return std::to_string(sunk) + " bytes inflated past the limit of " + std::to_string(limit);
  }
  if (stream.Verdict == StreamVerdict::SinkFailed) return "a sink that took every byte failed";
  if (stream.Verdict != StreamVerdict::Inflated) return std::nullopt;
  if (stream.End <= 0 || stream.End > room) {
    return "the stream ends at " + std::to_string(stream.End) + " of " + std::to_string(room);
  }
  if (stream.Size != sunk) {
    return "a size of " + std::to_string(stream.Size) + " for " + std::to_string(sunk) + " bytes";
  }
  if (stream.Size > MaxInflationRatio * static_cast<std::uint64_t>(stream.End)) {
    return "a stream of " + std::to_string(stream.End) + " bytes inflated to " +
           std::to_string(stream.Size);
  }
  if (!MayBeginStream(inflater, file)) return "the quick look turned away a stream that inflates";
  return std::nullopt;
}

// What a hit may come to: its row's own step (1 to 17), one more after the answer "S", or the end
// of the file once a copy or patch failed; never the end of the run, which only a file that
// cannot be created brings, and the fake file system creates every file.
inline Verdict CheckOutcome(const HitOutcome& outcome) {
  constexpr std::int64_t LargestStep = 17;
  switch (outcome.Then) {
    case HitOutcome::Next::StepOn:
      if (outcome.Step >= 1 && outcome.Step <= LargestStep + 1) return std::nullopt;
      return "the hit stepped on by " + std::to_string(outcome.Step);
    case HitOutcome::Next::EndFile:
      return std::nullopt;
    case HitOutcome::Next::EndRun:
      break;
  }
  return "the run ended with exit code " + std::to_string(outcome.ExitCode);
}

// A report, when there is one, begins on a fresh line with its kind line.
inline Verdict CheckReportShape(std::string_view output) {
  if (output.empty() || output.starts_with("\nНайден ")) return std::nullopt;
  return "output does not begin with a kind line";
}

// One recogniser alone, called at a hit of one of its slots' signatures.
inline Verdict FuzzRecogniser(std::span<const int> slots, std::span<const std::uint8_t> input) {
  InputReader reader(input);
  FakeRun fake;
  for (std::string& answer : reader.Answers()) fake.Con.Answers.push_back(answer);
  const int slot = slots[reader.Byte() % slots.size()];
  std::size_t hit = reader.Le16();
  std::vector<std::uint8_t> source = reader.Rest();
  const std::string_view signature = DefaultSignatures[static_cast<std::size_t>(slot - 1)];
  if (source.size() < signature.size()) return std::nullopt;
  hit = std::min(hit % source.size(), source.size() - signature.size());
  std::copy(signature.begin(), signature.end(), source.begin() + static_cast<std::ptrdiff_t>(hit));

  fake.Open(source, static_cast<std::int64_t>(hit));
  const HitOutcome outcome =
      fake.Run.RunHit(fake.Run, fake.Scan, static_cast<std::size_t>(slot - 1));
  if (auto broken = CheckOutcome(outcome)) return broken;
  if (auto broken = CheckTerminalSafe(fake.Con.Output)) return broken;
  if (auto broken = CheckReportShape(fake.Con.Output)) return broken;
  return CheckSavedCopies(fake, source);
}

// The mask matcher as described for the platform, by dynamic programming over the whole
// pattern and name: "*" any run of characters, "?" one character, letters without regard to
// case. Characters are code points, folding ASCII and Cyrillic (А–Я, Ё), when both texts are
// well-formed UTF-8; bytes, folding ASCII only, otherwise.
inline std::u32string ReferenceCharacters(std::string_view text, bool utf8) {
  std::u32string characters;
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = !utf8 || lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t point = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
      point = point * 64 + (static_cast<unsigned char>(text[at + k]) & 0x3F);
    }
    characters.push_back(point);
    at += length;
  }
  return characters;
}

inline bool ReferenceGlob(std::u32string_view pattern, std::u32string_view name, bool utf8) {
  const auto fold = [utf8](char32_t c) -> char32_t {
    if (c >= U'a' && c <= U'z') return c - 32;
    if (utf8 && c >= 0x430 && c <= 0x44F) return c - 32;
    if (utf8 && c == 0x451) return 0x401;
    return c;
  };
  // matches[j]: the pattern so far matches the first j characters of the name.
  std::vector<bool> matches(name.size() + 1, false);
  matches[0] = true;
  for (char32_t p : pattern) {
    std::vector<bool> next(name.size() + 1, false);
    for (std::size_t j = 0; j <= name.size(); ++j) {
      if (p == U'*') {
        next[j] = matches[j] || (j > 0 && next[j - 1]);
      } else if (j > 0 && matches[j - 1]) {
        next[j] = p == U'?' || fold(p) == fold(name[j - 1]);
      }
    }
    matches = std::move(next);
  }
  return matches[name.size()];
}

inline bool ReferenceDosMatch(std::string_view patternText, std::string_view nameText) {
  if (patternText.empty() || nameText == "." || nameText == "..") return false;
  const bool utf8 = IsWellFormedUtf8(patternText) && IsWellFormedUtf8(nameText);
  const std::u32string pattern = ReferenceCharacters(patternText, utf8);
  const std::u32string name = ReferenceCharacters(nameText, utf8);
  if (ReferenceGlob(pattern, name, utf8)) return true;
  return pattern.ends_with(U".*") && name.find(U'.') == std::u32string::npos &&
         ReferenceGlob(std::u32string_view(pattern).substr(0, pattern.size() - 2), name, utf8);
}

// The mask matcher against the reference, on a pattern and a name split at the first zero byte.
inline Verdict FuzzDosPattern(std::span<const std::uint8_t> input) {
  const std::string text(input.begin(), input.end());
  const std::size_t split = text.find('\0');
  const std::string_view all = text;
  const std::string_view pattern = all.substr(0, split);
  const std::string_view name = split == std::string::npos ? "" : all.substr(split + 1);
  const bool matched = MatchesDosPattern(pattern, name);
  if (matched == ReferenceDosMatch(pattern, name)) return std::nullopt;
  return "pattern \"" + std::string(pattern) + "\" and name \"" + std::string(name) +
         (matched ? "\" matched" : "\" did not match");
}

// The executable check straight from the bytes, for comparison.
inline std::string ReferenceExecutableReport(std::span<const std::uint8_t> file) {
  using Group = std::array<std::uint8_t, 4>;
  const auto group = [&](std::int64_t at) -> std::optional<Group> {
    if (at < 0 || at + 4 > static_cast<std::int64_t>(file.size())) return std::nullopt;
    const auto from = static_cast<std::size_t>(at);
    return Group{file[from], file[from + 1], file[from + 2], file[from + 3]};
  };
  const auto word = [&](std::size_t at) { return std::uint32_t{file[at]} | file[at + 1] << 8; };
  if (file.size() < 32 || file[0] != 'M' || file[1] != 'Z') return "";
  std::string report = "ВНИМАНИЕ! Файл является EXEшником\n";
  if (group(20) == Group{0x00, 0x01, 0xF0, 0xFF}) {
    const Group code = {0x05, 0x00, 0x00, 0x3B};
    if (group(102) == code || group(38) == code) report += "Упакован PKLITE'ом\n";
    return report;
  }
  const std::int64_t entry = (std::int64_t{word(8)} + word(22)) * 16 + word(20);
  const auto first = group(entry);
  const auto second = group(entry + 4);
  if (first == Group{0xF9, 0x9C, 0xEB, 0x09}) return report + "Упакован DIET'ом\n";
  if (first == Group{0x06, 0x0E, 0x1F, 0x8B} && second == Group{0x0E, 0x0C, 0x00, 0x8B}) {
    return report + "Упакован LZEXE\n";
  }
  if (first == Group{0x8C, 0xD3, 0x8E, 0xC3} && second == Group{0x8C, 0xCA, 0x8E, 0xDA}) {
    return report + "Упакован PRO-PACK'ом\n";
  }
  if (word(6) < 2) report += "Файл возможно упакован\n";
  return report;
}

// The executable check against the reference.
inline Verdict FuzzExecutableCheck(std::span<const std::uint8_t> input) {
  FakeRun fake;
  fake.Open(std::vector<std::uint8_t>(input.begin(), input.end()));
  CheckExecutable(fake.Run, fake.Scan);
  const std::string expected = ReferenceExecutableReport(input);
  if (fake.Con.Output == expected) return std::nullopt;
  return "wrote \"" + fake.Con.Output + "\" where \"" + expected + "\" was due";
}

}  // namespace zephran::fuzzing
