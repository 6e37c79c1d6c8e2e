// The whole run of one in-memory file through every recogniser, with scripted answers.
#include "fuzz_main.h"
#include "harnesses.h"

ZEPHRAN_FUZZ_TARGET(zephran::fuzzing::FuzzWholeRun)
