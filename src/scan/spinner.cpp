#include "scan/spinner.h"

#include <string_view>

namespace zephran {

void Spinner(RunState& run) {
  static constexpr std::string_view Steps[] = {"-", "\\", "|", "/"};
  run.SpinnerPhase %= 4;
  run.Out->SpinnerStep(Steps[run.SpinnerPhase]);
  ++run.SpinnerPhase;
}

}  // namespace zephran
