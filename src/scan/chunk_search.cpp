#include "scan/chunk_search.h"

#include <cstring>

namespace zephran {

namespace {

// The first position below `limit` where the signature starts and ends within the bytes.
std::optional<std::size_t> FindSignature(std::span<const std::uint8_t> bytes, std::size_t limit,
                                         const std::string& signature) {
  const auto first = static_cast<unsigned char>(signature[0]);
  const std::size_t length = signature.size();
  std::size_t from = 0;
  while (from < limit) {
    const void* found = std::memchr(bytes.data() + from, first, limit - from);
    if (found == nullptr) return std::nullopt;
    const auto p = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes.data());
    if (p + length <= bytes.size() &&
        std::memcmp(bytes.data() + p + 1, signature.data() + 1, length - 1) == 0) {
      return p;
    }
    from = p + 1;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ChunkHit> SearchChunk(const SignatureTable& table,
                                    std::span<const std::uint8_t> bytesRead,
                                    std::size_t chunkLength) {
  std::optional<ChunkHit> best;
  for (std::size_t slot = 0; slot < table.size(); ++slot) {
    if (!table[slot].Enabled()) continue;
    // Only a hit before the best so far can replace it.
    const std::size_t limit = best ? best->Position : chunkLength;
    if (auto p = FindSignature(bytesRead, limit, table[slot].Signature)) best = ChunkHit{*p, slot};
  }
  return best;
}

}  // namespace zephran
