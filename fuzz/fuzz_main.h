// The libFuzzer entry point around one harness: a broken invariant is reported and aborts, so
// that libFuzzer keeps the input as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "oracles.h"

namespace zephran::fuzzing {

inline void Require(const Verdict& verdict) {
  if (!verdict) return;
  std::fprintf(stderr, "invariant broken: %s\n", verdict->c_str());
  std::abort();
}

}  // namespace zephran::fuzzing

#define ZEPHRAN_FUZZ_TARGET(harness)                                                  \
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
    zephran::fuzzing::Require(harness(std::span<const std::uint8_t>(data, size)));    \
    return 0;                                                                         \
  }
