// What `zephran --help` prints after the banner: how to run the program today, with every kind
// switch taken from the kind table.
#pragma once

#include <string>

namespace zephran {

std::string HelpText();

}  // namespace zephran
