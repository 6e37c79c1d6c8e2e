#include "run/file_list.h"

#include <string>
#include <string_view>
#include <unordered_set>

#include "console/path_syntax.h"
#include "console/text.h"

namespace zephran {

namespace {

// Letters fold to upper case: ASCII alone when names are compared byte by byte; ASCII and the
// Cyrillic letters of the Russian code page (А–Я with а–я, Ё with ё) when they are compared
// character by character, as the DOS country tables of that code page did.
char32_t FoldAscii(char32_t c) { return (c >= U'a' && c <= U'z') ? c - U'a' + U'A' : c; }

char32_t FoldAsciiAndCyrillic(char32_t c) {
  if (c >= U'а' && c <= U'я') return c - U'а' + U'А';
  if (c == U'ё') return U'Ё';
  return FoldAscii(c);
}

// Glob matching with one backtrack point: the most recent "*" absorbs one more character
// whenever the rest fails, which is enough because "*" matches every run.
template <typename Fold>
bool MatchesGlob(std::u32string_view pattern, std::u32string_view name, Fold fold) {
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t starAt = std::u32string_view::npos;
  std::size_t starName = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == U'*') {
      starAt = p++;
      starName = n;
    } else if (p < pattern.size() && (pattern[p] == U'?' || fold(pattern[p]) == fold(name[n]))) {
      ++p;
      ++n;
    } else if (starAt != std::u32string_view::npos) {
      p = starAt + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  return p == pattern.size();
}

// The characters of well-formed UTF-8.
std::u32string CodePoints(std::string_view utf8) {
  std::u32string points;
  while (!utf8.empty()) {
    const std::size_t length = Utf8SequenceLength(utf8);
    const auto lead = static_cast<unsigned char>(utf8[0]);
    char32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      point = point << 6 | (static_cast<unsigned char>(utf8[k]) & 0x3F);
    }
    points.push_back(point);
    utf8.remove_prefix(length);
  }
  return points;
}

// Each byte as a unit of its own.
std::u32string Bytes(std::string_view bytes) {
  std::u32string units;
  for (const char c : bytes) units.push_back(static_cast<unsigned char>(c));
  return units;
}

// The pattern's match, and with a pattern ending in ".*" also its match without that end by a
// name without a dot.
template <typename Fold>
bool MatchesInUnits(std::u32string_view pattern, std::u32string_view name, Fold fold) {
  if (MatchesGlob(pattern, name, fold)) return true;
  const bool endsInDotStar = pattern.ends_with(U".*");
  return endsInDotStar && name.find(U'.') == std::u32string_view::npos &&
         MatchesGlob(pattern.substr(0, pattern.size() - 2), name, fold);
}

}  // namespace

MaskParts SplitMask(std::string_view mask) {
  const std::size_t slash = mask.find_last_of(DirectorySeparators);
  if (slash == std::string_view::npos) return {"", std::string(mask)};
  return {std::string(mask.substr(0, slash + 1)), std::string(mask.substr(slash + 1))};
}

bool MatchesDosPattern(std::string_view pattern, std::string_view name) {
  if (pattern.empty() || name == "." || name == "..") return false;
  if (IsWellFormedUtf8(pattern) && IsWellFormedUtf8(name)) {
    return MatchesInUnits(CodePoints(pattern), CodePoints(name), FoldAsciiAndCyrillic);
  }
  return MatchesInUnits(Bytes(pattern), Bytes(name), FoldAscii);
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
