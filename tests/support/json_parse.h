// JSON Lines read back with a real parser (python3's json module), so that tests judge the
// program's output as a script would read it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zephran::testing {

struct JsonValue {
  enum class Type { Null, Boolean, Number, String };
  Type Kind = Type::Null;
  std::string Text;  // "true"/"false", the decimal integer, or the string's UTF-8

  bool operator==(const JsonValue&) const = default;
};

inline JsonValue JsonNull() { return {}; }
inline JsonValue JsonBool(bool value) {
  return {JsonValue::Type::Boolean, value ? "true" : "false"};
}
inline JsonValue JsonNumber(long long value) {
  return {JsonValue::Type::Number, std::to_string(value)};
}
inline JsonValue JsonText(std::string text) { return {JsonValue::Type::String, std::move(text)}; }

using JsonObject = std::map<std::string, JsonValue>;

struct ParsedLines {
  std::vector<JsonObject> Objects;  // one per line, in order
  std::string Error;                // empty when every line parsed as one flat object
};

// Parses `text` strictly: UTF-8, every line (each ending in "\n") exactly one JSON object whose
// values are null, true/false, integers or strings, no key twice.
ParsedLines ParseJsonLines(const std::string& text);

// Standard base64 decoding, for checking the *_bytes fields.
std::string DecodeBase64(const std::string& text);

}  // namespace zephran::testing
