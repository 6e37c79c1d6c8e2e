// The executable and packer check against a reference built straight from the bytes.
#include "fuzz_main.h"
#include "harnesses.h"

ZEPHRAN_FUZZ_TARGET(zephran::fuzzing::FuzzExecutableCheck)
