// Builds FLAC streams without an encoder: STREAMINFO and the other metadata blocks, then frames
// whose subframes are CONSTANT, VERBATIM, or FIXED and LPC predictions with Rice-coded
// residuals, each frame with its CRC-8 and CRC-16. Needs only the standard library and the byte
// builder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zephran::testing {

enum class FlacSubframe { Constant, Verbatim, Fixed, Lpc };

// The channel codes of the frame header: 0-7 independent channels, then the stereo pairs.
inline constexpr std::uint8_t FlacLeftSide = 8;
inline constexpr std::uint8_t FlacSideRight = 9;
inline constexpr std::uint8_t FlacMidSide = 10;

struct FlacFrameFixture {
  std::uint32_t BlockSize = 1024;  // written with its own code, or in an 8- or 16-bit field
  FlacSubframe Subframe = FlacSubframe::Verbatim;
  // Verbatim: the samples' bits are these bytes over and over (byte by byte when the samples
  // are 8 or 16 bits wide). Fixed and LPC: the residuals' Rice codes take these bytes' values.
  // The frames hold up bit for bit, but the samples they decode to are not checked: with the
  // stereo pairs, a decoder may find them outside the sample range (all-zero bytes are not).
  std::vector<std::uint8_t> Pattern = {0x12, 0x34, 0x56};
  unsigned RiceParameter = 4;
  // How the residual is coded: 2^PartitionOrder partitions (the block size must divide), each
  // with its Rice parameter in 4 bits or in 5; or each escaped to samples stored in EscapeBits
  // bits apiece.
  unsigned PartitionOrder = 0;
  bool FiveBitParameters = false;
  std::optional<unsigned> EscapeBits;
  // The LPC coefficients' precision; 16 writes the code no precision has (1111b).
  unsigned LpcPrecision = 12;
  bool HeaderReservedBit = false;  // the last bit of the header's fourth byte, always 0
  // The coded frame or sample number, when it is not the right one.
  std::optional<std::uint64_t> StoredNumber;
  // The bytes stored for the number instead of its coding, for codings that are no valid one.
  std::optional<std::vector<std::uint8_t>> StoredNumberBytes;
  // Low bits every sample of each subframe leaves out (its header's wasted-bits field); the
  // subframe's samples are stored this many bits narrower.
  unsigned WastedBits = 0;
  bool BadHeaderCrc = false;
  bool BadFrameCrc = false;
};

struct FlacFixture {
  // Every field has a valid default: 8-bit mono at 44.1 kHz, a title, three verbatim frames.
  std::uint32_t SampleRate = 44100;
  // The frame headers' sample-rate code, when not the one picked for the rate (its own code, or
  // else 13, the rate in Hz in 16 bits): 0, the rate of STREAMINFO; 12, kHz in 8 bits; 14, tens
  // of Hz in 16 bits.
  std::optional<std::uint8_t> SampleRateCode;
  unsigned Channels = 1;
  unsigned BitsPerSample = 8;
  std::uint8_t ChannelCode = 0;  // for two channels: 1, FlacLeftSide, FlacSideRight, FlacMidSide
  bool VariableBlocking = false;
  // STREAMINFO's total sample count, when it is not the sum of the block sizes (0: unknown).
  std::optional<std::uint64_t> StoredTotalSamples;
  bool StoreFrameSizes = true;  // the smallest and largest frame sizes, else 0 (unknown)
  std::optional<std::uint32_t> StoredMaxFrameSize;  // the largest frame size, when not the true one
  std::optional<std::string> Title = "demo";        // a VORBIS_COMMENT block when present
  std::size_t FillerCommentBytes = 0;  // an entry of this many bytes ahead of the title
  std::uint32_t PaddingBytes = 16;     // a PADDING block when not 0, written last
  std::vector<FlacFrameFixture> Frames = {{}, {}, {.BlockSize = 300}};

  struct Built {
    std::vector<std::uint8_t> Bytes;
    std::size_t AudioStart = 0;
    std::vector<std::size_t> FrameStarts;
  };
  Built Build() const;
  std::vector<std::uint8_t> Bytes() const { return Build().Bytes; }
};

// One frame alone, as the stream would hold it at `number` (frame or sample number).
std::vector<std::uint8_t> BuildFlacFrame(const FlacFixture& stream, const FlacFrameFixture& frame,
                                         std::uint64_t number);

}  // namespace zephran::testing
