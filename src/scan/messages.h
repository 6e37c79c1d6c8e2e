// Control bytes the messages are built from.
#pragma once

#include <string_view>

namespace zephran {

inline constexpr std::string_view Bel = "\a";
inline constexpr std::string_view Backspace = "\b";
// Erases the spinner: the console cursor stays one column to its right.
inline constexpr std::string_view EraseSpinner = "\b ";

}  // namespace zephran
