// The objects of the report for scripts, one line each, built from plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "deep/stream_header.h"

namespace zephran {

// What the lines mean; raised whenever an object's meaning changes.
inline constexpr int JsonFormat = 1;

// The first line of a run: the program's version and the format of the lines.
std::string JsonBeginLine(std::string_view version);

// A file's scan begins; an inner file's (inside compressed data) with the streams that lead to
// it from the listed file, whose path it gives.
std::string JsonFileLine(std::string_view path, std::int64_t size,
                         std::span<const InnerLink> inner = {});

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
  std::span<const InnerLink> Inner{};  // the streams to the inner file, when it lies in one
};
std::string JsonFindLine(const JsonFind& find);

// A question whose answer line is about to be read: `about` says which, `name` what it concerns.
std::string JsonQuestionLine(std::string_view about, std::string_view name);

// A copy-out has ended, and the find it copied; `complete` is false after a read or write
// error.
struct JsonSaved {
  std::string_view Name;  // of the output file
  bool Complete = true;
  std::string_view Path;  // the find's: scanned file, offset and short kind name
  std::int64_t Offset = 0;
  std::string_view Kind;
  std::span<const InnerLink> Inner{};  // the streams to the find's inner file, when it lies in one
};
std::string JsonSavedLine(const JsonSaved& saved);

// A failure message (without its BEL) and the path it concerns.
std::string JsonErrorLine(std::string_view message, std::string_view path);

// What a run has done so far.
struct JsonTotals {
  std::int64_t Files = 0;  // whose scan began
  std::int64_t Finds = 0;
  std::int64_t Saved = 0;       // output files written
  std::int64_t BytesSaved = 0;  // the sizes of the complete copies
  std::int64_t Errors = 0;
};

// The last line of the run: its exit code and its totals.
std::string JsonEndLine(int exitCode, const JsonTotals& totals);

}  // namespace zephran
