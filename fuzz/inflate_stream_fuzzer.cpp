// One compressed stream at the start of fuzzed bytes, inflated within a fuzzed budget.
#include "fuzz_main.h"
#include "harnesses.h"

ZEPHRAN_FUZZ_TARGET(zephran::fuzzing::FuzzInflateStream)
