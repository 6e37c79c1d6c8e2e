// Counting the places where a piece of text stands in a program's output.
#pragma once

#include <cstddef>
#include <string_view>

namespace zephran::testing {

// How many times `part` stands in `text`, overlapping places each counted.
inline std::size_t CountOf(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace zephran::testing
