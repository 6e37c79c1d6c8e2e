// The file the terminal tests scan: a DOS program without relocations (so both executable
// lines appear in light magenta) that carries a small RIFF wave.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "support/byte_builder.h"

namespace zephran::testing {

inline constexpr std::size_t WaveOffset = 64;

inline std::vector<std::uint8_t> EmbeddedWave() {
  return ByteBuilder().Ascii("RIFF").Le32(8).Ascii("WAVEdata").Build();
}

inline std::vector<std::uint8_t> GameExecutable() {
  return ByteBuilder()
      .Ascii("MZ")
      .PadTo(WaveOffset)  // no relocation entries, entry point 0: "possibly packed"
      .Append(EmbeddedWave())
      .Build();
}

// SGR sequences the program writes on a terminal.
inline constexpr std::string_view Yellow = "\x1b[93m";
inline constexpr std::string_view LightMagenta = "\x1b[95m";
inline constexpr std::string_view LightCyan = "\x1b[96m";
inline constexpr std::string_view DefaultForeground = "\x1b[39m";

inline constexpr std::string_view ExecutableLines =
    "ВНИМАНИЕ! Файл является EXEшником\n"
    "Файл возможно упакован\n";

// From the line break that closes the spinner line to the save question.
inline constexpr std::string_view WaveReport =
    "\nНайден Windows waveform digitized sound\n"
    "Размер: 16 (00000010h)\n"
    "Смещение от начала файла: 64 (00000040h)\n"
    "Изволите записать (Y/N/A/S)? ";

}  // namespace zephran::testing
