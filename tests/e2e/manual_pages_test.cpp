// Both manual pages describe every kind of the kind table: its switches, its kind line among
// those of the report, how its finds are measured and what /STRICT holds them to; the user
// guides name its switch.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "formats/kind_table.h"

namespace zephran::testing {
namespace {

struct ManualPage {
  const char* Path;      // the page as the build makes it
  const char* Source;    // the page as it is written
  const char* Switches;  // the section titles, as the page spells them
  const char* Report;
  const char* Strict;
  const char* Measures;
};

const ManualPage Pages[] = {
    {ZEPHRAN_MAN_PAGE_EN, "docs/man/zephran.1", "SWITCHES", "THE REPORT", "STRICT CHECKS",
     "HOW FINDS ARE MEASURED"},
    {ZEPHRAN_MAN_PAGE_RU, "docs/man/ru/zephran.1", "КЛЮЧИ", "СООБЩЕНИЕ О НАХОДКЕ",
     "СТРОГАЯ ПРОВЕРКА", "КАК ИЗМЕРЯЮТСЯ НАХОДКИ"},
};

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The text of the section under `.SH title`, up to the next section; empty when there is none.
std::string Section(const std::string& page, std::string_view title) {
  const std::string heading = ".SH " + std::string(title) + "\n";
  const std::size_t begin = page.find(heading);
  if (begin == std::string::npos) return {};
  const std::size_t end = page.find("\n.SH ", begin + heading.size());
  return page.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

bool IsWordByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// `word` stands in `text` with no letter or digit next to it.
bool HoldsWord(std::string_view text, std::string_view word) {
  for (std::size_t at = text.find(word); at != std::string_view::npos;
       at = text.find(word, at + 1)) {
    const std::size_t end = at + word.size();
    if ((at == 0 || !IsWordByte(text[at - 1])) && (end == text.size() || !IsWordByte(text[end])))
      return true;
  }
  return false;
}

// How a page names a kind: by its name for scripts ("FLAC") or by its kind line ("MIDI", "Ogg").
bool NamesKind(std::string_view text, const KindRow& row) {
  std::string_view shown = row.Kind;
  shown.remove_prefix(std::string_view("Найден ").size());
  return HoldsWord(text, row.Name) || HoldsWord(text, shown);
}

TEST(ManualPages, DescribeEveryKindOfTheKindTable) {
  for (const ManualPage& manual : Pages) {
    SCOPED_TRACE(manual.Source);
    const std::string page = ReadText(manual.Path);
    ASSERT_FALSE(page.empty());
    const std::string switches = Section(page, manual.Switches);
    const std::string report = Section(page, manual.Report);
    const std::string strict = Section(page, manual.Strict);
    const std::string measures = Section(page, manual.Measures);
    ASSERT_FALSE(switches.empty() || report.empty() || strict.empty() || measures.empty())
        << "a section is gone";
    for (const KindRow& row : KindTable) {
      SCOPED_TRACE(row.Name);
      for (std::string_view text : row.Switches) {
        EXPECT_TRUE(HoldsWord(switches, text.substr(1)) && switches.find(text) != std::string::npos)
            << "name " << text << " in " << manual.Switches << " of " << manual.Source;
      }
      EXPECT_NE(report.find(std::string(row.Kind) + "\n"), std::string::npos)
          << "show the kind line " << row.Kind << " in " << manual.Report << " of "
          << manual.Source;
      EXPECT_TRUE(NamesKind(strict, row)) << "give the /STRICT rules of " << row.Name << " in "
                                          << manual.Strict << " of " << manual.Source;
      EXPECT_TRUE(NamesKind(measures, row)) << "tell how " << row.Name << " finds are measured in "
                                            << manual.Measures << " of " << manual.Source;
    }
  }
}

TEST(UserGuides, NameTheSwitchOfEveryKind) {
  for (const char* guide : {"README.md", "docs/usage.md"}) {
    SCOPED_TRACE(guide);
    const std::string text = ReadText(std::string(ZEPHRAN_SOURCE_DIR) + "/" + guide);
    ASSERT_FALSE(text.empty());
    for (const KindRow& row : KindTable) {
      // Appended piece by piece: GCC 12 at -O3 takes `"`" + std::string` for an overlapping copy.
      std::string quoted = "`";
      quoted.append(row.Switches[0]).append("`");
      EXPECT_NE(text.find(quoted), std::string::npos) << "name " << quoted << " in " << guide;
    }
  }
}

TEST(ManualPages, KnowAKindByItsNameOrItsKindLineAsAWholeWord) {
  const KindRow midi = KindTable[14];
  EXPECT_TRUE(NamesKind("the MIDI file", midi));
  EXPECT_FALSE(NamesKind("MIDIS", midi));
  const KindRow it{.Name = "IT", .Kind = "Найден Impulse Tracker (IT)"};
  EXPECT_TRUE(NamesKind(".B IT\n", it));
  EXPECT_FALSE(NamesKind("with it", it));
  EXPECT_FALSE(NamesKind("SPLIT", it));
}

}  // namespace
}  // namespace zephran::testing
