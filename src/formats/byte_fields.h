// The only decoders of binary fields: width and byte order in the name, bounds always checked.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace zephran {

// A header read in one piece; fixed field offsets are checked at compile time.
template <std::size_t N>
struct HeaderBytes {
  std::array<std::uint8_t, N> Bytes{};

  std::span<std::uint8_t> Span() { return Bytes; }

  template <std::size_t At>
  std::uint8_t U8() const {
    static_assert(At + 1 <= N, "field lies outside the header");
    return Bytes[At];
  }
  template <std::size_t At>
  std::uint16_t Le16() const {
    static_assert(At + 2 <= N, "field lies outside the header");
    return static_cast<std::uint16_t>(Bytes[At] | Bytes[At + 1] << 8);
  }
  template <std::size_t At>
  std::uint32_t Le24() const {
    static_assert(At + 3 <= N, "field lies outside the header");
    return static_cast<std::uint32_t>(Bytes[At]) | static_cast<std::uint32_t>(Bytes[At + 1]) << 8 |
           static_cast<std::uint32_t>(Bytes[At + 2]) << 16;
  }
  template <std::size_t At>
  std::uint16_t Be16() const {
    static_assert(At + 2 <= N, "field lies outside the header");
    return static_cast<std::uint16_t>(Bytes[At] << 8 | Bytes[At + 1]);
  }
  template <std::size_t At>
  std::uint32_t Be24() const {
    static_assert(At + 3 <= N, "field lies outside the header");
    return static_cast<std::uint32_t>(Bytes[At]) << 16 |
           static_cast<std::uint32_t>(Bytes[At + 1]) << 8 |
           static_cast<std::uint32_t>(Bytes[At + 2]);
  }
  template <std::size_t At>
  std::uint32_t Le32() const {
    static_assert(At + 4 <= N, "field lies outside the header");
    return static_cast<std::uint32_t>(Bytes[At]) | static_cast<std::uint32_t>(Bytes[At + 1]) << 8 |
           static_cast<std::uint32_t>(Bytes[At + 2]) << 16 |
           static_cast<std::uint32_t>(Bytes[At + 3]) << 24;
  }
  template <std::size_t At>
  std::uint32_t Be32() const {
    static_assert(At + 4 <= N, "field lies outside the header");
    return static_cast<std::uint32_t>(Bytes[At]) << 24 |
           static_cast<std::uint32_t>(Bytes[At + 1]) << 16 |
           static_cast<std::uint32_t>(Bytes[At + 2]) << 8 |
           static_cast<std::uint32_t>(Bytes[At + 3]);
  }
  // A fixed-width text field (title, tag), as raw bytes.
  template <std::size_t At, std::size_t Width>
  std::span<const std::uint8_t, Width> Field() const {
    static_assert(At + Width <= N, "field lies outside the header");
    return std::span<const std::uint8_t, Width>(Bytes.data() + At, Width);
  }
};

// Computed offsets: nullopt when the field would run past the bytes.
inline std::optional<std::uint8_t> U8At(std::span<const std::uint8_t> bytes, std::size_t at) {
  if (at >= bytes.size()) return std::nullopt;
  return bytes[at];
}
inline std::optional<std::uint16_t> Le16At(std::span<const std::uint8_t> bytes, std::size_t at) {
  if (at > bytes.size() || bytes.size() - at < 2) return std::nullopt;
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}
inline std::optional<std::uint16_t> Be16At(std::span<const std::uint8_t> bytes, std::size_t at) {
  if (at > bytes.size() || bytes.size() - at < 2) return std::nullopt;
  return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}
inline std::optional<std::uint32_t> Be24At(std::span<const std::uint8_t> bytes, std::size_t at) {
  if (at > bytes.size() || bytes.size() - at < 3) return std::nullopt;
  return static_cast<std::uint32_t>(bytes[at]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 1]) << 8 | static_cast<std::uint32_t>(bytes[at + 2]);
}
inline std::optional<std::uint32_t> Le32At(std::span<const std::uint8_t> bytes, std::size_t at) {
  if (at > bytes.size() || bytes.size() - at < 4) return std::nullopt;
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}
inline std::optional<std::uint32_t> Be32At(std::span<const std::uint8_t> bytes, std::size_t at) {
  if (at > bytes.size() || bytes.size() - at < 4) return std::nullopt;
  return static_cast<std::uint32_t>(bytes[at]) << 24 |
         static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 8 | static_cast<std::uint32_t>(bytes[at + 3]);
}

// The sum modulo 2^32 of the 32-bit little-endian fields at 0, `stride`, 2 * `stride`... of
// `bytes`, as many as fit whole: one column of a table of records. `stride` is above 0.
inline std::uint32_t SumLe32Column(std::span<const std::uint8_t> bytes, std::size_t stride) {
  if (bytes.size() < 4) return 0;
  const std::size_t fields = (bytes.size() - 4) / stride + 1;
  std::uint32_t sum = 0;
  for (std::size_t k = 0; k < fields; ++k) {
    const std::size_t at = stride * k;  // at most bytes.size() - 4
    sum += static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
  }
  return sum;
}

// The N bytes from a computed offset, as a header with compile-time checked fields (a record of
// a table, say); nullopt when they would run past the bytes.
template <std::size_t N>
std::optional<HeaderBytes<N>> HeaderAt(std::span<const std::uint8_t> bytes, std::size_t at) {
  if (at > bytes.size() || bytes.size() - at < N) return std::nullopt;
  HeaderBytes<N> header;
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), N, header.Bytes.begin());
  return header;
}

// A 32-bit field taken as the signed value of its two's-complement pattern.
inline std::int32_t AsSigned32(std::uint32_t value) { return static_cast<std::int32_t>(value); }

// Signed 32-bit addition that wraps modulo 2^32, as header sums of some formats are defined.
inline std::int32_t WrappingAdd32(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace zephran
