// JSON text for the report for scripts: string literals, base64 and one object per line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zephran {

// Standard base64 with padding.
std::string Base64(std::string_view bytes);

// A JSON string literal, quotes included, of UTF-8 text. Besides what JSON requires (quote,
// backslash, U+0000..U+001F), DEL, the C1 controls and U+2028/U+2029 are escaped too, so that a
// line shown on a terminal cannot drive it and a line pasted into JavaScript stays one string.
// Bytes that are not well-formed UTF-8 become U+FFFD.
std::string JsonString(std::string_view utf8);

// One JSON object on one line, its fields in the order they are added, "type" first.
class JsonLine {
 public:
  explicit JsonLine(std::string_view type);

  JsonLine& String(std::string_view key, std::string_view utf8);
  // Bytes from outside (a path, a title): a string under `key` when they are well-formed UTF-8,
  // otherwise their base64 under `bytesKey` instead.
  JsonLine& Text(std::string_view key, std::string_view bytesKey, std::string_view bytes);
  JsonLine& Number(std::string_view key, std::int64_t value);
  // The same, or null when there is no value.
  JsonLine& StringOrNull(std::string_view key, std::optional<std::string_view> utf8);
  JsonLine& TextOrNull(std::string_view key, std::string_view bytesKey,
                       std::optional<std::string_view> bytes);
  JsonLine& NumberOrNull(std::string_view key, std::optional<std::int64_t> value);
  JsonLine& Boolean(std::string_view key, bool value);
  JsonLine& Null(std::string_view key);
  // A value that is JSON text already (an array built by the caller).
  JsonLine& Json(std::string_view key, std::string_view json);

  // The object and its line end.
  std::string Finish() const;

 private:
  void Key(std::string_view key);

  std::string Text_;
};

}  // namespace zephran
