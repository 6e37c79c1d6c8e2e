// Builds binary fixtures field by field.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace zephran::testing {

class ByteBuilder {
 public:
  ByteBuilder& Ascii(std::string_view text);
  ByteBuilder& U8(std::uint8_t value);
  ByteBuilder& Le16(std::uint16_t value);
  ByteBuilder& Be16(std::uint16_t value);
  ByteBuilder& Le24(std::uint32_t value);
  ByteBuilder& Le32(std::uint32_t value);
  ByteBuilder& Be32(std::uint32_t value);
  ByteBuilder& Fill(std::size_t count, std::uint8_t value = 0);
  ByteBuilder& Append(const std::vector<std::uint8_t>& bytes);
  // Pads with `value` up to an absolute offset (which must not lie behind the end).
  ByteBuilder& PadTo(std::size_t offset, std::uint8_t value = 0);
  // A fixed-width text field: the text, then zero bytes up to the width.
  ByteBuilder& Text(std::string_view text, std::size_t width);

  // Overwrite bytes already built.
  ByteBuilder& PutAsciiAt(std::size_t offset, std::string_view text);
  ByteBuilder& PutU8At(std::size_t offset, std::uint8_t value);
  ByteBuilder& PutLe16At(std::size_t offset, std::uint16_t value);
  ByteBuilder& PutBe16At(std::size_t offset, std::uint16_t value);
  ByteBuilder& PutLe32At(std::size_t offset, std::uint32_t value);
  ByteBuilder& PutBe32At(std::size_t offset, std::uint32_t value);

  std::size_t Size() const { return Bytes_.size(); }
  const std::vector<std::uint8_t>& Bytes() const { return Bytes_; }
  std::vector<std::uint8_t> Build() const { return Bytes_; }

 private:
  void Reserve(std::size_t end);
  std::vector<std::uint8_t> Bytes_;
};

}  // namespace zephran::testing
