#pragma once

#include "scan/run_state.h"

namespace zephran {

// Draws the next step of the one-character progress spinner over the previous one.
void Spinner(RunState& run);

}  // namespace zephran
