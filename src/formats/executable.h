// DOS executables: a file that begins with "MZ", and the packer its entry code names.
#pragma once

#include <cstdint>
#include <optional>

#include "formats/offset_reader.h"

namespace zephran {

enum class Packer { Pklite, Diet, Lzexe, ProPack };

// What the executable check makes of a file that begins with "MZ".
struct ExecutableNotice {
  std::optional<Packer> NamedPacker{};
  bool PossiblyPacked = false;  // no packer named and fewer than two relocation entries

  bool operator==(const ExecutableNotice&) const = default;
};

// The notice for a file of `size` bytes read through `readAt` (offsets from the file's first
// byte), when it is a DOS executable: at least 32 bytes that begin with "MZ"; nullopt for any
// other file.
std::optional<ExecutableNotice> ExamineExecutable(const OffsetReader& readAt, std::int64_t size);

}  // namespace zephran
