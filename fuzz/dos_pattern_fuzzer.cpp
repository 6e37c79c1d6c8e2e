// The mask matcher against a reference matcher.
#include "fuzz_main.h"
#include "harnesses.h"

ZEPHRAN_FUZZ_TARGET(zephran::fuzzing::FuzzDosPattern)
