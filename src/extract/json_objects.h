// The objects of the report for scripts, one line each, built from plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zephran {

// A file's scan begins.
std::string JsonFileLine(std::string_view path, std::int64_t size);

// The file is a DOS executable; the packer its entry code names, if any.
std::string JsonExecutableLine(std::optional<std::string_view> packer);

struct JsonFind {
  std::string_view Path;       // of the scanned file
  std::string_view Kind;       // the short kind name: "MOD", "S3M", ...
  std::string_view Extension;  // of the output name, dot included
  std::int64_t Offset = 0;
  std::int64_t Size = 0;
  std::optional<std::string_view> Title{};  // the title's bytes
  std::optional<int> Channels{};
};
std::string JsonFindLine(const JsonFind& find);

// A copy-out has ended; `complete` is false after a read or write error.
std::string JsonSavedLine(std::string_view name, bool complete);

// A failure message (without its BEL) and the path it concerns.
std::string JsonErrorLine(std::string_view message, std::string_view path);

// The last line of the run.
std::string JsonEndLine(int exitCode);

}  // namespace zephran
