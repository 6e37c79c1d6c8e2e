/*
 * Builds FLAC streams in memory from a fixture's description, including fields and checksums that
 * are wrong on purpose. Build makes the frames first, because the stream information written ahead
 * of them holds their sizes and sample total. Each frame starts as header bytes, takes one
 * subframe per channel through a BitWriter, and is padded and closed with its CRC. Sample and
 * residual values come from the frame's Pattern, not from encoded sound, so a frame is sound in
 * structure but its audio means nothing.
 */
#include "support/flac_fixture.h"

#include <array>
#include <stdexcept>

#include "support/byte_builder.h"
#include "support/comment_fixture.h"
#include "support/slow_crc.h"

namespace zephran::testing {

namespace {

constexpr std::uint8_t LastBlock = 0x80;
constexpr std::uint8_t StreamInfoType = 0;
constexpr std::uint8_t PaddingType = 1;
constexpr std::uint8_t VorbisCommentType = 4;

// Writes bits most significant first.
class BitWriter {
 public:
  // Just the low `count` bits go out, so callers may pass a wider value, as PutResidual does for
  // the Rice remainder.
  void Put(std::uint64_t value, unsigned count) {
    // Past the value's 64 bits (warm-up samples of several channels' width), zero bits.
    for (unsigned bit = count; bit-- > 0;) PutBit(bit < 64 && ((value >> bit) & 1) != 0);
  }
  void PutUnary(std::uint32_t zeros) {
    for (std::uint32_t i = 0; i < zeros; ++i) PutBit(0);
    PutBit(1);
  }
  void PadToByte() {
    while (Used_ != 0) PutBit(0);
  }
  std::vector<std::uint8_t> Bytes;

