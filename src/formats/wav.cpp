#include "formats/wav.h"

#include "formats/byte_fields.h"

namespace zephran {

namespace {

constexpr std::int64_t ChunkLengthOffset = 4;
constexpr std::int64_t RiffHeaderSize = 8;  // "RIFF" and the length field itself

}  // namespace

std::optional<std::int64_t> MeasureWav(std::uint32_t chunkLength, std::int64_t room) {
  const std::int64_t size = std::int64_t{chunkLength} + RiffHeaderSize;
  if (size > room) return std::nullopt;
  return size;
}

Recognised RecogniseWav(const Hit& hit) {
  HeaderBytes<4> length;
  if (hit.ReadAt(ChunkLengthOffset, length.Span())) return Dropped();
  const auto size = MeasureWav(length.Le32<0>(), hit.Room);
  if (!size) return Dropped();
  return Accepted({.Size = *size});
}

}  // namespace zephran
