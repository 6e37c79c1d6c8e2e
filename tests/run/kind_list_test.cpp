/*
 * Checks the machine-readable list of kinds in two ways: KindListLines is parsed back as JSON
 * lines and compared with KindTable row by row, and RunZephran is run against fakes to see which
 * argument lists ask for that list. The expected values come from the table itself, so a new row
 * needs no change here; only the bytes of the first slot are written out by hand.
 */
#include "run/kind_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/kind_table.h"
#include "run/entry.h"
#include "support/fakes.h"
#include "support/json_parse.h"

namespace zephran::testing {
namespace {

// Reads two hex digits per byte, so "5249" gives "RI". An odd digit at the end is left out, and a
// pair that does not start with a number makes std::stoi throw, which fails the test.
std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t at = 0; at + 1 < hex.size(); at += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
  }
  return bytes;
}

// Read back as a script reads it: every row of the table, in slot order, and nothing else.
TEST(KindListLines, GivesEveryRowOfTheKindTableAsOneObject) {
  const ParsedLines parsed = ParseJsonLines(KindListLines());
  ASSERT_EQ(parsed.Error, "");
  ASSERT_EQ(parsed.Objects.size(), KindTable.size());
  for (std::size_t slot = 0; slot < KindTable.size(); ++slot) {
    const KindRow& row = KindTable[slot];
    SCOPED_TRACE(slot + 1);
    // The signature is taken from the parsed object itself, so this comparison covers the other
    // keys and the absence of extra ones; the bytes are checked after it, decoded by FromHex.
    const JsonObject expected = {
        {"type", JsonText("kind")},
        {"slot", JsonNumber(static_cast<long long>(slot) + 1)},
        {"name", JsonText(std::string(row.Name))},
        {"switch", JsonText(std::string(row.Switches[0]))},
        {"signature", parsed.Objects[slot].at("signature")},
        {"signature_offset", JsonNumber(row.SignatureOffset)},
        {"extension", JsonText(std::string(row.Extension))},
        {"kind_line", JsonText(std::string(row.Kind))},
        {"default", JsonBool(slot < DefaultSlotCount)},
    };
    EXPECT_EQ(parsed.Objects[slot], expected);
    EXPECT_EQ(FromHex(parsed.Objects[slot].at("signature").Text), row.Signature)
        << "the signature's bytes, 00h and FFh too";
  }
}

TEST(KindListLines, WritesBytesBeyondAsciiAsTwoLowerCaseHexDigits) {
  const ParsedLines parsed = ParseJsonLines(KindListLines());
  ASSERT_EQ(parsed.Error, "");
  std::vector<std::string> signatures;
  for (const JsonObject& object : parsed.Objects) signatures.push_back(object.at("signature").Text);
  EXPECT_EQ(signatures.front(), "2153637265616d21") << "!Scream!";
  for (const std::string& hex : signatures) {
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << hex;
  }
}

TEST(RunZephran, ListKindsAloneWritesTheKindListWithoutBanner) {
  struct Row {
    const char* Name;
    std::vector<std::string> Files;
    std::vector<std::string> Arguments;
    bool Listed;
  };
  const Row rows[] = {
      {"alone", {"GAME.DAT"}, {"--list-kinds"}, true},
      {"a file of that name is the mask", {"--list-kinds"}, {"--list-kinds"}, false},
      {"with more arguments it is a mask", {}, {"--list-kinds", "/stm"}, false},
      {"another spelling is a mask", {}, {"--LIST-KINDS"}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    FakeRun fake;
    // An empty file is enough, as only its name decides whether the argument is a mask.
    for (const std::string& name : row.Files) fake.Files.Add(name, {});
    const int exitCode = RunZephran(fake.Run, row.Arguments);
    if (row.Listed) {
      EXPECT_EQ(exitCode, 0);
      EXPECT_EQ(fake.Con.Output, KindListLines());
    } else {
      EXPECT_TRUE(fake.Con.Output.starts_with("ZEPHRAN")) << fake.Con.Output;
      EXPECT_EQ(fake.Con.Output.find("\"type\":\"kind\""), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace zephran::testing