 private:
  void PutBit(unsigned bit) {
    // Used_ is the number of bits taken in the last byte, and 0 means the next bit opens a new
    // one. That is why Bytes may be assigned whole bytes from outside while Used_ is 0.
    if (Used_ == 0) Bytes.push_back(0);
    Bytes.back() |= static_cast<std::uint8_t>(bit << (7 - Used_));
    Used_ = (Used_ + 1) % 8;
  }
  unsigned Used_ = 0;
};

void AppendBlockHeader(ByteBuilder& bytes, std::uint8_t type, bool last, std::size_t length) {
  bytes.U8(static_cast<std::uint8_t>(type | (last ? LastBlock : 0)));
  // The length takes 24 bits, high byte first: 0x012345 becomes 01 23 45.
  bytes.U8(static_cast<std::uint8_t>(length >> 16)).Be16(static_cast<std::uint16_t>(length));
}

// The frame or sample number in its UTF-8-like coding.
void AppendCodedNumber(ByteBuilder& bytes, std::uint64_t number) {
  if (number < 0x80) {
    bytes.U8(static_cast<std::uint8_t>(number));
    return;
  }
  // `more` counts the bytes after the lead. Each carries 6 bits and the lead has 6 - more left, so
  // one extra byte holds 11 bits and six hold 36. The number 200 needs one: the lead is 0xC0 | 3 =
  // 0xC3, followed by 0x80 | 8 = 0x88.
  int more = 1;
  while (more < 6 && number >= (std::uint64_t{1} << (6 - more + 6 * more))) ++more;
  const auto lead = static_cast<std::uint8_t>(0xFF00 >> (more + 1));
  bytes.U8(static_cast<std::uint8_t>(lead | (number >> (6 * more))));
  for (int i = more - 1; i >= 0; --i) {
    bytes.U8(static_cast<std::uint8_t>(0x80 | ((number >> (6 * i)) & 0x3F)));
  }
}

struct BlockSizeCode {
  std::uint8_t Code;
  int FieldBytes;  // 0, 1 or 2 bytes after the coded number
};

// Prefers a code that implies the size, so 4096 = 256 << 4 gives code 12 with no field. Other
// sizes are stored less one after the coded number: 100 gives code 6 and the byte 99, 1000 gives
// code 7 and 999 in two bytes.
BlockSizeCode CodeForBlockSize(std::uint32_t size) {
  if (size == 192) return {1, 0};
  for (std::uint8_t code = 2; code <= 5; ++code) {
    if (size == 576u << (code - 2)) return {code, 0};
  }
  for (std::uint8_t code = 8; code <= 15; ++code) {
    if (size == 256u << (code - 8)) return {code, 0};
  }
  return size <= 256 ? BlockSizeCode{6, 1} : BlockSizeCode{7, 2};
}

std::uint8_t CodeForSampleRate(std::uint32_t rate) {
  constexpr std::array<std::uint32_t, 12> Rates{0,     88200, 176400, 192000, 8000,  16000,
                                                22050, 24000, 32000,  44100,  48000, 96000};
  // The index is the code. The search starts at 1 because code 0 refers the reader to STREAMINFO.
  for (std::uint8_t code = 1; code < Rates.size(); ++code) {
    if (Rates[code] == rate) return code;
  }
  // Fits rates up to 65535 Hz; a higher one missing from the table needs SampleRateCode, such as
  // 14, which stores the rate divided by 10.
  return 13;  // a 16-bit field in Hz
}

std::uint8_t CodeForBits(unsigned bits) {
  constexpr std::array<unsigned, 8> Bits{0, 8, 12, 0, 16, 20, 24, 32};
  for (std::uint8_t code = 1; code < Bits.size(); ++code) {
    if (Bits[code] == bits) return code;
  }
  return 0;  // as in STREAMINFO
}

std::vector<std::uint8_t> FrameHeader(const FlacFixture& stream, const FlacFrameFixture& frame,
                                      std::uint64_t number) {
  const BlockSizeCode block = CodeForBlockSize(frame.BlockSize);
  const std::uint8_t rate = stream.SampleRateCode.value_or(CodeForSampleRate(stream.SampleRate));
  // A ChannelCode of 0 stands for independent channels, coded as their count less one, so stereo
  // gives 1.
  const std::uint8_t channels =
      stream.ChannelCode != 0 ? stream.ChannelCode : static_cast<std::uint8_t>(stream.Channels - 1);
  ByteBuilder header;
  header.U8(0xFF).U8(stream.VariableBlocking ? 0xF9 : 0xF8);
  header.U8(static_cast<std::uint8_t>(block.Code << 4 | rate));
  header.U8(static_cast<std::uint8_t>(channels << 4 | CodeForBits(stream.BitsPerSample) << 1 |
                                      (frame.HeaderReservedBit ? 1 : 0)));
  // Raw bytes win over StoredNumber, which wins over the real number, so a test can plant a coding
  // that AppendCodedNumber would not produce.
  if (frame.StoredNumberBytes) {
    header.Append(*frame.StoredNumberBytes);
  } else {
    AppendCodedNumber(header, frame.StoredNumber.value_or(number));
  }
  // The block size field must come before the sample rate field, as a reader finds them by
  // position.
  if (block.FieldBytes == 1) header.U8(static_cast<std::uint8_t>(frame.BlockSize - 1));
  if (block.FieldBytes == 2) header.Be16(static_cast<std::uint16_t>(frame.BlockSize - 1));
  if (rate == 12) header.U8(static_cast<std::uint8_t>(stream.SampleRate / 1000));
  if (rate == 13) header.Be16(static_cast<std::uint16_t>(stream.SampleRate));
  if (rate == 14) header.Be16(static_cast<std::uint16_t>(stream.SampleRate / 10));
  const std::uint8_t crc = SlowFlacCrc8(header.Bytes());
  // The flipped bit guarantees a mismatch. The frame's CRC is computed later over this byte as
  // stored, so a bad header CRC does not spoil the frame CRC too.
  return header.U8(frame.BadHeaderCrc ? crc ^ 0x01 : crc).Build();
}

// A side channel holds the difference of two channels, which needs one bit more than a sample.
// BuildFlacFrame widens it by that bit.
bool IsSideChannel(std::uint8_t channelCode, unsigned channel) {
  return (channelCode == FlacLeftSide && channel == 1) ||
         (channelCode == FlacSideRight && channel == 0) ||
         (channelCode == FlacMidSide && channel == 1);
}

// The residual's partitions, values from the pattern: Rice-coded, or escaped to plain samples.
void PutResidual(BitWriter& bits, const FlacFrameFixture& frame, unsigned order) {
  const std::uint32_t partitionSize = frame.BlockSize >> frame.PartitionOrder;
  // Shifting back shows a remainder: 4095 samples at order 3 give 511 each, but 511 << 3 is 4088.
  // The first partition also gives up `order` places to the warm-up samples, so it must be at
  // least that long.
  if (partitionSize << frame.PartitionOrder != frame.BlockSize || partitionSize < order) {
    throw std::logic_error("the block does not fall into the partitions");
  }
  const unsigned parameterBits = frame.FiveBitParameters ? 5 : 4;
  bits.Put(frame.FiveBitParameters ? 1 : 0, 2);
  bits.Put(frame.PartitionOrder, 4);
  // Counts samples in the block, not in the partition, which makes the first partition shorter by
  // the warm-up samples.
  std::uint32_t s = order;
  for (std::uint32_t partition = 0; partition < (1u << frame.PartitionOrder); ++partition) {
    const std::uint32_t end = (partition + 1) * partitionSize;
    if (frame.EscapeBits) {
      // A parameter of all ones, 15 or 31, marks an escaped partition, so RiceParameter must stay
      // below that value. The width of the plain values follows in 5 bits.
      bits.Put((1u << parameterBits) - 1, parameterBits);
      bits.Put(*frame.EscapeBits, 5);
    } else {
      bits.Put(frame.RiceParameter, parameterBits);
    }
    for (; s < end; ++s) {
      const std::uint32_t value = frame.Pattern[s % frame.Pattern.size()];
      if (frame.EscapeBits) {
        bits.Put(value, *frame.EscapeBits);
      } else {
        // The quotient goes in unary and the low bits follow. With parameter 2, the value 13 gives
        // quotient 3 and remainder 1: 0001, then 01.
        bits.PutUnary(value >> frame.RiceParameter);
        bits.Put(value, frame.RiceParameter);
      }
    }
  }
}

void PutSubframe(BitWriter& bits, const FlacFrameFixture& frame, unsigned sampleBits) {
  // The subtraction below is unsigned and would wrap.
  if (frame.WastedBits > sampleBits) throw std::logic_error("more wasted bits than sample bits");
  // The zero bit, the type, the wasted-bits flag and, when set, their count in unary less one.
  const auto putHeader = [&](unsigned zeroTypeAndFlag) {
    // Callers pass the type already shifted left by one, leaving the lowest bit for the flag.
    bits.Put(zeroTypeAndFlag | (frame.WastedBits > 0 ? 1 : 0), 8);
    if (frame.WastedBits > 0) bits.PutUnary(frame.WastedBits - 1);
  };
  // Samples are stored without their wasted bits: 16 bits with 3 wasted write the count as 001 and
  // then 13-bit samples.
  sampleBits -= frame.WastedBits;
  constexpr unsigned FixedOrder = 2;
  constexpr unsigned LpcOrder = 3;
  std::size_t patternAt = 0;
  // Reads Pattern as one endless run of bits, highest first, wrapping at its end. The position
  // carries on from sample to sample, so samples need not start on a byte of the pattern.
  const auto nextPatternBits = [&](unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      const std::uint8_t byte = frame.Pattern[(patternAt / 8) % frame.Pattern.size()];
      bits.Put(byte >> (7 - patternAt % 8) & 1, 1);
      ++patternAt;
    }
  };
  switch (frame.Subframe) {
    case FlacSubframe::Constant:
      putHeader(0);  // type 000000
      nextPatternBits(sampleBits);
      break;
    case FlacSubframe::Verbatim:
      putHeader(0b00000010);
      for (std::uint32_t s = 0; s < frame.BlockSize; ++s) nextPatternBits(sampleBits);
      break;
    case FlacSubframe::Fixed:
      // Order 2 gives 00010100: the zero bit, type 001010 and a clear flag.
      putHeader(0b00010000 | FixedOrder << 1);
      bits.Put(0, FixedOrder * sampleBits);  // warm-up samples
      PutResidual(bits, frame, FixedOrder);
      break;
    case FlacSubframe::Lpc:
      // This type stores the order less one, so order 3 gives 01000100.
      putHeader(0b01000000 | (LpcOrder - 1) << 1);
      bits.Put(0, LpcOrder * sampleBits);  // warm-up samples
      bits.Put(frame.LpcPrecision - 1, 4);
      bits.Put(10, 5);                                 // shift
      // One Put covers all three coefficients, so the precision decides how the bits fall: at 4
      // bits they are 1, 2 and 3, at 12 bits 0, 0 and 0x123.
      bits.Put(0x123, LpcOrder * frame.LpcPrecision);  // coefficients
      PutResidual(bits, frame, LpcOrder);
      break;
  }
}

}  // namespace

