/*
 * Builds the help as a fixed head, one line for each distinct kind switch, and a fixed tail. The
 * switch lines are made from the kind table at each call, so a row with a new switch appears
 * without an edit here, while the modifiers and exit codes are plain text to be kept in step by
 * hand. The tail opens with the meaning of the star, so it has to follow the switch lines.
 */
#include "run/help_text.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

#include "run/signature_table.h"

namespace zephran {

namespace {

constexpr std::string_view HelpStart =
    "Ищет музыкальные модули и звуковые файлы внутри других файлов и сохраняет их.\n"
    "\n"
    "Запуск: zephran '<маска>' [ключи]\n"
    "        zephran <файл> <файл> ... [ключи]\n"
    "        zephran --help | --version\n"
    "Маску берите в кавычки: zephran сам сравнивает её с именами, как DOS (* - любые\n"
    "символы, ? - один символ, буквы без учёта регистра), в каталоге перед ней\n"
    "('games/*.dat'). Без кавычек маску раскроет оболочка, по своим правилам и с\n"
    "учётом регистра. Каждый следующий аргумент, который называет существующий\n"
    "файл, тоже просматривается.\n"
    "\n"
    "Ключи видов (после маски, целиком заглавными или целиком строчными буквами):\n";

constexpr std::string_view HelpEnd =
    "  * - ищется, когда не указан ни один ключ вида.\n"
    "Модификаторы (видов не выбирают):\n"
    "  /STRICT  только находки с заголовком, какой бывает у настоящего файла\n"
    "  /JSON    отчёт для программ: по объекту JSON в строке\n"
    "  /DEEP    искать и внутри сжатых данных (zip, gzip, zlib)\n"
    "\n"
    "Ответы на вопрос \"Изволите записать (Y/N/A/S)?\":\n"
    "  Y - записать, N (и пустая строка, и всё прочее) - не записывать,\n"
    "  A - записать эту и все следующие находки без вопросов,\n"
    "  S - не записывать ни эту, ни следующие и больше не спрашивать.\n"
    "\n"
    "Коды завершения: 0 - работа завершена; 1 - по маске нет файлов или не создаётся\n"
    "выходной файл; 255 - прервано нажатием Ctrl-C.\n"
    "Руководство: man zephran (по-русски: man -L ru zephran).\n";

// Columns from a switch's slash to its description, matching the hand-spaced modifier lines in
// HelpEnd: "/STRICT" takes 7 and leaves 2 spaces.
constexpr std::size_t SwitchColumn = 9;

std::string SwitchLine(std::string_view text, std::string_view what) {
  std::string line = "  " + std::string(text);
  // The min keeps the unsigned subtraction from wrapping to a huge count: 4 characters get 5
  // spaces, 8 or more get one.
  line.append(SwitchColumn - std::min(SwitchColumn - 1, text.size()), ' ');
  return line + std::string(what) + "\n";
}

}  // namespace

std::string HelpText() {
  std::string text(HelpStart);
  std::vector<std::string_view> listed;
  for (std::size_t slot = 0; slot < KindTable.size(); ++slot) {
    const KindRow& row = KindTable[slot];
    const std::string_view upperCase = row.Switches[0];
    // Where rows share a switch, the first in slot order gives the line its name and star.
    if (std::ranges::find(listed, upperCase) != listed.end()) continue;
    listed.push_back(upperCase);
    const bool byDefault = slot < DefaultSlotCount;
    text += SwitchLine(upperCase, std::string(row.Name) + (byDefault ? " *" : ""));
  }
  text += SwitchLine(AllKindsSwitch[0], "все виды");
  return text + std::string(HelpEnd);
}

}  // namespace zephran
