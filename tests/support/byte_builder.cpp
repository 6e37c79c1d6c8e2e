/*
 * Grows one byte vector, either by appending at its end or by writing at absolute offsets. The
 * wider writers split a value with shifts and masks down to single bytes, so the result does not
 * depend on the byte order of the host. Each writer returns the builder itself, so calls chain,
 * and the order of the appending calls is the layout of the fixture.
 */
#include "support/byte_builder.h"

#include <stdexcept>

namespace zephran::testing {

ByteBuilder& ByteBuilder::Ascii(std::string_view text) {
  Bytes_.insert(Bytes_.end(), text.begin(), text.end());
  return *this;
}
ByteBuilder& ByteBuilder::U8(std::uint8_t value) {
  Bytes_.push_back(value);
  return *this;
}
ByteBuilder& ByteBuilder::Le16(std::uint16_t value) { return U8(value & 0xFF).U8(value >> 8); }
ByteBuilder& ByteBuilder::Be16(std::uint16_t value) { return U8(value >> 8).U8(value & 0xFF); }
// The top eight bits are dropped: 0x01020304 gives 04 03 02.
ByteBuilder& ByteBuilder::Le24(std::uint32_t value) {
  return U8(value & 0xFF).U8((value >> 8) & 0xFF).U8((value >> 16) & 0xFF);
}
ByteBuilder& ByteBuilder::Le32(std::uint32_t value) {
  return Le16(value & 0xFFFF).Le16(value >> 16);
}
ByteBuilder& ByteBuilder::Be32(std::uint32_t value) {
  return Be16(value >> 16).Be16(value & 0xFFFF);
}
ByteBuilder& ByteBuilder::Fill(std::size_t count, std::uint8_t value) {
  Bytes_.insert(Bytes_.end(), count, value);
  return *this;
}
ByteBuilder& ByteBuilder::Append(const std::vector<std::uint8_t>& bytes) {
  Bytes_.insert(Bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}
// The check has to come first, since the unsigned subtraction would wrap to a huge count. With 30
// bytes built, PadTo(32) adds two, and PadTo(30) adds none.
ByteBuilder& ByteBuilder::PadTo(std::size_t offset, std::uint8_t value) {
  if (offset < Bytes_.size()) throw std::logic_error("PadTo behind the end of the fixture");
  return Fill(offset - Bytes_.size(), value);
}
// A text exactly as wide as its field gets no zero byte after it.
ByteBuilder& ByteBuilder::Text(std::string_view text, std::size_t width) {
  if (text.size() > width) throw std::logic_error("text wider than its field");
  return Ascii(text).Fill(width - text.size());
}

// Changes the size, not just the capacity, and never shrinks it. A write past the end therefore
// leaves zero bytes in the gap, while one inside keeps the length.
void ByteBuilder::Reserve(std::size_t end) {
  if (Bytes_.size() < end) Bytes_.resize(end);
}
ByteBuilder& ByteBuilder::PutAsciiAt(std::size_t offset, std::string_view text) {
  Reserve(offset + text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    Bytes_[offset + i] = static_cast<std::uint8_t>(text[i]);
  }
  return *this;
}
ByteBuilder& ByteBuilder::PutU8At(std::size_t offset, std::uint8_t value) {
  Reserve(offset + 1);
  Bytes_[offset] = value;
  return *this;
}
ByteBuilder& ByteBuilder::PutLe16At(std::size_t offset, std::uint16_t value) {
  return PutU8At(offset, value & 0xFF).PutU8At(offset + 1, value >> 8);
}
ByteBuilder& ByteBuilder::PutBe16At(std::size_t offset, std::uint16_t value) {
  return PutU8At(offset, value >> 8).PutU8At(offset + 1, value & 0xFF);
}
ByteBuilder& ByteBuilder::PutLe32At(std::size_t offset, std::uint32_t value) {
  return PutLe16At(offset, value & 0xFFFF).PutLe16At(offset + 2, value >> 16);
}
ByteBuilder& ByteBuilder::PutBe32At(std::size_t offset, std::uint32_t value) {
  return PutBe16At(offset, value >> 16).PutBe16At(offset + 2, value & 0xFFFF);
}

}  // namespace zephran::testing
