// Every text the find report, the save question and the copy-out write to the console.
#pragma once

#include <string_view>

namespace zephran {

// The find report's labels, each followed by its value.
inline constexpr std::string_view ChannelsLabel = "Число каналов: ";
inline constexpr std::string_view TitleLabel = "Название: ";
inline constexpr std::string_view SizeLabel = "Размер: ";
inline constexpr std::string_view OffsetLabel = "Смещение от начала файла: ";

inline constexpr std::string_view SaveQuestion = "Изволите записать (Y/N/A/S)? ";
inline constexpr std::string_view WritingToMessage = "Пишем в файл: ";  // + the name
// After a Bel.
inline constexpr std::string_view OverwriteQuestion =
    "Файл с таким именем уже существует. Перезаписать? (Y/N)\n";
inline constexpr std::string_view CannotCreateMessage = "Не могу открыть файл на запись\n";

}  // namespace zephran
