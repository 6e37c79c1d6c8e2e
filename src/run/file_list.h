// The files a run scans: the matches of the mask, then the names the shell expanded.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/files.h"

namespace zephran {

struct MaskParts {
  std::string DirectoryPrefix;  // up to and including the last separator; empty for none
  std::string NamePattern;
};

MaskParts SplitMask(std::string_view mask);

// Matches a name the way the DOS directory search does: "*" any run of characters (dots
// included), "?" exactly one, letters without regard to case; a pattern ending in ".*" also
// matches a name without a dot. An empty pattern matches nothing. When pattern and name are
// both well-formed UTF-8 a character is a code point and the Cyrillic letters fold too (А–Я
// with а–я, Ё with ё); otherwise a character is a byte and only ASCII letters fold.
bool MatchesDosPattern(std::string_view pattern, std::string_view name);

// The paths of the regular files the mask matches, in directory order, each being the
// DirectoryPrefix followed by the name.
std::vector<std::string> ListMatchingFiles(FileSystem& files, std::string_view mask);

// Adds each path not yet in the list, in order.
void AppendNewPaths(std::vector<std::string>& list, std::span<const std::string> paths);

}  // namespace zephran
