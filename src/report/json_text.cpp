/*
 * Builds one JSON object at a time as text. Every field added to a JsonLine goes through Key,
 * which writes the brace or comma before it, and Finish closes the object. Strings pass through
 * JsonString, which walks the input one UTF-8 sequence at a time and escapes, replaces or copies
 * each; Text turns to Base64 instead where replacement would lose bytes.
 */
#include "report/json_text.h"

#include "console/text.h"

namespace zephran {

namespace {

constexpr std::string_view Base64Digits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view ReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

std::string UnicodeEscape(unsigned codePoint) {
  static constexpr char Hex[] = "0123456789abcdef";
  std::string escape = "\\u";
  // Takes four bits at a time from the top: 0x2028 gives 2, 0, 2, 8. Bits above the lowest 16
  // would be lost, so the code point must not exceed 0xFFFF.
  for (int shift = 12; shift >= 0; shift -= 4) escape += Hex[(codePoint >> shift) & 0xF];
  return escape;
}

// The escape of a one-byte character, or nothing when it stands as it is.
std::optional<std::string> AsciiEscape(unsigned char byte) {
  switch (byte) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
  }
  if (byte < 0x20 || byte == 0x7F) return UnicodeEscape(byte);
  return std::nullopt;
}

// The code point of a well-formed sequence of two or three bytes, where it is one that is
// escaped: a C1 control, LINE SEPARATOR or PARAGRAPH SEPARATOR.
std::optional<unsigned> EscapedCodePoint(std::string_view sequence) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(sequence[i]); };
  // After the lead byte 0xC2 the second byte equals the code point: C2 85 is U+0085. From 0xA0 on
  // the characters are printable or harmless to a line and are copied.
  if (sequence.size() == 2 && byte(0) == 0xC2 && byte(1) < 0xA0) return byte(1);
  if (sequence.size() == 3 && byte(0) == 0xE2 && byte(1) == 0x80 &&
      (byte(2) == 0xA8 || byte(2) == 0xA9)) {
    // The lead byte E2 contributes 0x2000 and the middle byte 80 nothing, so A8 gives 0x2028 and
    // A9 gives 0x2029.
    return 0x2000u | (byte(2) - 0x80u);
  }
  return std::nullopt;
}

}  // namespace

std::string Base64(std::string_view bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t taken = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      // Shifts for absent bytes too, so that the bytes present keep their place at the top of the
      // 24-bit group.
      group <<= 8;
      if (k < taken) group |= static_cast<unsigned char>(bytes[i + k]);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      // n bytes need n + 1 digits, and the rest is padding: the single byte 0x4D makes the group
      // 0x4D0000, digits 19 and 16, hence "TQ==".
      text += k <= taken ? Base64Digits[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
  }
  return text;
}

std::string JsonString(std::string_view utf8) {
  std::string text = "\"";
  text.reserve(utf8.size() + 2);
  while (!utf8.empty()) {
    const std::size_t length = Utf8SequenceLength(utf8);
    if (length == 0) {
      text += ReplacementCharacter;
      // Skips a single byte, so that a well-formed character right after a bad byte is still
      // found; advancing by the length of 0 would never end the loop.
      utf8.remove_prefix(1);
      continue;
    }
    const std::string_view sequence = utf8.substr(0, length);
    if (length == 1) {
      const auto escape = AsciiEscape(static_cast<unsigned char>(sequence[0]));
      text += escape ? *escape : std::string(sequence);
    } else if (const auto codePoint = EscapedCodePoint(sequence)) {
      text += UnicodeEscape(*codePoint);
    } else {
      text += sequence;
    }
    utf8.remove_prefix(length);
  }
  return text + "\"";
}

// Adding the type here means Text_ is never empty afterwards: later keys get a comma, and Finish
// has an opening brace to match.
JsonLine::JsonLine(std::string_view type) { String("type", type); }

void JsonLine::Key(std::string_view key) {
  Text_ += Text_.empty() ? "{" : ",";
  Text_ += JsonString(key);
  Text_ += ":";
}

JsonLine& JsonLine::String(std::string_view key, std::string_view utf8) {
  Key(key);
  Text_ += JsonString(utf8);
  return *this;
}

JsonLine& JsonLine::Text(std::string_view key, std::string_view bytesKey, std::string_view bytes) {
  // The key tells the reader which form it got: the bytes FF FE appear under `bytesKey` as "//4=".
  if (IsWellFormedUtf8(bytes)) return String(key, bytes);
  return String(bytesKey, Base64(bytes));
}

JsonLine& JsonLine::Number(std::string_view key, std::int64_t value) {
  Key(key);
  Text_ += std::to_string(value);
  return *this;
}

JsonLine& JsonLine::Boolean(std::string_view key, bool value) {
  Key(key);
  Text_ += value ? "true" : "false";
  return *this;
}

JsonLine& JsonLine::Null(std::string_view key) {
  Key(key);
  Text_ += "null";
  return *this;
}

JsonLine& JsonLine::Json(std::string_view key, std::string_view json) {
  Key(key);
  // Added without escaping or checking, so a line break in it would split the object over two
  // lines.
  Text_ += json;
  return *this;
}

JsonLine& JsonLine::StringOrNull(std::string_view key, std::optional<std::string_view> utf8) {
  return utf8 ? String(key, *utf8) : Null(key);
}

JsonLine& JsonLine::TextOrNull(std::string_view key, std::string_view bytesKey,
                               std::optional<std::string_view> bytes) {
  // A missing value is null under `key`; `bytesKey` appears only with base64.
  return bytes ? Text(key, bytesKey, *bytes) : Null(key);
}

JsonLine& JsonLine::NumberOrNull(std::string_view key, std::optional<std::int64_t> value) {
  return value ? Number(key, *value) : Null(key);
}

std::string JsonLine::Finish() const { return Text_ + "}\n"; }

}  // namespace zephran
