/*
 * Adapts the signature search to one chunk: chunkLength limits where a match may start, while
 * bytesRead lets it run on into the look-ahead.
 */
#include "scan/chunk_search.h"

namespace zephran {

std::optional<ChunkHit> SearchChunk(const SignatureSearch& search,
                                    std::span<const std::uint8_t> bytesRead,
                                    std::size_t chunkLength) {
  if (auto hit = search.FindFirst(bytesRead, 0, chunkLength)) {
    return ChunkHit{hit->Position, hit->Slot};
  }
  return std::nullopt;
}

std::optional<ChunkHit> SearchChunk(const SignatureTable& table,
                                    std::span<const std::uint8_t> bytesRead,
                                    std::size_t chunkLength) {
  // Builds a search for this one call; repeated searches should share one through the other
  // overload.
  return SearchChunk(SignatureSearch(table), bytesRead, chunkLength);
}

}  // namespace zephran
