#include "scan/signature_search.h"

#include <algorithm>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZEPHRAN_X86_KERNELS 1
#include <immintrin.h>
#else
#define ZEPHRAN_X86_KERNELS 0
#endif

namespace zephran {

namespace {

constexpr std::size_t BucketCount = 8;

}  // namespace

bool KernelRuns(SearchKernel kernel) {
  switch (kernel) {
    case SearchKernel::Scalar:
      return true;
    case SearchKernel::Avx2:
#if ZEPHRAN_X86_KERNELS
      return __builtin_cpu_supports("avx2");
#else
      return false;
#endif
  }
  return false;
}

SearchKernel FastestKernel() {
  return KernelRuns(SearchKernel::Avx2) ? SearchKernel::Avx2 : SearchKernel::Scalar;
}

SignatureSearch::SignatureSearch(const SignatureTable& table, SearchKernel kernel)
    : Kernel_(KernelRuns(kernel) ? kernel : SearchKernel::Scalar) {
  // Group the enabled slots by first byte, keeping slot order within each group.
  std::array<std::size_t, 256> counts{};
  for (const SignatureSlot& slot : table) {
    if (slot.Enabled()) ++counts[static_cast<std::uint8_t>(slot.Signature[0])];
  }
  std::size_t next = 0;
  std::array<std::size_t, 256> fill{};
  for (std::size_t byte = 0; byte < 256; ++byte) {
    GroupBegin_[byte] = static_cast<std::uint8_t>(next);
    GroupCount_[byte] = static_cast<std::uint8_t>(counts[byte]);
    fill[byte] = next;
    next += counts[byte];
  }
  Signatures_.resize(next);
  // Buckets: the distinct first bytes in order of appearance, folded onto eight bits.
  std::array<int, 256> bucketOf{};
  bucketOf.fill(-1);
  int buckets = 0;
  for (std::size_t slot = 0; slot < table.size(); ++slot) {
    if (!table[slot].Enabled()) continue;
    const std::string& text = table[slot].Signature;
    const auto first = static_cast<std::uint8_t>(text[0]);
    Signature& signature = Signatures_[fill[first]++];
    signature.Length = std::min(text.size(), MaxSignatureLength);
    std::copy_n(text.begin(), signature.Length, signature.Bytes.begin());
    signature.Slot = slot;
    for (std::size_t i = 0; i < std::min<std::size_t>(signature.Length, 4); ++i) {
      signature.Head |= std::uint32_t{signature.Bytes[i]} << (8 * i);
      signature.HeadMask |= std::uint32_t{0xFF} << (8 * i);
    }
    Longest_ = std::max(Longest_, signature.Length);

    if (signature.Length == 1) {
      EndsOneByteSignature_[first] = true;
      for (std::size_t second = 0; second < 256; ++second) {
        const std::size_t pair = std::size_t{first} << 8 | second;
        Pairs_[pair / 64] |= std::uint64_t{1} << (pair % 64);
      }
    } else {
      const std::size_t pair = std::size_t{first} << 8 | signature.Bytes[1];
      Pairs_[pair / 64] |= std::uint64_t{1} << (pair % 64);
    }
    if (bucketOf[first] < 0) bucketOf[first] = buckets++ % static_cast<int>(BucketCount);
    const auto bit = static_cast<std::uint8_t>(1u << bucketOf[first]);
    for (std::size_t i = 0; i < FingerprintBytes; ++i) {
      if (i < signature.Length) {
        Low_[i][signature.Bytes[i] & 15] |= bit;
        High_[i][signature.Bytes[i] >> 4] |= bit;
      } else {
        for (auto& entry : Low_[i]) entry |= bit;
        for (auto& entry : High_[i]) entry |= bit;
      }
    }
  }
}

std::optional<SignatureHit> SignatureSearch::Verify(std::span<const std::uint8_t> bytes,
                                                    std::size_t position) const {
  const std::uint8_t first = bytes[position];
  const std::size_t room = bytes.size() - position;
  // The next four bytes as a word, those past the end as zero (every head masks them out).
  std::uint32_t word = 0;
  for (std::size_t i = 0; i < std::min<std::size_t>(room, 4); ++i) {
    word |= std::uint32_t{bytes[position + i]} << (8 * i);
  }
  const std::size_t end = GroupBegin_[first] + GroupCount_[first];
  for (std::size_t i = GroupBegin_[first]; i < end; ++i) {
    const Signature& signature = Signatures_[i];
    if ((word & signature.HeadMask) != signature.Head || signature.Length > room) continue;
    if (signature.Length <= 4 ||
        std::equal(signature.Bytes.begin() + 4, signature.Bytes.begin() + signature.Length,
                   bytes.begin() + static_cast<std::ptrdiff_t>(position) + 4)) {
      return SignatureHit{position, signature.Slot};
    }
  }
  return std::nullopt;
}

std::optional<SignatureHit> SignatureSearch::FindScalar(std::span<const std::uint8_t> bytes,
                                                        std::size_t from, std::size_t limit) const {
  limit = std::min(limit, bytes.size());
  const std::size_t pairs = std::min(limit, bytes.size() - 1);
  std::size_t p = from;
  for (; p < pairs; ++p) {
    if (!PairStartsASignature(bytes[p], bytes[p + 1])) continue;
    if (auto hit = Verify(bytes, p)) return hit;
  }
  // The last byte of all has no second byte: only a one-byte signature fits there.
  if (p < limit && EndsOneByteSignature_[bytes[p]]) return Verify(bytes, p);
  return std::nullopt;
}

struct SearchKernels {
#if ZEPHRAN_X86_KERNELS
  // The fingerprint of 32 positions: a non-zero byte where some bucket accepts the byte at the
  // position and the two after it. Reads bytes p .. p + 33.
  static constexpr std::size_t FingerprintBytes = SignatureSearch::FingerprintBytes;
  struct Avx2Tables {
    __m256i Low[FingerprintBytes];
    __m256i High[FingerprintBytes];
    __m256i Nibble;
  };

