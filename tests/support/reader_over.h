// Reads from bytes in memory as a recogniser's walk reads from the scanned file.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/offset_reader.h"

namespace zephran::testing {

// Offsets count from the first of `bytes`; a read that does not lie wholly inside them falls
// short. `bytes` must outlive the reader.
OffsetReader ReaderOver(const std::vector<std::uint8_t>& bytes);

// The same, counting the reads in `reads`; once `budget` reads have been made every further
// one falls short, so a walk that would take far longer ends at once (and drops its hit).
OffsetReader BudgetedReaderOver(const std::vector<std::uint8_t>& bytes, std::size_t budget,
                                std::size_t& reads);

// Reads at offsets from `start` in `bytes`, as a hit there reads the scanned file (without a
// copy of the rest), adding the bytes each read asks for to `bytesRead`.
OffsetReader CountingReaderFrom(const std::vector<std::uint8_t>& bytes, std::int64_t start,
                                std::size_t& bytesRead);

}  // namespace zephran::testing
