#include "console/text.h"

#include <array>
#include <string_view>

namespace zephran {

namespace {

// What the DOS console shows for each byte: code page 866 with the glyphs of the control range.
// BEL, BS, LF and CR stay control bytes, and the zero byte shows as a space.
constexpr std::array<std::string_view, 256> Cp866Glyphs = {
    " ",    "☺", "☻",    "♥", "♦",  "♣",    "♠", "\x07",
    "\x08", "○", "\x0a", "♂", "♀",  "\x0d", "♫", "☼",  // 00
    "►",    "◄", "↕",    "‼", "¶",  "§",    "▬", "↨",
    "↑",    "↓", "→",    "←", "∟",  "↔",    "▲", "▼",  // 10
    " ",    "!", "\"",   "#", "$",  "%",    "&", "'",
    "(",    ")", "*",    "+", ",",  "-",    ".", "/",  // 20
    "0",    "1", "2",    "3", "4",  "5",    "6", "7",
    "8",    "9", ":",    ";", "<",  "=",    ">", "?",  // 30
    "@",    "A", "B",    "C", "D",  "E",    "F", "G",
    "H",    "I", "J",    "K", "L",  "M",    "N", "O",  // 40
    "P",    "Q", "R",    "S", "T",  "U",    "V", "W",
    "X",    "Y", "Z",    "[", "\\", "]",    "^", "_",  // 50
    "`",    "a", "b",    "c", "d",  "e",    "f", "g",
    "h",    "i", "j",    "k", "l",  "m",    "n", "o",  // 60
    "p",    "q", "r",    "s", "t",  "u",    "v", "w",
    "x",    "y", "z",    "{", "|",  "}",    "~", "⌂",  // 70
    "А",    "Б", "В",    "Г", "Д",  "Е",    "Ж", "З",
    "И",    "Й", "К",    "Л", "М",  "Н",    "О", "П",  // 80
    "Р",    "С", "Т",    "У", "Ф",  "Х",    "Ц", "Ч",
    "Ш",    "Щ", "Ъ",    "Ы", "Ь",  "Э",    "Ю", "Я",  // 90
    "а",    "б", "в",    "г", "д",  "е",    "ж", "з",
    "и",    "й", "к",    "л", "м",  "н",    "о", "п",  // A0
    "░",    "▒", "▓",    "│", "┤",  "╡",    "╢", "╖",
    "╕",    "╣", "║",    "╗", "╝",  "╜",    "╛", "┐",  // B0
    "└",    "┴", "┬",    "├", "─",  "┼",    "╞", "╟",
    "╚",    "╔", "╩",    "╦", "╠",  "═",    "╬", "╧",  // C0
    "╨",    "╤", "╥",    "╙", "╘",  "╒",    "╓", "╫",
    "╪",    "┘", "┌",    "█", "▄",  "▌",    "▐", "▀",  // D0
    "р",    "с", "т",    "у", "ф",  "х",    "ц", "ч",
    "ш",    "щ", "ъ",    "ы", "ь",  "э",    "ю", "я",  // E0
    "Ё",    "ё", "Є",    "є", "Ї",  "ї",    "Ў", "ў",
    "°",    "∙", "·",    "√", "№",  "¤",    "■", " ",  // F0
};

// The length of the well-formed UTF-8 sequence that `text` begins with, when it encodes a
// character from U+00A0 on; 0 for anything else: a C1 control (U+0080 .. U+009F, which some
// terminals obey as ESC and a letter) or bytes that are no UTF-8 (a lone 0x9B is the CSI of an
// 8-bit terminal).
std::size_t PrintableSequenceLength(std::string_view text) {
  const std::size_t length = Utf8SequenceLength(text);
  const bool c1Control = length == 2 && static_cast<unsigned char>(text[0]) == 0xC2 &&
                         static_cast<unsigned char>(text[1]) < 0xA0;
  return length < 2 || c1Control ? 0 : length;
}

}  // namespace

std::size_t Utf8SequenceLength(std::string_view text) {
  const auto byteAt = [&](std::size_t i) {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
  };
  const unsigned char lead = byteAt(0);
  if (text.empty()) return 0;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char secondLow = 0x80;
  unsigned char secondHigh = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) secondLow = 0xA0;   // no overlong forms
    if (lead == 0xED) secondHigh = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) secondLow = 0x90;
    if (lead == 0xF4) secondHigh = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return 0;
  }
  if (byteAt(1) < secondLow || byteAt(1) > secondHigh) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byteAt(i) < 0x80 || byteAt(i) > 0xBF) return 0;
  }
  return length;
}

bool IsWellFormedUtf8(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = Utf8SequenceLength(text);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

std::string_view Cp866Glyph(std::uint8_t byte) { return Cp866Glyphs[byte]; }

std::string Cp866ToUtf8(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size() * 3);
  for (std::uint8_t byte : bytes) text += Cp866Glyphs[byte];
  return text;
}

std::string PrintablePath(std::string_view path) {
  std::string text;
  text.reserve(path.size());
  std::size_t i = 0;
  while (i < path.size()) {
    const auto byte = static_cast<unsigned char>(path[i]);
    if (byte < 0x80) {
      text += (byte < 0x20 || byte == 0x7F) ? '?' : path[i];
      ++i;
    } else if (const std::size_t length = PrintableSequenceLength(path.substr(i))) {
      text += path.substr(i, length);
      i += length;
    } else {
      text += '?';  // one for each byte that cannot be shown as it is
      ++i;
    }
  }
  return text;
}

}  // namespace zephran
