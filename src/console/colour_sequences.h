// The SGR sequences of the PC colours the program uses, for terminals and consoles that take
// them.
#pragma once

#include <string_view>

#include "console/console.h"

namespace zephran {

// PC order is not ANSI order.
constexpr std::string_view ColourSequence(PcColour colour) {
  switch (colour) {
    case PcColour::LightCyan:
      return "\x1b[96m";
    case PcColour::LightMagenta:
      return "\x1b[95m";
    case PcColour::Yellow:
      return "\x1b[93m";
  }
  return "";
}

inline constexpr std::string_view DefaultForeground = "\x1b[39m";

}  // namespace zephran
