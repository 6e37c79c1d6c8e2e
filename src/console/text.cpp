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

}  // namespace

std::string_view Cp866Glyph(std::uint8_t byte) { return Cp866Glyphs[byte]; }

std::string Cp866ToUtf8(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size() * 3);
  for (std::uint8_t byte : bytes) text += Cp866Glyphs[byte];
  return text;
}

std::string PrintablePath(std::string_view path) {
  std::string text(path);
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return text;
}

}  // namespace zephran
