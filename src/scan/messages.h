// The scan's messages and the control bytes they are built from: every text the scan writes to
// the console, in one place.
#pragma once

#include <string_view>

namespace zephran {

inline constexpr std::string_view Bel = "\a";
inline constexpr std::string_view Backspace = "\b";
// Erases the spinner: the console cursor stays one column to its right.
inline constexpr std::string_view EraseSpinner = "\b ";

// After a Bel.
inline constexpr std::string_view ReadErrorMessage = "Ошибка чтения\n";
inline constexpr std::string_view WriteErrorMessage = "Ошибка записи\n";
inline constexpr std::string_view CriticalErrorMessage = "критическая ошибка\n";
inline constexpr std::string_view CannotOpenFileMessage = "Не могу открыть файл ";  // + the name

inline constexpr std::string_view OwnToolMessage =
    "Для выдирания музонов из этой программы используй утилиту 2ND_S3M.COM\n";

// The executable notice and the packer lines after it.
inline constexpr std::string_view ExecutableMessage = "ВНИМАНИЕ! Файл является EXEшником\n";
inline constexpr std::string_view PackedByPkliteMessage = "Упакован PKLITE'ом";
inline constexpr std::string_view PackedByDietMessage = "Упакован DIET'ом";
inline constexpr std::string_view PackedByLzexeMessage = "Упакован LZEXE";
inline constexpr std::string_view PackedByProPackMessage = "Упакован PRO-PACK'ом";
inline constexpr std::string_view PossiblyPackedMessage = "Файл возможно упакован\n";

}  // namespace zephran
