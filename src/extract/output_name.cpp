/*
 * Builds the unpadded stem of an output name: 7 gives "mus_7".
 */
#include "extract/output_name.h"

namespace zephran {

std::string MakeOutputName(std::uint16_t number) { return "mus_" + std::to_string(number); }

}  // namespace zephran
