/*
 * Rebases a run's quiet reads onto a fixed start.
 */
#include "formats/offset_reader.h"

#include "scan/block_io.h"

namespace zephran {

OffsetReader QuietReaderFrom(RunState& run, std::int64_t start) {
  // `run` is captured by reference, so it must outlive the reader.
  return [&run, start](std::int64_t offset, std::span<std::uint8_t> into) {
    return ReadQuiet(run, start + offset, into);
  };
}

}  // namespace zephran
