// The whole run of one in-memory file with the switches of the kinds beyond the eight.
#include "fuzz_main.h"
#include "harnesses.h"

ZEPHRAN_FUZZ_TARGET(zephran::fuzzing::FuzzWholeRunNewKinds)
