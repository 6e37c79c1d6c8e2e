// Scan inputs made of zero bytes (no signature begins with one) with texts planted at offsets.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/byte_builder.h"

namespace zephran::testing {

inline std::vector<std::uint8_t> Planted(std::size_t size,
                                         std::vector<std::pair<std::size_t, std::string>> texts) {
  ByteBuilder bytes;
  bytes.Fill(size);
  for (const auto& [offset, text] : texts) {
    if (offset + text.size() > size) ADD_FAILURE() << "text planted beyond the end";
    bytes.PutAsciiAt(offset, text);
  }
  return bytes.Build();
}

}  // namespace zephran::testing
