// A find as the report shows it and a save copies it out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephran {

enum class TitlePlacement { SameLine, NextLine };

// How the title's bytes are to be read: the DOS code page of the tracker formats, or UTF-8 as
// tags of newer formats store it.
enum class TitleEncoding { Cp866, Utf8 };

struct FindTitle {
  std::vector<std::uint8_t> Bytes;  // the whole field, zero bytes included
  TitlePlacement Placement = TitlePlacement::SameLine;
  TitleEncoding Encoding = TitleEncoding::Cp866;
};

struct Find {
  std::string_view Name;                  // the kind for scripts: its row's "MOD", "WAV", ...
  std::string_view Kind;                  // the kind line
  std::string_view Extension;             // of the output name, dot included
  std::optional<std::string> Channels{};  // no channel line when absent
  std::optional<FindTitle> Title{};       // no title line when absent
  // Absent while the find is still being measured: no size and offset lines yet.
  std::optional<std::int64_t> Size{};
  std::int64_t Start = 0;  // absolute offset of the find's first byte in the scanned file
};

}  // namespace zephran
