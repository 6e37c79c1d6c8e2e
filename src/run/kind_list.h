// The kind table as text for the tools around the program: the completion, the fuzz build and
// the real-data check read it instead of keeping lists of their own.
#pragma once

#include <string>

namespace zephran {

// One JSON object per slot, in slot order: its number, the kind's name and switch, the
// signature's bytes in hex, how far into a find the signature lies, the extension, the kind
// line, and whether a run without kind switches searches it.
std::string KindListLines();

}  // namespace zephran
