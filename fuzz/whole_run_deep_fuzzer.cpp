// The whole run of one in-memory file with "/DEEP": its streams inflated and scanned as inner
// files.
#include "fuzz_main.h"
#include "harnesses.h"

ZEPHRAN_FUZZ_TARGET(zephran::fuzzing::FuzzWholeRunDeep)
