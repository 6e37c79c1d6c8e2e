// The fuzz targets by name, as the build names their programs and their corpus directories.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/kind_table.h"
#include "harnesses.h"

namespace zephran::fuzzing {

// One target per recogniser, by the name its program and corpus directory carry; it serves
// the slots of the kind table whose rows name that recogniser. fuzz/CMakeLists.txt builds a
// program for every name in this list, and a test fails for a recogniser of the kind table
// that has none.
struct RecogniserTarget {
  std::string_view Kind;
  KindRecogniser Recognise;
};

inline constexpr std::string_view RecogniserTargetPrefix = "fuzz_recognise_";

inline constexpr auto RecogniserTargets = std::to_array<RecogniserTarget>({
    {"stm", RecogniseStm},
    {"s3m", RecogniseS3m},
    {"mod_mk", RecogniseModMk},
    {"mod_chn", RecogniseModChn},
    {"mod_1xch", RecogniseMod1xCh},
    {"mod_tz", RecogniseModTz},
    {"mtm", RecogniseMtm},
    {"wav", RecogniseWav},
    {"midi", RecogniseMidi},
    {"voc", RecogniseVoc},
    {"xm", RecogniseXm},
    {"it", RecogniseIt},
    {"iff", RecogniseIff},
    {"au", RecogniseAu},
    {"ogg", RecogniseOgg},
    {"flac", RecogniseFlac},
    {"mp3_tagged", RecogniseTaggedMp3},
    {"mp3_untagged", RecogniseUntaggedMp3},
    {"wavpack", RecogniseWavPack},
    {"mod_variant", RecogniseModVariant},
});

// The slots (numbered from 1) of the named target's recogniser; nullopt for no target.
inline std::optional<std::vector<int>> SlotsOfKind(std::string_view kind) {
  for (const RecogniserTarget& target : RecogniserTargets) {
    if (target.Kind != kind) continue;
    std::vector<int> slots;
    for (std::size_t slot = 0; slot < KindTable.size(); ++slot) {
      if (KindTable[slot].Recognise == target.Recognise)
        slots.push_back(static_cast<int>(slot) + 1);
    }
    return slots;
  }
  return std::nullopt;
}

// Runs the harness of the named target on one input; nullopt for a name that is no target.
inline std::optional<Verdict> RunHarness(std::string_view target,
                                         std::span<const std::uint8_t> input) {
  if (target == "fuzz_whole_run") return FuzzWholeRun(input);
  if (target == "fuzz_whole_run_new_kinds") return FuzzWholeRunNewKinds(input);
  if (target == "fuzz_whole_run_deep") return FuzzWholeRunDeep(input);
  if (target == "fuzz_inflate_stream") return FuzzInflateStream(input);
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
