// The search of one chunk of the scan for the signatures of the enabled slots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "run/signature_table.h"
#include "scan/signature_search.h"

namespace zephran {

struct ChunkHit {
  std::size_t Position;  // chunk position of the signature's first byte
  std::size_t Slot;      // index into the table (slot number - 1)
};

// Finds the hit at the lowest chunk position of any enabled slot. A hit may start at positions
// 0 .. chunkLength - 1 and must end within bytesRead (which holds the chunk and its look-ahead).
// No two signatures can match at one position: none is a prefix of another (were one, the
// lower slot would win).
std::optional<ChunkHit> SearchChunk(const SignatureSearch& search,
                                    std::span<const std::uint8_t> bytesRead,
                                    std::size_t chunkLength);
std::optional<ChunkHit> SearchChunk(const SignatureTable& table,
                                    std::span<const std::uint8_t> bytesRead,
                                    std::size_t chunkLength);

}  // namespace zephran
