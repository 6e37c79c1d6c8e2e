// A file of zero bytes with some stretches of other bytes planted in it, served from memory, so
// that a test can scan or copy from offsets beyond 4 GiB without the disk.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "console/files.h"

namespace zephran::testing {

class SparseFile final : public File {
 public:
  using Stretch = std::pair<std::int64_t, std::vector<std::uint8_t>>;  // offset and bytes

  SparseFile(std::int64_t size, std::vector<Stretch> planted)
      : Size_(size), Planted_(std::move(planted)) {}

  std::int64_t Size() override { return Size_; }
  std::size_t ReadAt(std::int64_t position, std::span<std::uint8_t> into) override;
  std::size_t WriteAt(std::int64_t, std::span<const std::uint8_t>) override { return 0; }

 private:
  std::int64_t Size_;
  std::vector<Stretch> Planted_;
};

}  // namespace zephran::testing
