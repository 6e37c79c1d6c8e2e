// Every text the run's entry writes to the console.
#pragma once

#include <string_view>

namespace zephran {

inline constexpr std::string_view UsageMessage =
    "Запускай: ZEPHRAN.EXE [путь]<маска файлов> [ключи]\n"
    "Ключи: /STM, /S3M, /MOD, /MTM, /VOC, /MID, /WAV, /XM - искать музоны только\n"
    "       такого типа. Если ключи не указаны, то искать музоны всех типов.\n"
    "Примеры: ZEPHRAN.EXE *.dat\n"
    "         ZEPHRAN c:\\demos\\*.* /stm /S3M /MOD /mtm\n";

// After a Bel.
inline constexpr std::string_view NoFilesMessage = "Не найдено файлов для обработки\n";

}  // namespace zephran
