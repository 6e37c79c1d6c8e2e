// The save question with its run-wide answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "extract/copy_out.h"
#include "scan/run_state.h"

namespace zephran {

// What became of the offer of a find.
struct Offer {
  // The answer's letter; nullopt when an earlier "A" or "S" answered, or the line was empty.
  // After "S" the next pass begins one byte further on.
  std::optional<char> Answer;
  CopyResult Copy;  // of the save, when one was made

  bool operator==(const Offer&) const = default;
};

// Asks whether to save a find (unless an earlier "A" or "S" answered for the rest of the run)
// and has CopyOut write it from the file under scan.
Offer OfferSave(RunState& run, FileScan& scan, std::int64_t start, std::int64_t size,
                std::string_view extension);

}  // namespace zephran
