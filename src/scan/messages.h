// The texts of the program's messages, and the control bytes they are built from. The console
// report writes them, the report for scripts quotes the failures' texts.
#pragma once

#include <string_view>

namespace zephran {

inline constexpr std::string_view Bel = "\a";
inline constexpr std::string_view Backspace = "\b";
// Erases the spinner: the console cursor stays one column to its right.
inline constexpr std::string_view EraseSpinner = "\b ";

inline constexpr std::string_view NoFileFoundText = "Не найдено файлов для обработки";
inline constexpr std::string_view RefusedFileText =
    "Для выдирания музонов из этой программы используй утилиту 2ND_S3M.COM";
inline constexpr std::string_view CannotOpenText = "Не могу открыть файл";  // and the path
inline constexpr std::string_view ExecutableText = "ВНИМАНИЕ! Файл является EXEшником";
inline constexpr std::string_view PossiblyPackedText = "Файл возможно упакован";
inline constexpr std::string_view ReadErrorText = "Ошибка чтения";
inline constexpr std::string_view WriteErrorText = "Ошибка записи";
inline constexpr std::string_view CriticalErrorText = "критическая ошибка";
inline constexpr std::string_view SaveQuestionText = "Изволите записать (Y/N/A/S)? ";
inline constexpr std::string_view WritingToText = "Пишем в файл: ";  // and the name
inline constexpr std::string_view OverwriteQuestionText =
    "Файл с таким именем уже существует. Перезаписать? (Y/N)";
inline constexpr std::string_view CannotCreateText = "Не могу открыть файл на запись";

}  // namespace zephran
