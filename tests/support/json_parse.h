// JSON Lines read back with a real parser (python3's json module), so that tests judge the
// program's output as a script would read it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "version.h"

namespace zephran::testing {

struct JsonValue {
  enum class Type { Null, Boolean, Number, String, List };
  Type Kind = Type::Null;
  // "true"/"false", the decimal integer, the string's UTF-8, or a list ("inner", a list of flat
  // objects) as compact JSON
  std::string Text;

  bool operator==(const JsonValue&) const = default;
};

// How a value shows in a test's failure message.
inline void PrintTo(const JsonValue& value, std::ostream* out) {
  if (value.Kind == JsonValue::Type::String) {
    *out << '"' << value.Text << '"';
  } else {
    *out << (value.Kind == JsonValue::Type::Null ? "null" : value.Text);
  }
}

inline JsonValue JsonNull() { return {}; }
inline JsonValue JsonBool(bool value) {
  return {JsonValue::Type::Boolean, value ? "true" : "false"};
}
inline JsonValue JsonNumber(long long value) {
  return {JsonValue::Type::Number, std::to_string(value)};
}
inline JsonValue JsonText(std::string text) { return {JsonValue::Type::String, std::move(text)}; }
inline JsonValue JsonList(std::string compact) {
  return {JsonValue::Type::List, std::move(compact)};
}

using JsonObject = std::map<std::string, JsonValue>;

struct ParsedLines {
  std::vector<JsonObject> Objects;  // one per line, in order
  std::string Error;                // empty when every line parsed as one flat object
};

// Parses `text` strictly: UTF-8, every line (each ending in "\n") exactly one JSON object whose
// values are null, true/false, integers or strings (and "inner", a list of such objects), no
// key twice.
ParsedLines ParseJsonLines(const std::string& text);

// Standard base64 decoding, for checking the *_bytes fields.
std::string DecodeBase64(const std::string& text);

// The objects of the report for scripts, as the parser reads them back.
inline JsonObject BeginObject() {
  return {{"type", JsonText("begin")},
          {"version", JsonText(std::string(VersionText))},
          {"format", JsonNumber(1)}};
}

inline JsonObject FileObject(const std::string& path, std::int64_t size) {
  return {{"type", JsonText("file")}, {"path", JsonText(path)}, {"size", JsonNumber(size)}};
}

inline JsonObject ExecutableObject(const std::optional<std::string>& packer) {
  return {{"type", JsonText("executable")}, {"packer", packer ? JsonText(*packer) : JsonNull()}};
}

struct FindFields {
  std::string Path;
  std::string Kind;
  std::string Extension;
  std::int64_t Offset = 0;
  std::int64_t Size = 0;
  std::optional<std::string> Title{};
  std::optional<int> Channels{};
};

inline JsonObject FindObject(const FindFields& find) {
  return {{"type", JsonText("find")},
          {"path", JsonText(find.Path)},
          {"kind", JsonText(find.Kind)},
          {"extension", JsonText(find.Extension)},
          {"offset", JsonNumber(find.Offset)},
          {"size", JsonNumber(find.Size)},
          {"title", find.Title ? JsonText(*find.Title) : JsonNull()},
          {"channels", find.Channels ? JsonNumber(*find.Channels) : JsonNull()}};
}

inline JsonObject QuestionObject(const std::string& name) {
  return {
      {"type", JsonText("question")}, {"about", JsonText("overwrite")}, {"name", JsonText(name)}};
}

// The find a saved copy belongs to.
struct FindAt {
  std::string Path;
  std::int64_t Offset = 0;
  std::string Kind;
};

inline JsonObject SavedObject(const std::string& name, bool complete, const FindAt& find) {
  return {{"type", JsonText("saved")},         {"name", JsonText(name)},
          {"complete", JsonBool(complete)},    {"path", JsonText(find.Path)},
          {"offset", JsonNumber(find.Offset)}, {"kind", JsonText(find.Kind)}};
}

inline JsonObject ErrorObject(const std::string& message, const std::string& path) {
  return {{"type", JsonText("error")}, {"message", JsonText(message)}, {"path", JsonText(path)}};
}

// A run's totals, as its end object gives them.
struct Totals {
  std::int64_t Files = 0;
  std::int64_t Finds = 0;
  std::int64_t Saved = 0;
  std::int64_t BytesSaved = 0;
  std::int64_t Errors = 0;
};

inline JsonObject EndObject(int exitCode, const Totals& totals) {
  return {{"type", JsonText("end")},
          {"exit", JsonNumber(exitCode)},
          {"files", JsonNumber(totals.Files)},
          {"finds", JsonNumber(totals.Finds)},
          {"saved", JsonNumber(totals.Saved)},
          {"bytes_saved", JsonNumber(totals.BytesSaved)},
          {"errors", JsonNumber(totals.Errors)}};
}

}  // namespace zephran::testing