  // Bucket bits for the byte `i` places after each of 32 positions.
  [[gnu::target("avx2")]] static __m256i BucketsOf(const Avx2Tables& t, const std::uint8_t* at,
                                                   std::size_t i) {
    // An unaligned load of 32 bytes: the intrinsic takes its address as a vector pointer.
    const __m256i bytes =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + i));  // NOLINT(*-reinterpret-cast)
    const __m256i low = _mm256_and_si256(bytes, t.Nibble);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), t.Nibble);
    return _mm256_and_si256(_mm256_shuffle_epi8(t.Low[i], low),
                            _mm256_shuffle_epi8(t.High[i], high));
  }

  // The first two bytes' part of the fingerprint, which on most data already rules out all.
  [[gnu::target("avx2")]] static __m256i Pairs(const Avx2Tables& t, const std::uint8_t* at) {
    return _mm256_and_si256(BucketsOf(t, at, 0), BucketsOf(t, at, 1));
  }

  [[gnu::target("avx2")]] static __m256i Candidates(const Avx2Tables& t, const std::uint8_t* at,
                                                    __m256i pairs) {
    return _mm256_and_si256(pairs, BucketsOf(t, at, 2));
  }

  [[gnu::target("avx2")]] static std::uint32_t CandidateBits(__m256i candidates) {
    const __m256i empty = _mm256_cmpeq_epi8(candidates, _mm256_setzero_si256());
    return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(empty));
  }

  [[gnu::target("avx2")]] static __m256i Broadcast(const std::array<std::uint8_t, 16>& table) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(
        reinterpret_cast<const __m128i*>(table.data())));  // NOLINT(*-reinterpret-cast)
  }

  [[gnu::target("avx2")]] static std::optional<SignatureHit> Avx2(
      const SignatureSearch& search, std::span<const std::uint8_t> bytes, std::size_t from,
      std::size_t limit) {
    // Every member is set below; zeroing them first would cost a pass as much as a short search.
    Avx2Tables t;  // NOLINT(*-member-init)
    for (std::size_t i = 0; i < FingerprintBytes; ++i) {
      t.Low[i] = Broadcast(search.Low_[i]);
      t.High[i] = Broadcast(search.High_[i]);
    }
    t.Nibble = _mm256_set1_epi8(0x0F);
    const std::uint8_t* data = bytes.data();
    const std::size_t size = bytes.size();
    limit = std::min(limit, size);
    std::size_t p = from;
    // 64 positions a step while no candidate shows, which on most data is nearly always.
    while (p + 64 <= limit && p + 64 + FingerprintBytes - 1 <= size) {
      const __m256i lowPairs = Pairs(t, data + p);
      const __m256i highPairs = Pairs(t, data + p + 32);
      const __m256i anyPair = _mm256_or_si256(lowPairs, highPairs);
      if (!_mm256_testz_si256(anyPair, anyPair)) {
        const __m256i low = Candidates(t, data + p, lowPairs);
        const __m256i high = Candidates(t, data + p + 32, highPairs);
        std::uint64_t bits = CandidateBits(low) | std::uint64_t{CandidateBits(high)} << 32;
        for (; bits != 0; bits &= bits - 1) {
          if (auto hit =
                  search.Verify(bytes, p + static_cast<std::size_t>(__builtin_ctzll(bits)))) {
            return hit;
          }
        }
      }
      p += 64;
    }
    while (p < limit && p + 32 + FingerprintBytes - 1 <= size) {
      std::uint32_t bits = CandidateBits(Candidates(t, data + p, Pairs(t, data + p)));
      if (limit - p < 32) bits &= (1u << (limit - p)) - 1;
      for (; bits != 0; bits &= bits - 1) {
        if (auto hit = search.Verify(bytes, p + static_cast<std::size_t>(__builtin_ctz(bits)))) {
          return hit;
        }
      }
      p += 32;
    }
    return search.FindScalar(bytes, p, limit);
  }
#endif
};

std::optional<SignatureHit> SignatureSearch::FindFirst(std::span<const std::uint8_t> bytes,
                                                       std::size_t from, std::size_t limit) const {
  if (Longest_ == 0 || from >= limit) return std::nullopt;
#if ZEPHRAN_X86_KERNELS
  if (Kernel_ == SearchKernel::Avx2) return SearchKernels::Avx2(*this, bytes, from, limit);
#endif
  return FindScalar(bytes, from, limit);
}

}  // namespace zephran
