#include "run/help_text.h"

#include <gtest/gtest.h>

#include <string>

#include "run/signature_table.h"

namespace zephran::testing {
namespace {

// The line of the help that begins with two spaces and `text`, then a space; empty when none.
std::string LineOf(const std::string& help, std::string_view text) {
  const std::string start = "\n  " + std::string(text) + " ";
  const std::size_t at = help.find(start);
  if (at == std::string::npos) return "";
  return help.substr(at + 1, help.find('\n', at + 1) - at - 1);
}

// Every kind switch of the table has its line, with the kind's name, and the mark of the kinds
// searched without switches exactly on the rows searched then.
TEST(HelpText, ListsEveryKindSwitchOfTheKindTableWithItsNameAndWhetherItIsADefault) {
  const std::string help = HelpText();
  for (std::size_t slot = 0; slot < KindTable.size(); ++slot) {
    const KindRow& row = KindTable[slot];
    SCOPED_TRACE(row.Switches[0]);
    const std::string line = LineOf(help, row.Switches[0]);
    ASSERT_NE(line, "") << help;
    std::string named = " ";  // appended: GCC 12 at -O3 misreads `" " + std::string`
    named.append(row.Name);
    EXPECT_NE(line.find(named), std::string::npos) << line;
    EXPECT_EQ(line.ends_with(" *"), slot < DefaultSlotCount) << line;
  }
  EXPECT_NE(LineOf(help, AllKindsSwitch[0]), "");
}

// The rest of what a newcomer needs, each a line or a phrase the help must hold.
TEST(HelpText, SaysHowToQuoteTheMaskTheModifiersTheAnswersTheExitCodesAndWhereTheManualIs) {
  const std::string help = HelpText();
  const char* parts[] = {
      "zephran '<маска>' [ключи]",
      "Маску берите в кавычки",
      "zephran --help | --version",
      "  /STRICT ",
      "  /JSON ",
      "(Y/N/A/S)",
      "  Y - записать",
      "N (",
      "  A - ",
      "  S - ",
      "0 - ",
      "1 - ",
      "255 - ",
      "man zephran",
      "man -L ru zephran",
  };
  for (const char* part : parts) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
  for (const std::string_view modifier : ModifierSwitches) {
    if (modifier.front() == '/' && modifier[1] >= 'A' && modifier[1] <= 'Z') {
      EXPECT_NE(LineOf(help, modifier), "") << modifier;
    }
  }
  EXPECT_EQ(help.find("ZEPHRAN.EXE"), std::string::npos) << "the DOS usage text";
}

}  // namespace
}  // namespace zephran::testing
