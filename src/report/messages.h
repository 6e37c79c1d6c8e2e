// Every text the program writes to the console, in one place: the console report writes them,
// the report for scripts quotes the failures'. The texts are without their line ends, except
// the usage text, which is several lines.
#pragma once

#include <string_view>

namespace zephran {

inline constexpr std::string_view Bel = "\a";
inline constexpr std::string_view Backspace = "\b";
// Erases the spinner: the console cursor stays one column to its right.
inline constexpr std::string_view EraseSpinner = "\b ";

inline constexpr std::string_view UsageMessage =
    "Запускай: ZEPHRAN.EXE [путь]<маска файлов> [ключи]\n"
    "Ключи: /STM, /S3M, /MOD, /MTM, /VOC, /MID, /WAV, /XM - искать музоны только\n"
    "       такого типа. Если ключи не указаны, то искать музоны всех типов.\n"
    "Примеры: ZEPHRAN.EXE *.dat\n"
    "         ZEPHRAN c:\\demos\\*.* /stm /S3M /MOD /mtm\n";

// On standard error, before the argument: one that is neither a switch nor a file.
inline constexpr std::string_view UnknownArgumentMessage = "Неизвестный ключ или файл: ";

// Failures, each after a Bel.
inline constexpr std::string_view NoFilesMessage = "Не найдено файлов для обработки";
inline constexpr std::string_view CannotOpenFileMessage = "Не могу открыть файл";  // + " " + name
inline constexpr std::string_view ReadErrorMessage = "Ошибка чтения";
inline constexpr std::string_view WriteErrorMessage = "Ошибка записи";
inline constexpr std::string_view CriticalErrorMessage = "критическая ошибка";
// "/DEEP": a stream whose inflated bytes pass the limits on inner files; + its inner file's name.
inline constexpr std::string_view InnerFileTooLargeMessage =
    "Сжатые данные слишком велики, не просматриваю: ";
inline constexpr std::string_view CannotCreateMessage = "Не могу открыть файл на запись";

inline constexpr std::string_view OwnToolMessage =
    "Для выдирания музонов из этой программы используй утилиту 2ND_S3M.COM";

// The executable notice and the packer lines after it.
inline constexpr std::string_view ExecutableMessage = "ВНИМАНИЕ! Файл является EXEшником";
inline constexpr std::string_view PackedByPkliteMessage = "Упакован PKLITE'ом";
inline constexpr std::string_view PackedByDietMessage = "Упакован DIET'ом";
inline constexpr std::string_view PackedByLzexeMessage = "Упакован LZEXE";
inline constexpr std::string_view PackedByProPackMessage = "Упакован PRO-PACK'ом";
inline constexpr std::string_view PossiblyPackedMessage = "Файл возможно упакован";

// The find report's labels, each followed by its value.
inline constexpr std::string_view ChannelsLabel = "Число каналов: ";
inline constexpr std::string_view TitleLabel = "Название: ";
inline constexpr std::string_view SizeLabel = "Размер: ";
inline constexpr std::string_view OffsetLabel = "Смещение от начала файла: ";

inline constexpr std::string_view SaveQuestion = "Изволите записать (Y/N/A/S)? ";  // no line end
inline constexpr std::string_view WritingToMessage = "Пишем в файл: ";             // + the name
// After a Bel.
inline constexpr std::string_view OverwriteQuestion =
    "Файл с таким именем уже существует. Перезаписать? (Y/N)";

}  // namespace zephran
