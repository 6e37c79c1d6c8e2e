#include "scan/signature_search.h"

#include <algorithm>
#include <bit>

#include "deep/inner_stream.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZEPHRAN_X86_KERNELS 1
#include <immintrin.h>
#else
#define ZEPHRAN_X86_KERNELS 0
#endif

namespace zephran {

namespace {

constexpr std::size_t BucketCount = 8;

// The values a bucket of the fingerprint lets through at one byte: those whose low nibble and
// high nibble are both among the bucket's (bit n of a mask stands for nibble n).
struct NibbleSet {
  std::uint16_t Low = 0;
  std::uint16_t High = 0;

  void Take(std::uint8_t value) {
    Low |= static_cast<std::uint16_t>(1u << (value & 15));
    High |= static_cast<std::uint16_t>(1u << (value >> 4));
  }
  bool Passes(std::uint8_t value) const {
    return (Low >> (value & 15) & 1) != 0 && (High >> (value >> 4) & 1) != 0;
  }
  // The share of the bytes of binary data it lets through, where 00h and FFh (fills, padding)
  // are far more common than other values, and printable text more common than the rest.
  double PassRate() const {
    constexpr double Fill = 1.0 / 8;                // 00h and FFh each
    constexpr double Text = 3.0 / 8 / 95;           // each of 20h to 7Eh
    constexpr double Other = 3.0 / 8 / (256 - 97);  // each of the rest
    const int lows = std::popcount(Low);
    // Text: the rows of high nibble 2 to 6 whole, and row 7 but for 7Fh.
    const int text = std::popcount(static_cast<unsigned>(High & 0x7C)) * lows +
                     ((High >> 7 & 1) != 0 ? lows - (Low >> 15 & 1) : 0);
    const int fills = (Passes(0x00) ? 1 : 0) + (Passes(0xFF) ? 1 : 0);
    const int all = std::popcount(High) * lows;
    return Fill * fills + Text * text + Other * (all - text - fills);
  }
};

// What one bucket lets through at the first two positions, the test that lets the kernel skip
// 64 positions at a time.
struct BucketPair {
  std::array<NibbleSet, 2> Bytes;

  double PassRate() const { return Bytes[0].PassRate() * Bytes[1].PassRate(); }
  BucketPair JoinedWith(const BucketPair& other) const {
    BucketPair joined;
    for (std::size_t i = 0; i < 2; ++i) {
      joined.Bytes[i] = {static_cast<std::uint16_t>(Bytes[i].Low | other.Bytes[i].Low),
                         static_cast<std::uint16_t>(Bytes[i].High | other.Bytes[i].High)};
    }
    return joined;
  }
};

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
  for (std::size_t slot = 0; slot < table.size(); ++slot) {
    if (!table[slot].Enabled()) continue;
    const std::string& text = table[slot].Signature;
    const auto first = static_cast<std::uint8_t>(text[0]);
    Signature& signature = Signatures_[fill[first]++];
    signature.Length = std::min(text.size(), MaxSignatureLength);
    std::copy_n(text.begin(), signature.Length, signature.Bytes.begin());
    signature.Slot = slot;
    signature.Probe = table[slot].Probe;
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
  }
  const std::vector<std::uint8_t> bucketOf = AssignBuckets(Signatures_);
  for (std::size_t index = 0; index < Signatures_.size(); ++index) {
    const Signature& signature = Signatures_[index];
    const auto bit = static_cast<std::uint8_t>(1u << bucketOf[index]);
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

// Starts with a bucket for every signature and joins two buckets at a time, always the two
// whose joining lets the fewest more positions of binary data through the first two bytes'
// test, until eight are left. Signatures that share their first two bytes' nibbles cost
// nothing to join; a signature that begins with a byte common in binary data (the FFh of the
// MPEG frame syncs) keeps a bucket of its own, or one with signatures whose second bytes are
// like its own, so that an FFh followed by anything else is ruled out at once.
std::vector<std::uint8_t> SignatureSearch::AssignBuckets(std::span<const Signature> signatures) {
  std::vector<BucketPair> buckets(signatures.size());
  std::vector<std::uint8_t> bucketOf(signatures.size());
  for (std::size_t index = 0; index < signatures.size(); ++index) {
    const Signature& signature = signatures[index];
    for (std::size_t i = 0; i < 2; ++i) {
      if (i < signature.Length) {
        buckets[index].Bytes[i].Take(signature.Bytes[i]);
      } else {
        buckets[index].Bytes[i] = {0xFFFF, 0xFFFF};  // no byte there: every value passes
      }
    }
    bucketOf[index] = static_cast<std::uint8_t>(index);
  }
  // What joining two buckets costs, kept for every pair and renewed for the joined one.
  const auto costOf = [&](std::size_t a, std::size_t b) {
    return buckets[a].JoinedWith(buckets[b]).PassRate() - buckets[a].PassRate() -
           buckets[b].PassRate();
  };
  std::vector<std::vector<double>> cost(buckets.size(), std::vector<double>(buckets.size()));
  for (std::size_t a = 0; a < buckets.size(); ++a) {
    for (std::size_t b = a + 1; b < buckets.size(); ++b) cost[a][b] = cost[b][a] = costOf(a, b);
  }
  for (std::size_t count = buckets.size(); count > BucketCount; --count) {
    std::size_t keep = 0;
    std::size_t gone = 1;
    for (std::size_t a = 0; a < count; ++a) {
      for (std::size_t b = a + 1; b < count; ++b) {
        if (cost[a][b] < cost[keep][gone]) {
          keep = a;
          gone = b;
        }
      }
    }
    // The last bucket takes the place of the one joined away.
    const std::size_t last = count - 1;
    buckets[keep] = buckets[keep].JoinedWith(buckets[gone]);
    buckets[gone] = buckets[last];
    for (std::size_t other = 0; other < last; ++other) {
      cost[gone][other] = cost[other][gone] = cost[last][other];
    }
    for (std::size_t other = 0; other < last; ++other) {
      if (other != keep) cost[keep][other] = cost[other][keep] = costOf(keep, other);
    }
    for (std::uint8_t& bucket : bucketOf) {
      if (bucket == gone) bucket = static_cast<std::uint8_t>(keep);
      if (bucket == last) bucket = static_cast<std::uint8_t>(gone);
    }
  }
  return bucketOf;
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
    if (signature.Length > 4 &&
        !std::equal(signature.Bytes.begin() + 4, signature.Bytes.begin() + signature.Length,
                    bytes.begin() + static_cast<std::ptrdiff_t>(position) + 4)) {
      continue;
    }
    if (signature.Probe && !MayBeginStream(*signature.Probe, bytes.subspan(position))) continue;
    return SignatureHit{position, signature.Slot};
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
