/*
 * Checks three text functions against tables: one turns code page 866 bytes into UTF-8 glyphs, one
 * makes a path fit to print, and one judges whether bytes are well-formed UTF-8. The tests share
 * no state. A row pairs an input with its expected result, and a trace names the row or byte in a
 * failure. One test goes beyond a table and runs through all 256 byte values.
 */
#include "console/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zephran::testing {
namespace {

std::string Shown(std::uint8_t byte) {
  const std::uint8_t bytes[] = {byte};
  return Cp866ToUtf8(bytes);
}

// Bytes 0x07, 0x08, 0x0A and 0x0D keep their control effect, while 0x09 is a glyph and not a tab.
// 0x00 becomes a plain space, but 0xFF becomes the no-break space U+00A0.
TEST(Cp866ToUtf8, ShowsEachByteAsTheDosConsoleDoes) {
  struct Row {
    std::uint8_t Byte;
    const char* Glyph;
  };
  const Row rows[] = {
      {0x00, " "},  {0x01, "☺"},  {0x02, "☻"},  {0x03, "♥"}, {0x06, "♠"}, {0x07, "\a"},
      {0x08, "\b"}, {0x09, "○"},  {0x0A, "\n"}, {0x0B, "♂"}, {0x0C, "♀"}, {0x0D, "\r"},
      {0x0E, "♫"},  {0x0F, "☼"},  {0x10, "►"},  {0x11, "◄"}, {0x13, "‼"}, {0x14, "¶"},
      {0x15, "§"},  {0x1A, "→"},  {0x1B, "←"},  {0x1C, "∟"}, {0x1F, "▼"}, {0x20, " "},
      {0x41, "A"},  {0x5C, "\\"}, {0x7E, "~"},  {0x7F, "⌂"}, {0x80, "А"}, {0x8F, "П"},
      {0x9F, "Я"},  {0xA0, "а"},  {0xAF, "п"},  {0xB0, "░"}, {0xB3, "│"}, {0xC4, "─"},
      {0xC5, "┼"},  {0xCD, "═"},  {0xDB, "█"},  {0xDF, "▀"}, {0xE0, "р"}, {0xEF, "я"},
      {0xF0, "Ё"},  {0xF1, "ё"},  {0xF2, "Є"},  {0xF7, "ў"}, {0xF8, "°"}, {0xF9, "∙"},
      {0xFA, "·"},  {0xFB, "√"},  {0xFC, "№"},  {0xFD, "¤"}, {0xFE, "■"}, {0xFF, "\u00A0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.Byte));
    EXPECT_EQ(Shown(row.Byte), row.Glyph);
  }
}

TEST(Cp866ToUtf8, NoByteButBelBsLfAndCrReachesTheTerminalAsAControlCharacter) {
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
  // end.
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const std::string glyph = Shown(static_cast<std::uint8_t>(byte));
    // An empty glyph would pass the loop below without a single check.
    ASSERT_FALSE(glyph.empty());
    if (byte == 7 || byte == 8 || byte == 10 || byte == 13) {
      EXPECT_EQ(glyph, std::string(1, static_cast<char>(byte)));
      continue;
    }
    for (char c : glyph) {
      // Where char is signed, a lead byte such as 0xE2 is negative and would count as below 0x20
      // without this cast.
      const auto unit = static_cast<unsigned char>(c);
      EXPECT_FALSE(unit < 0x20 || unit == 0x7F) << "a control character";
    }
    // C1 controls (U+0080..U+009F) would be control characters too.
    EXPECT_FALSE(glyph.size() == 2 && static_cast<unsigned char>(glyph[0]) == 0xC2 &&
                 static_cast<unsigned char>(glyph[1]) < 0xA0);
  }
}

TEST(Cp866ToUtf8, ConvertsEveryByteOfAFieldInOrder) {
  // The zero byte in the middle must come out as a space and not end the text.
  const std::vector<std::uint8_t> field = {0x8C, 0xE3, 0xA7, 0xAE, 0xAD, 0x00, 0x1B, 0x21};
  EXPECT_EQ(Cp866ToUtf8(field), "Музон ←!");
  EXPECT_EQ(Cp866ToUtf8({}), "");
}

TEST(PrintablePath, ShowsControlCharactersAsQuestionMarks) {
  struct Row {
    const char* Name;
    std::string Path;
    std::string Shown;
  };
  // Each offending byte gives one mark: the last two of the five bad bytes, C2 9B, encode the
  // single control U+009B and still give two. The zero-byte row passes its length, since a bare
  // literal would end at the zero.
  const Row rows[] = {
      {"plain", "games/GAME.DAT", "games/GAME.DAT"},
      {"escape sequence", "a\x1b[2Jb", "a?[2Jb"},
      {"line end and carriage return", "a\nb\rc", "a?b?c"},
      {"tab, bell and delete", "\t\a\x7f", "???"},
      {"a zero byte", std::string("a\0b", 3), "a?b"},
      {"UTF-8 names stay as they are", "Музоны/ёж.dat", "Музоны/ёж.dat"},
      {"bytes that are no UTF-8 and C1 controls", "\x80\x9b\xff\xc2\x9b", "?????"},
      {"empty", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(PrintablePath(row.Path), row.Shown);
  }
}

TEST(IsWellFormedUtf8, AcceptsEveryCharacterAndRejectsWhatNoEncoderWrites) {
  struct Row {
    const char* Name;
    std::string Bytes;
    bool WellFormed;
  };
  // Unlike the path test, controls count as well-formed here. The upper bound is exact: F4 8F BF
  // BF is U+10FFFF, and F4 90 80 80 would be U+110000. Literals are split after \xff and \x82
  // because a hex escape would swallow the letter that follows.
  const Row rows[] = {
      {"empty", "", true},
      {"ASCII with controls and a zero byte", std::string("a\0\x1b\x7f", 4), true},
      {"Cyrillic", "Музон", true},
      {"C1 control U+0085", "\xc2\x85", true},
      {"last of three bytes U+FFFF", "\xef\xbf\xbf", true},
      {"four bytes up to U+10FFFF", "\xf0\x9f\x8e\xb5\xf4\x8f\xbf\xbf", true},
      {"lone continuation byte", "\x80", false},
      {"byte that never occurs",
       "a\xff"
       "b",
       false},
      {"overlong slash", "\xc0\xaf", false},
      {"overlong of three bytes", "\xe0\x80\xaf", false},
      {"surrogate U+D800", "\xed\xa0\x80", false},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", false},
      {"cut off at the end", "ok\xe2\x82", false},
      {"cut off by ASCII",
       "\xe2\x82"
       "a",
       false},
      {"code page 866 title", "\x8c\xe3\xa7\xae\xad", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(IsWellFormedUtf8(row.Bytes), row.WellFormed);
  }
}

}  // namespace
}  // namespace zephran::testing
