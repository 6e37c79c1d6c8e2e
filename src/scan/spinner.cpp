#include "scan/spinner.h"

#include <string_view>

#include "scan/messages.h"

namespace zephran {

void Spinner(RunState& run) {
  static constexpr std::string_view Steps[] = {"-", "\\", "|", "/"};
  run.Con.Write(Backspace);
  run.SpinnerPhase %= 4;
  run.Con.Write(Steps[run.SpinnerPhase]);
  ++run.SpinnerPhase;
  run.Con.FlushProgress();
}

}  // namespace zephran
