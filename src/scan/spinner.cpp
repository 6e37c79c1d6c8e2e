/*
 * Hands the output one of four strings per call, wrapping the scan's phase before indexing with
 * it.
 */
#include "scan/spinner.h"

#include <string_view>

namespace zephran {

void Spinner(RunState& run, FileScan& scan) {
  static constexpr std::string_view Steps[] = {"-", "\\", "|", "/"};
  scan.SpinnerPhase %= 4;
  run.Out->SpinnerStep(Steps[scan.SpinnerPhase]);
  ++scan.SpinnerPhase;
}

}  // namespace zephran
