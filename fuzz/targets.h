// The fuzz targets by name, as the build names their programs and their corpus directories.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "harnesses.h"

namespace zephran::fuzzing {

// One target per recogniser, with the signature slots it serves.
struct RecogniserTarget {
  std::string_view Kind;
  std::initializer_list<int> Slots;
};

inline constexpr std::string_view RecogniserTargetPrefix = "fuzz_recognise_";

inline const std::array<RecogniserTarget, 11> RecogniserTargets = {{
    {"stm", {1}},
    {"s3m", {2}},
    {"mod_mk", {3}},
    {"mod_chn", {4}},
    {"mod_1xch", {5, 8, 9, 10, 11, 12, 13}},
    {"mod_tz", {6}},
    {"mtm", {7}},
    {"wav", {14}},
    {"midi", {15}},
    {"voc", {16}},
    {"xm", {17}},
}};

inline std::optional<std::span<const int>> SlotsOfKind(std::string_view kind) {
  for (const RecogniserTarget& target : RecogniserTargets) {
    if (target.Kind == kind) return std::span<const int>(target.Slots.begin(), target.Slots.size());
  }
  return std::nullopt;
}

// Runs the harness of the named target on one input; nullopt for a name that is no target.
inline std::optional<Verdict> RunHarness(std::string_view target,
                                         std::span<const std::uint8_t> input) {
  if (target == "fuzz_whole_run") return FuzzWholeRun(input);
  if (target == "fuzz_dos_pattern") return FuzzDosPattern(input);
  if (target == "fuzz_executable_check") return FuzzExecutableCheck(input);
  if (target.starts_with(RecogniserTargetPrefix)) {
    if (auto slots = SlotsOfKind(target.substr(RecogniserTargetPrefix.size()))) {
      return FuzzRecogniser(*slots, input);
    }
  }
  return std::nullopt;
}

}  // namespace zephran::fuzzing
