// One recogniser alone, called at a hit of its signature. The build names the recogniser's kind
// in ZEPHRAN_FUZZ_KIND (one target per recogniser, see targets.h).
#include "fuzz_main.h"
#include "targets.h"

namespace {

zephran::fuzzing::Verdict FuzzThisRecogniser(std::span<const std::uint8_t> input) {
  static const std::vector<int> Slots = *zephran::fuzzing::SlotsOfKind(ZEPHRAN_FUZZ_KIND);
  return zephran::fuzzing::FuzzRecogniser(Slots, input);
}

}  // namespace

ZEPHRAN_FUZZ_TARGET(FuzzThisRecogniser)
