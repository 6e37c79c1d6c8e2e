#include "console/win32_wide_text.h"

#include <cstdint>

namespace zephran {

namespace {

constexpr char32_t Replacement = 0xFFFD;

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void AppendUtf8(std::string& out, char32_t point) {
  const auto put = [&](std::uint32_t byte) { out += static_cast<char>(byte); };
  if (point < 0x80) {
    put(point);
  } else if (point < 0x800) {
    put(0xC0 | (point >> 6));
    put(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    put(0xE0 | (point >> 12));
    put(0x80 | ((point >> 6) & 0x3F));
    put(0x80 | (point & 0x3F));
  } else {
    put(0xF0 | (point >> 18));
    put(0x80 | ((point >> 12) & 0x3F));
    put(0x80 | ((point >> 6) & 0x3F));
    put(0x80 | (point & 0x3F));
  }
}

void AppendWide(std::wstring& out, char32_t point) {
  if (point < 0x10000) {
    out += static_cast<wchar_t>(point);
    return;
  }
  point -= 0x10000;
  out += static_cast<wchar_t>(0xD800 + (point >> 10));
  out += static_cast<wchar_t>(0xDC00 + (point & 0x3FF));
}

// The length a lead byte announces; 0 for a byte that begins no sequence.
std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

constexpr char32_t SmallestOfLength[] = {0, 0, 0x80, 0x800, 0x10000};

// Decodes the sequence at the start of `bytes`: its code point (a surrogate included) and its
// length, or length 0 when the bytes form no complete, shortest, in-range sequence.
struct Decoded {
  char32_t Point = 0;
  std::size_t Length = 0;
};
Decoded DecodeOne(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  const std::size_t length = SequenceLength(lead);
  if (length == 0 || bytes.size() < length) return {};
  if (length == 1) return {lead, 1};
  char32_t point = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0) != 0x80) return {};
    point = (point << 6) | (next & 0x3F);
  }
  if (point < SmallestOfLength[length] || point > 0x10FFFF) return {};
  return {point, length};
}

}  // namespace

std::string Utf8FromWide(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const auto unit = static_cast<char32_t>(wide[i]);
    const bool paired = IsHighSurrogate(unit) && i + 1 < wide.size() &&
                        IsLowSurrogate(static_cast<char32_t>(wide[i + 1]));
    if (paired) {
      const auto low = static_cast<char32_t>(wide[++i]);
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
    } else {
      AppendUtf8(out, unit);  // a lone surrogate too, as its three bytes
    }
  }
  return out;
}

std::wstring WideFromUtf8(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const Decoded one = DecodeOne(bytes);
    if (one.Length == 0) {
      out += static_cast<wchar_t>(Replacement);
      bytes.remove_prefix(1);
      continue;
    }
    AppendWide(out, one.Point);
    bytes.remove_prefix(one.Length);
  }
  return out;
}

std::size_t CompleteUtf8Length(std::string_view bytes) {
  // A sequence is at most four bytes: only the last three can belong to an unfinished one.
  const std::size_t from = bytes.size() > 3 ? bytes.size() - 3 : 0;
  for (std::size_t start = bytes.size(); start-- > from;) {
    const auto byte = static_cast<unsigned char>(bytes[start]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = SequenceLength(byte);
    return length > bytes.size() - start ? start : bytes.size();
  }
  return bytes.size();
}

}  // namespace zephran
