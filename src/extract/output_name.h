#pragma once

#include <cstdint>
#include <string>

namespace zephran {

// "mus_" followed by the number in decimal; the caller appends the extension.
std::string MakeOutputName(std::uint16_t number);

}  // namespace zephran
