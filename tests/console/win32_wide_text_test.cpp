// The conversions between the program's UTF-8 and the UTF-16 of Windows names, arguments and
// console text.
#include "console/win32_wide_text.h"

#include <gtest/gtest.h>

#include <string>

namespace zephran::testing {
namespace {

// Each row is checked in both directions. A lone surrogate is written as three bytes, D800 as ED
// A0 80, which strict UTF-8 forbids; without that, a file with such a name could not be reached
// again from its UTF-8 form.
TEST(Win32WideText, NamesConvertToUtf8AndBackUnchanged) {
  struct Row {
    const char* Name;
    std::wstring Wide;
    std::string Utf8;
  };
  const Row rows[] = {
      {"ASCII", L"GAME.DAT", "GAME.DAT"},
      {"Cyrillic", L"\u0418\u0413\u0420\u0410.\u0414\u0410\u0422", "ИГРА.ДАТ"},
      {"outside the basic plane (a surrogate pair)", L"\U0001F3B5.mod", "\xF0\x9F\x8E\xB5.mod"},
      {"a lone high surrogate, as Windows names may hold", std::wstring(L"a\xD800z"),
       "a\xED\xA0\x80z"},
      {"a lone low surrogate at the end", std::wstring(L"a\xDC01"), "a\xED\xB0\x81"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(Utf8FromWide(row.Wide), row.Utf8);
    EXPECT_EQ(WideFromUtf8(row.Utf8), row.Wide);
  }
}

// Each bad byte gets a U+FFFD of its own, so the four bytes of F4 90 80 80 give four. Only one
// direction is checked, since the original bytes cannot be recovered.
TEST(Win32WideText, BytesOfNoSequenceBecomeTheReplacementCharacter) {
  struct Row {
    const char* Name;
    std::string Bytes;
    std::wstring Wide;
  };
  const Row rows[] = {
      {"a stray continuation byte", "a\x80z", L"a\uFFFDz"},
      {"an overlong slash", "\xC0\xAF", L"\uFFFD\uFFFD"},
      {"a sequence cut off at the end", "ab\xE2\x82", L"ab\uFFFD\uFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(WideFromUtf8(row.Bytes), row.Wide);
  }
}

// The result is how many leading bytes can be sent now. For "ab" and D0 it is 2, and D0 waits for
// its second byte. Stray continuation bytes count as complete because no later byte could finish
// them.
TEST(Win32WideText, AConsoleWriteKeepsBackOnlyAnUnfinishedSequence) {
  struct Row {
    const char* Name;
    std::string Bytes;
    std::size_t Complete;
  };
  const Row rows[] = {
      {"nothing", "", 0},
      {"ASCII", "abc", 3},
      {"a whole two-byte letter", "\xD0\x98", 2},
      {"the first byte of a two-byte letter", "ab\xD0", 2},
      {"two of the three bytes of a box glyph", "a\xE2\x94", 1},
      {"three of the four bytes of an emoji", "\xF0\x9F\x8E", 0},
      {"a whole emoji", "\xF0\x9F\x8E\xB5", 4},
      {"stray continuation bytes are sent on", "a\x80\x80\x80\x80", 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(CompleteUtf8Length(row.Bytes), row.Complete);
  }
}

}  // namespace
}  // namespace zephran::testing
