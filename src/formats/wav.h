// RIFF files: the chunk length after "RIFF" gives the whole file's size.
#pragma once

#include <cstdint>
#include <optional>

#include "formats/kind.h"

namespace zephran {

inline constexpr std::int64_t WavStep = 4;

// The size of a RIFF file whose chunk length field holds `chunkLength`, when it fits in the
// `room` bytes from its start to the end of the scanned file.
std::optional<std::int64_t> MeasureWav(std::uint32_t chunkLength, std::int64_t room);

Recognised RecogniseWav(const Hit& hit);

}  // namespace zephran
