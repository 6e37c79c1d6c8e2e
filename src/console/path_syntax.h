// How a path names its directory on the system the program is built for.
#pragma once

#include <string_view>

namespace zephran {

// The characters after which a mask's name part begins. On POSIX only "/" separates; "\" and
// ":" are ordinary name characters. Windows takes "\" and "/" alike, and "C:" names the
// current directory of a drive.
#ifdef _WIN32
inline constexpr std::string_view DirectorySeparators = "\\/:";
#else
inline constexpr std::string_view DirectorySeparators = "/";
#endif

}  // namespace zephran