std::vector<std::uint8_t> BuildFlacFrame(const FlacFixture& stream, const FlacFrameFixture& frame,
                                         std::uint64_t number) {
  BitWriter bits;
  // Seeding the writer with the header puts it under the frame CRC as well.
  bits.Bytes = FrameHeader(stream, frame, number);
  for (unsigned channel = 0; channel < stream.Channels; ++channel) {
    PutSubframe(bits, frame,
                stream.BitsPerSample + (IsSideChannel(stream.ChannelCode, channel) ? 1 : 0));
  }
  // The CRC works on whole bytes and must itself start on a byte, so padding comes first.
  bits.PadToByte();
  const std::uint16_t crc = SlowFlacCrc16(bits.Bytes);
  bits.Put(frame.BadFrameCrc ? crc ^ 0x0100 : crc, 16);
  return bits.Bytes;
}

FlacFixture::Built FlacFixture::Build() const {
  if (Channels == 0 || Channels > 8 || BitsPerSample < 4 || BitsPerSample > 32) {
    throw std::logic_error("sample format outside FLAC's");
  }
  Built built;
  std::vector<std::vector<std::uint8_t>> frames;
  std::uint64_t samples = 0;
  for (std::size_t i = 0; i < Frames.size(); ++i) {
    // Fixed blocking numbers frames, variable blocking numbers first samples: after blocks of 4096
    // and 1152, the third frame gets 2 or 5248.
    frames.push_back(BuildFlacFrame(*this, Frames[i], VariableBlocking ? samples : i));
    samples += Frames[i].BlockSize;
  }
  std::size_t smallest = 0, largest = 0;
  // Without frames these starting values are what gets stored: 0xFFFF and 0.
  std::uint32_t minBlock = 0xFFFF, maxBlock = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    smallest = i == 0 ? frames[i].size() : std::min(smallest, frames[i].size());
    largest = std::max(largest, frames[i].size());
    minBlock = std::min(minBlock, Frames[i].BlockSize);
    maxBlock = std::max(maxBlock, Frames[i].BlockSize);
  }
  const std::uint64_t total = StoredTotalSamples.value_or(samples);

  ByteBuilder bytes;
  bytes.Ascii("fLaC");
  const bool commentBlock = Title.has_value() || FillerCommentBytes > 0;
  // The last-block flag belongs on the final metadata block, so it is set here just when neither
  // comments nor padding follow. The 34 is the sum of the fields below, up to the 16 MD5 bytes.
  AppendBlockHeader(bytes, StreamInfoType, !commentBlock && PaddingBytes == 0, 34);
  bytes.Be16(static_cast<std::uint16_t>(minBlock)).Be16(static_cast<std::uint16_t>(maxBlock));
  // A stored size of 0 means unknown. StoredMaxFrameSize applies even when StoreFrameSizes is off.
  const std::size_t storedSmallest = StoreFrameSizes ? smallest : 0;
  const std::size_t storedLargest = StoredMaxFrameSize.value_or(StoreFrameSizes ? largest : 0);
  bytes.U8(static_cast<std::uint8_t>(storedSmallest >> 16))
      .Be16(static_cast<std::uint16_t>(storedSmallest));
  bytes.U8(static_cast<std::uint8_t>(storedLargest >> 16))
      .Be16(static_cast<std::uint16_t>(storedLargest));
  // Packs 20 bits of rate, 3 of channels less one, 5 of sample bits less one and the top 4 of the
  // 36-bit total. For 44100 Hz, stereo, 16 bits and a short stream this is 0x0AC442F0.
  bytes.Be32(SampleRate << 12 | (Channels - 1) << 9 | (BitsPerSample - 1) << 4 |
             static_cast<std::uint32_t>(total >> 32));
  bytes.Be32(static_cast<std::uint32_t>(total)).Fill(16);  // MD5 of 0: not computed
  if (commentBlock) {
    const std::vector<std::uint8_t> comments =
        CommentFixture{.Entries = TagEntries(Title, "TITLE", FillerCommentBytes)}.Build();
    AppendBlockHeader(bytes, VorbisCommentType, PaddingBytes == 0, comments.size());
    bytes.Append(comments);
  }
  if (PaddingBytes > 0) {
    AppendBlockHeader(bytes, PaddingType, true, PaddingBytes);
    bytes.Fill(PaddingBytes);
  }
  // Taken after the last metadata block, so it equals the first entry of FrameStarts when there
  // are frames. Both count from the start of the stream.
  built.AudioStart = bytes.Size();
  for (const auto& frame : frames) {
    built.FrameStarts.push_back(bytes.Size());
    bytes.Append(frame);
  }
  built.Bytes = bytes.Build();
  return built;
}

}  // namespace zephran::testing
