/*
 * Lays out WavPack streams: the fixture's settings become a list of block fields, and each block
 * is then turned into a header and filler data, back to back. The list can be changed between the
 * two steps, as building reads nothing but the blocks.
 */
#include "support/wavpack_fixture.h"

#include "support/byte_builder.h"

namespace zephran::testing {

namespace {

constexpr std::uint32_t HeaderAfterSize = 24;  // the header's bytes after "wvpk" and the size

}  // namespace

std::vector<std::uint8_t> WavPackBlockFields::Build() const {
  // The size leaves out the first 8 bytes of the block: 64 data bytes give 88 in a block of 96.
  const auto size = static_cast<std::uint32_t>(HeaderAfterSize + DataBytes);
  // The 40-bit index is split: its top 8 bits go into the byte after the version, the lower 32
  // after the total.
  return ByteBuilder()
      .Ascii("wvpk")
      .Le32(StoredSize.value_or(size))
      .Le16(Version)
      .U8(static_cast<std::uint8_t>(Index >> 32))
      .U8(TotalSamplesUpper)
      .Le32(TotalSamples)
      .Le32(static_cast<std::uint32_t>(Index))
      .Le32(Samples)
      .Le32(Flags)
      .Le32(0x12345678)  // the CRC of the decoded samples, which the walk does not check
      .Fill(DataBytes, 0x5A)
      .Build();
}

std::vector<WavPackBlockFields> WavPackFixture::Blocks() const {
  using namespace wavpack_flags;
  const auto total = static_cast<std::uint32_t>(Groups * SamplesPerBlock);
  std::vector<WavPackBlockFields> blocks;
  for (std::size_t group = 0; group < Groups; ++group) {
    for (std::size_t k = 0; k < BlocksPerGroup; ++k) {
      // A lone block in its group is mono and gets both Initial and Final; with two, the first
      // gets Initial and the second Final.
      std::uint32_t flags = StreamFlags | (BlocksPerGroup == 1 ? Mono : 0);
      if (k == 0) flags |= Initial;
      if (k + 1 == BlocksPerGroup) flags |= Final;
      // Blocks of one group share an index, as they cover the same samples. The total stays at its
      // unknown default except in the stream's first block, and TotalUnknown wins over a given
      // TotalSamples.
      WavPackBlockFields block{.Version = Version,
                               .Index = group * SamplesPerBlock,
                               .Samples = SamplesPerBlock,
                               .Flags = flags,
                               .DataBytes = DataBytes};
      // Writers fill in the total in the first block once the stream is known.
      if (!TotalUnknown && blocks.empty()) block.TotalSamples = TotalSamples.value_or(total);
      blocks.push_back(block);
    }
  }
  return blocks;
}

std::vector<std::uint8_t> WavPackFixture::Build() const { return BuildWavPackBlocks(Blocks()); }

std::vector<std::uint8_t> BuildWavPackBlocks(const std::vector<WavPackBlockFields>& blocks) {
  ByteBuilder bytes;
  for (const WavPackBlockFields& block : blocks) bytes.Append(block.Build());
  return bytes.Build();
}

}  // namespace zephran::testing
