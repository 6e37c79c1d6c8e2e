// Large scan inputs, generated block by block so that their size costs no memory.
#pragma once

#include <cstdint>
#include <string>

namespace zephran::bench {

enum class InputKind {
  NoFinds,     // random bytes
  Finds,       // random bytes with a real RIFF wave every 10 MiB
  NearMisses,  // the signatures' first bytes everywhere, and their first two or three bytes
  Dense,       // a false signature of some slot every 8 bytes
  Fragments,   // "MTM", "RIFF" and "MThd" fragments with bogus headers, 64 bytes apart
};

const char* InputName(InputKind kind);

// Writes `size` bytes of the kind to `path` (the same bytes every time).
void WriteInput(InputKind kind, std::uint64_t size, const std::string& path);

}  // namespace zephran::bench
