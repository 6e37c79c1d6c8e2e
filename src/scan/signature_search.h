// One search for the signatures of all enabled slots at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "scan/signature_slot.h"

namespace zephran {

struct SignatureHit {
  std::size_t Position;  // index into the bytes searched
  std::size_t Slot;      // index into the table (slot number - 1)
};

// How candidates are found: 32 positions at a time with AVX2, or position by position.
enum class SearchKernel { Scalar, Avx2 };

// The fastest kernel this processor runs.
SearchKernel FastestKernel();
bool KernelRuns(SearchKernel kernel);

// Finds, in one sweep over the bytes, the first position where any enabled slot's signature
// starts. A fingerprint of the first bytes of every signature picks candidate positions (the
// AVX2 kernel looks at three bytes in eight buckets of signatures, chosen so that few false
// candidates pass; the scalar one at the first two); each candidate is then compared in full
// with the signatures that begin with its byte, in slot order. Signatures are at most
// MaxSignatureLength bytes long, as the table holds them.
class SignatureSearch {
 public:
  explicit SignatureSearch(const SignatureTable& table, SearchKernel kernel = FastestKernel());

  // The lowest position p in [from, limit) at which an enabled slot's signature lies wholly
  // within `bytes`, with the lowest slot of those matching there.
  std::optional<SignatureHit> FindFirst(std::span<const std::uint8_t> bytes, std::size_t from,
                                        std::size_t limit) const;

  // The length of the longest enabled signature; 0 when no slot is enabled.
  std::size_t LongestSignature() const { return Longest_; }

 private:
  friend struct SearchKernels;

  static constexpr std::size_t FingerprintBytes = 3;

  struct Signature;
  // The fingerprint bucket (0 to 7) of each signature.
  static std::vector<std::uint8_t> AssignBuckets(std::span<const Signature> signatures);
  // Compares the signatures that begin with the byte at `position`, in slot order.
  std::optional<SignatureHit> Verify(std::span<const std::uint8_t> bytes,
                                     std::size_t position) const;
  // Position by position through [from, limit).
  std::optional<SignatureHit> FindScalar(std::span<const std::uint8_t> bytes, std::size_t from,
                                         std::size_t limit) const;
  bool PairStartsASignature(std::uint8_t first, std::uint8_t second) const {
    const std::size_t pair = std::size_t{first} << 8 | second;
    return (Pairs_[pair / 64] >> (pair % 64) & 1) != 0;
  }

  struct Signature {
    std::array<std::uint8_t, MaxSignatureLength> Bytes{};
    std::size_t Length = 0;
    std::size_t Slot = 0;
    // The first four bytes (fewer for a shorter signature) as a little-endian word, and the
    // mask of the bytes that count in it.
    std::uint32_t Head = 0;
    std::uint32_t HeadMask = 0;
    Inflater* Probe = nullptr;  // a stream slot's: judges the bytes after a match
  };

  SearchKernel Kernel_;
  std::size_t Longest_ = 0;
  // The enabled signatures grouped by first byte, each group in slot order.
  std::vector<Signature> Signatures_;
  std::array<std::uint8_t, 256> GroupBegin_{};
  std::array<std::uint8_t, 256> GroupCount_{};
  // One bit per pair of bytes that begins a signature (a one-byte signature's first byte with
  // any second), and the first bytes of one-byte signatures, which may end the bytes.
  std::array<std::uint64_t, 65536 / 64> Pairs_{};
  std::array<bool, 256> EndsOneByteSignature_{};
  // Nibble tables of the fingerprint: bit b of Low[i][n] is set when a signature of bucket b
  // has a byte i whose low nibble is n (or has no byte i); High likewise for the high nibble.
  std::array<std::array<std::uint8_t, 16>, FingerprintBytes> Low_{};
  std::array<std::array<std::uint8_t, 16>, FingerprintBytes> High_{};
};

}  // namespace zephran
