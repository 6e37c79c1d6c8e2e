#include "run/file_list.h"

#include <string_view>
#include <unordered_set>

#include "console/path_syntax.h"

namespace zephran {

namespace {

char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Glob matching with one backtrack point: the most recent "*" absorbs one more character
// whenever the rest fails, which is enough because "*" matches every run.
bool MatchesGlob(std::string_view pattern, std::string_view name) {
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t starAt = std::string_view::npos;
  std::size_t starName = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      starName = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || FoldCase(pattern[p]) == FoldCase(name[n]))) {
      ++p;
      ++n;
    } else if (starAt != std::string_view::npos) {
      p = starAt + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

MaskParts SplitMask(std::string_view mask) {
  const std::size_t slash = mask.find_last_of(DirectorySeparators);
  if (slash == std::string_view::npos) return {"", std::string(mask)};
  return {std::string(mask.substr(0, slash + 1)), std::string(mask.substr(slash + 1))};
}

bool MatchesDosPattern(std::string_view pattern, std::string_view name) {
  if (pattern.empty() || name == "." || name == "..") return false;
  if (MatchesGlob(pattern, name)) return true;
  const bool endsInDotStar = pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*";
  return endsInDotStar && name.find('.') == std::string_view::npos &&
         MatchesGlob(pattern.substr(0, pattern.size() - 2), name);
}

std::vector<std::string> ListMatchingFiles(FileSystem& files, std::string_view mask) {
  const MaskParts parts = SplitMask(mask);
  std::vector<std::string> paths;
  if (parts.NamePattern.empty()) return paths;
  for (const std::string& name : files.ListRegularFiles(parts.DirectoryPrefix)) {
    if (MatchesDosPattern(parts.NamePattern, name)) paths.push_back(parts.DirectoryPrefix + name);
  }
  return paths;
}

void AppendNewPaths(std::vector<std::string>& list, std::span<const std::string> paths) {
  // One lookup per name: the shell may hand over a whole folder of names.
  std::unordered_set<std::string> listed(list.begin(), list.end());
  for (const std::string& path : paths) {
    if (listed.insert(path).second) list.push_back(path);
  }
}

}  // namespace zephran
