#include "formats/flac.h"

#include <algorithm>
#include <array>
#include <bit>
#include <span>
#include <vector>

#include "formats/byte_fields.h"
#include "formats/crc.h"
#include "formats/vorbis_comment.h"

namespace zephran {

namespace {

// ---- Metadata ----

constexpr std::size_t MarkerSize = 4;  // "fLaC"
constexpr std::size_t BlockHeaderSize = 4;
constexpr std::uint8_t LastBlockBit = 0x80;
constexpr std::uint8_t BlockTypeMask = 0x7F;
constexpr std::uint8_t StreamInfoType = 0;
constexpr std::uint8_t VorbisCommentType = 4;
constexpr std::uint8_t InvalidBlockType = 127;
constexpr std::uint32_t StreamInfoSize = 34;
constexpr std::size_t MaxFrameSizeAt = 7;   // 24 bits; 0 when unknown
constexpr std::size_t SampleFormatAt = 10;  // rate 20 bits, channels 3, bits 5, total 36

struct StreamInfo {
  std::uint32_t MaxFrameSize = 0;
  std::uint32_t SampleRate = 0;
  unsigned Channels = 0;
  unsigned BitsPerSample = 0;
  std::uint64_t TotalSamples = 0;  // 0 when unknown
};

// "fLaC", the first block's header and STREAMINFO, read in one piece.
using StreamStart = HeaderBytes<MarkerSize + BlockHeaderSize + StreamInfoSize>;
constexpr std::size_t StreamInfoAt = MarkerSize + BlockHeaderSize;

StreamInfo ParseStreamInfo(const StreamStart& start) {
  const std::uint32_t high = start.Be32<StreamInfoAt + SampleFormatAt>();
  const std::uint32_t low = start.Be32<StreamInfoAt + SampleFormatAt + 4>();
  return {.MaxFrameSize = start.Be24<StreamInfoAt + MaxFrameSizeAt>(),
          .SampleRate = high >> 12,
          .Channels = ((high >> 9) & 0x7) + 1,
          .BitsPerSample = ((high >> 4) & 0x1F) + 1,
          .TotalSamples = std::uint64_t{high & 0xF} << 32 | low};
}

struct Metadata {
  StreamInfo Info;
  std::int64_t AudioStart = 0;
  std::optional<std::string> Title;
};

// The metadata block at `offset` as a link of the chain of blocks: the next block, or the
// audio after the last block; a short read for a block that lies beyond the file or may not
// follow STREAMINFO. The same block gives the same link from every hit, as room counts from the
// hit like the offset.
ChainMemo::Link NextBlock(const OffsetReader& readAt, std::int64_t room, std::int64_t offset) {
  using Link = ChainMemo::Link;
  HeaderBytes<BlockHeaderSize> header;
  if (offset + std::int64_t{BlockHeaderSize} > room || readAt(offset, header.Span())) {
    return Link::ShortRead();
  }
  const std::uint8_t type = header.U8<0>() & BlockTypeMask;
  const std::int64_t next = offset + std::int64_t{BlockHeaderSize} + header.Be24<1>();
  if (next > room || type == StreamInfoType || type == InvalidBlockType) return Link::ShortRead();
  return header.U8<0>() & LastBlockBit ? Link::EndsAt(next) : Link::To(next);
}

// The TITLE of the VORBIS_COMMENT block at `offset`, read up to FlacMaxCommentBytes.
std::optional<std::string> CommentTitle(const OffsetReader& readAt, std::int64_t offset,
                                        std::uint32_t length) {
  std::vector<std::uint8_t> comments(std::min<std::size_t>(length, FlacMaxCommentBytes));
  if (readAt(offset + std::int64_t{BlockHeaderSize}, comments)) return std::nullopt;
  return FindTitleComment(comments);
}

// The first VORBIS_COMMENT block with a title from the block at `offset` on, along a chain that
// holds up, as a walk that ends there; a chain without one ends in a short read.
ChainMemo::Link ToTitledComment(const OffsetReader& readAt, std::int64_t room,
                                std::int64_t offset) {
  HeaderBytes<BlockHeaderSize> header;
  if (readAt(offset, header.Span())) return ChainMemo::Link::ShortRead();
  if ((header.U8<0>() & BlockTypeMask) == VorbisCommentType &&
      CommentTitle(readAt, offset, header.Be24<1>())) {
    return ChainMemo::Link::EndsAt(offset);
  }
  return NextBlock(readAt, room, offset);
}

// The blocks after STREAMINFO: where the audio starts, then the title of the first comment
// block. Both walks go through `chains`, so that hits on a chain of blocks walked before (block
// data holding further stream starts) join it instead of walking it to its end.
std::optional<Metadata> ReadMetadata(const OffsetReader& readAt, std::int64_t room,
                                     ChainMemo::View chains) {
  StreamStart start;
  if (room < std::int64_t{start.Bytes.size()} || readAt(0, start.Span())) return std::nullopt;
  constexpr std::array<std::uint8_t, MarkerSize> Marker{'f', 'L', 'a', 'C'};
  if (!std::equal(Marker.begin(), Marker.end(), start.Bytes.begin())) return std::nullopt;
  const std::uint8_t firstType = start.U8<MarkerSize>();
  if ((firstType & BlockTypeMask) != StreamInfoType ||
      start.Be24<MarkerSize + 1>() != StreamInfoSize) {
    return std::nullopt;
  }
  Metadata metadata;
  metadata.Info = ParseStreamInfo(start);
  metadata.AudioStart = std::int64_t{start.Bytes.size()};
  if (firstType & LastBlockBit) return metadata;
  // Every block moves the offset on by at least its header, so the walks end with the file.
  const ChainMemo::Outcome audio = chains.Walk(
      metadata.AudioStart, [&](std::int64_t offset) { return NextBlock(readAt, room, offset); });
  if (!audio) return std::nullopt;
  const ChainMemo::Outcome titled = chains.Side().Walk(
      metadata.AudioStart,
      [&](std::int64_t offset) { return ToTitledComment(readAt, room, offset); });
  if (titled) {
    HeaderBytes<BlockHeaderSize> header;
    if (readAt(*titled, header.Span())) return std::nullopt;
    metadata.Title = CommentTitle(readAt, *titled, header.Be24<1>());
  }
  metadata.AudioStart = *audio;
  return metadata;
}

// ---- Frame headers ----

constexpr std::uint8_t SyncByte = 0xFF;
constexpr std::uint8_t SyncLowMask = 0xFE;  // the last bit tells the blocking strategy
constexpr std::uint8_t SyncLow = 0xF8;
constexpr std::size_t MaxFrameHeaderSize = 16;  // sync to CRC-8 with the longest fields

enum class ChannelLayout { Independent, LeftSide, SideRight, MidSide };

struct FrameHeader {
  bool VariableBlocking = false;  // the number counts samples, not frames
  std::uint64_t Number = 0;
  std::uint32_t BlockSize = 0;
  unsigned Channels = 0;
  ChannelLayout Layout = ChannelLayout::Independent;
  unsigned BitsPerSample = 0;
  std::size_t Size = 0;  // header bytes, the CRC-8 included
};

// The frame or sample number, coded like UTF-8 but with up to 36 bits in 7 bytes.
std::optional<std::uint64_t> ReadCodedNumber(std::span<const std::uint8_t> bytes, std::size_t& at) {
  if (at >= bytes.size()) return std::nullopt;
  const std::uint8_t lead = bytes[at++];
  // The lead's 1 bits count the bytes; a lone 1 bit is a continuation byte, and FFh is no lead.
  const int ones = std::countl_one(lead);
  if (ones == 1 || ones == 8) return std::nullopt;
  const int more = ones == 0 ? 0 : ones - 1;
  std::uint64_t value = lead & (0x7Fu >> ones);
  if (bytes.size() - at < std::size_t(more)) return std::nullopt;
  for (int i = 0; i < more; ++i) {
    const std::uint8_t next = bytes[at++];
    if ((next & 0xC0) != 0x80) return std::nullopt;
    value = value << 6 | (next & 0x3F);
  }
  return value;
}

std::optional<std::uint32_t> BlockSizeOf(unsigned code, std::span<const std::uint8_t> bytes,
                                         std::size_t& at) {
  if (code == 0) return std::nullopt;  // reserved
  if (code == 1) return 192;
  if (code <= 5) return 576u << (code - 2);
  if (code == 6) {
    if (at + 1 > bytes.size()) return std::nullopt;
    return bytes[at++] + 1u;
  }
  if (code == 7) {
    const std::optional<std::uint16_t> size = Be16At(bytes, at);
    if (!size) return std::nullopt;
    at += 2;
    return *size + 1u;
  }
  return 256u << (code - 8);
}

// The sample rate a frame gives, or 0 for "as in STREAMINFO"; nullopt for the invalid code.
std::optional<std::uint32_t> SampleRateOf(unsigned code, std::span<const std::uint8_t> bytes,
                                          std::size_t& at) {
  constexpr std::array<std::uint32_t, 12> Rates{0,     88200, 176400, 192000, 8000,  16000,
                                                22050, 24000, 32000,  44100,  48000, 96000};
  if (code < Rates.size()) return Rates[code];
  if (code == 12) {
    if (at + 1 > bytes.size()) return std::nullopt;
    return bytes[at++] * 1000u;
  }
  if (code == 13 || code == 14) {
    const std::optional<std::uint16_t> rate = Be16At(bytes, at);
    if (!rate) return std::nullopt;
    at += 2;
    return code == 13 ? *rate : *rate * 10u;
  }
  return std::nullopt;
}

// The bits per sample a frame gives, or 0 for "as in STREAMINFO"; nullopt for the reserved code.
std::optional<unsigned> BitsPerSampleOf(unsigned code) {
  constexpr std::array<int, 8> Bits{0, 8, 12, -1, 16, 20, 24, 32};
  if (Bits[code] < 0) return std::nullopt;
  return static_cast<unsigned>(Bits[code]);
}

// A frame header's fields, before they are taken with STREAMINFO's: BitsPerSample and
// SampleRate 0 stand for "as in STREAMINFO".
struct FrameFields {
  FrameHeader Header;
  std::uint32_t SampleRate = 0;
};

// A frame header at the start of `bytes` whose CRC-8 holds.
std::optional<FrameFields> ParseFrameFields(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4 || bytes[0] != SyncByte || (bytes[1] & SyncLowMask) != SyncLow) {
    return std::nullopt;
  }
  const unsigned channelCode = bytes[3] >> 4;
  constexpr unsigned MaxChannelCode = 10;
  if (channelCode > MaxChannelCode || (bytes[3] & 0x01)) return std::nullopt;
  FrameHeader header;
  header.VariableBlocking = bytes[1] & 0x01;
  std::size_t at = 4;
  const std::optional<std::uint64_t> number = ReadCodedNumber(bytes, at);
  if (!number) return std::nullopt;
  header.Number = *number;
  const std::optional<std::uint32_t> blockSize = BlockSizeOf(bytes[2] >> 4, bytes, at);
  const std::optional<std::uint32_t> rate = SampleRateOf(bytes[2] & 0x0F, bytes, at);
  const std::optional<unsigned> bits = BitsPerSampleOf((bytes[3] >> 1) & 0x07);
  if (!blockSize || !rate || !bits || at >= bytes.size()) return std::nullopt;
  if (FlacCrc8(bytes.first(at)) != bytes[at]) return std::nullopt;
  header.Size = at + 1;
  header.BlockSize = *blockSize;
  constexpr unsigned FirstStereoCode = 8;
  header.Channels = channelCode < FirstStereoCode ? channelCode + 1 : 2;
  header.Layout = channelCode < FirstStereoCode
                      ? ChannelLayout::Independent
                      : static_cast<ChannelLayout>(channelCode - FirstStereoCode + 1);
  header.BitsPerSample = *bits;
  return FrameFields{.Header = header, .SampleRate = *rate};
}

// A frame header at the start of `bytes` whose CRC-8 holds and whose sample format is the
// stream's.
std::optional<FrameHeader> ParseFrameHeader(std::span<const std::uint8_t> bytes,
                                            const StreamInfo& info) {
  const std::optional<FrameFields> fields = ParseFrameFields(bytes);
  if (!fields) return std::nullopt;
  FrameHeader header = fields->Header;
  if (header.BitsPerSample == 0) header.BitsPerSample = info.BitsPerSample;
  const std::uint32_t sampleRate = fields->SampleRate == 0 ? info.SampleRate : fields->SampleRate;
  if (header.Channels != info.Channels || header.BitsPerSample != info.BitsPerSample ||
      sampleRate != info.SampleRate) {
    return std::nullopt;
  }
  return header;
}

// ---- Reading ahead ----

// Serves ranges of the stream from one buffer, read in ever larger pieces as the walk moves on.
class ReadAhead {
 public:
  // Reads into `buffer` when one is given, which keeps its memory from hit to hit.
  ReadAhead(const OffsetReader& readAt, std::int64_t room, std::vector<std::uint8_t>* buffer)
      : ReadAt_(readAt), Room_(room), Buffer_(buffer != nullptr ? *buffer : Own_) {
    Buffer_.clear();
  }

  // Up to `wanted` bytes from `offset`: fewer where the file ends, none after a short read.
  std::span<const std::uint8_t> Get(std::int64_t offset, std::size_t wanted) {
    if (offset >= Room_) return {};
    wanted = static_cast<std::size_t>(std::min<std::int64_t>(std::int64_t(wanted), Room_ - offset));
    const std::int64_t bufferEnd = Start_ + std::int64_t(Buffer_.size());
    if (offset == Start_ && !Buffer_.empty() && offset + std::int64_t(wanted) > bufferEnd) {
      // More of the same stretch: only the bytes after those at hand are read.
      const std::size_t had = Buffer_.size();
      Buffer_.resize(wanted);
      if (ReadAt_(bufferEnd, std::span(Buffer_).subspan(had))) {
        Buffer_.clear();
        return {};
      }
    } else if (offset < Start_ || offset + std::int64_t(wanted) > bufferEnd) {
      const std::size_t size = static_cast<std::size_t>(
          std::min<std::int64_t>(std::int64_t(std::max(wanted, Piece_)), Room_ - offset));
      Piece_ = std::min(Piece_ * 2, LargestPiece);
      Buffer_.resize(size);
      Start_ = offset;
      if (ReadAt_(offset, Buffer_)) {
        Buffer_.clear();
        return {};
      }
    }
    return std::span<const std::uint8_t>(Buffer_).subspan(std::size_t(offset - Start_), wanted);
  }

 private:
  // The first read takes little (most hits are no stream), each further one twice as much.
  static constexpr std::size_t LargestPiece = std::size_t{256} * 1024;
  std::size_t Piece_ = 4096;
  const OffsetReader& ReadAt_;
  std::int64_t Room_;
  std::int64_t Start_ = 0;
  std::vector<std::uint8_t> Own_;
  std::vector<std::uint8_t>& Buffer_;
};

// ---- Frame ends ----

// The largest a frame's bytes can be with every subframe stored verbatim: the header, per
// channel a subframe header with wasted bits and the samples (one bit more on a side channel),
// the padding and the CRC-16.
std::size_t VerbatimFrameBound(const FrameHeader& header) {
  const std::uint64_t sampleBits = std::uint64_t{header.BlockSize} * (header.BitsPerSample + 1);
  return header.Size + header.Channels * (sampleBits / 8 + 8) + 3;
}

// The 1 bits in `bytes`, eight bytes at a time without a population count instruction.
unsigned OnesIn(std::span<const std::uint8_t> bytes) {
  unsigned ones = 0;
  std::size_t at = 0;
  for (; bytes.size() - at >= 8; at += 8) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < 8; ++i) word |= std::uint64_t{bytes[at + i]} << (8 * i);
    word -= (word >> 1) & 0x5555555555555555u;
    word = (word & 0x3333333333333333u) + ((word >> 2) & 0x3333333333333333u);
    word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    ones += static_cast<unsigned>((word * 0x0101010101010101u) >> 56);
  }
  for (; at < bytes.size(); ++at) ones += static_cast<unsigned>(std::popcount(bytes[at]));
  return ones;
}

// Reads a frame's bits from the stream, fetching ever more of it (twice as much each time) as
// the reads go on, up to `limit` bytes from its start; a read past those, or past the end of
// the file, counts as a failure instead of reading.
class BitReader {
 public:
  BitReader(ReadAhead& stream, std::int64_t start, std::size_t first, std::size_t limit)
      : Stream_(stream), Start_(start), Wanted_(std::min(first, limit)), Limit_(limit) {
    Bytes_ = Stream_.Get(Start_, Wanted_);
  }

  std::uint32_t Read(unsigned count) {  // count <= 32
    if (!Have(count)) return Fail();
    std::uint32_t value = 0;
    for (unsigned i = 0; i < count; ++i) value = value << 1 | BitAt(Position_ + i);
    Position_ += count;
    return value;
  }
  void Skip(std::uint64_t count) {
    if (!Have(count)) {
      Fail();
      return;
    }
    Position_ += count;
  }
  // The number of 0 bits before the next 1 bit, which is read too. Bytes of zeros are passed
  // whole.
  std::uint32_t ReadUnary() {
    std::uint64_t zeros = 0;
    while (!OutOfBytes) {
      if (!Have(1)) return Fail();
      const std::size_t byte = static_cast<std::size_t>(Position_ / 8);
      const unsigned used = Position_ % 8;
      const auto rest = static_cast<std::uint8_t>(Bytes_[byte] << used);
      if (rest != 0) {
        const auto ahead = static_cast<unsigned>(std::countl_zero(rest));
        Position_ += ahead + 1;
        return static_cast<std::uint32_t>(zeros + ahead);
      }
      zeros += 8 - used;
      const auto from = Bytes_.begin() + static_cast<std::ptrdiff_t>(byte + 1);
      const auto nonZero = std::find_if(from, Bytes_.end(), [](std::uint8_t b) { return b != 0; });
      zeros += 8 * static_cast<std::uint64_t>(nonZero - from);
      Position_ = 8 * static_cast<std::uint64_t>(nonZero - Bytes_.begin());
    }
    return 0;
  }
  // Passes `count` unary codes with no bits after them: up to and past the count-th 1 bit from
  // here, counted a byte, or a group of bytes, at a time.
  void SkipUnaryCodes(std::uint64_t count) {
    constexpr std::size_t Group = 64;
    while (count > 0) {
      if (!Have(1)) {
        Fail();
        return;
      }
      auto byte = static_cast<std::size_t>(Position_ / 8);
      if (Position_ % 8 == 0) {
        for (; Bytes_.size() - byte >= Group; byte += Group) {
          const unsigned ones = OnesIn(Bytes_.subspan(byte, Group));
          if (ones >= count) break;
          count -= ones;
        }
        Position_ = 8 * std::uint64_t{byte};
        if (!Have(1)) {
          Fail();
          return;
        }
      }
      auto rest = static_cast<std::uint8_t>(Bytes_[byte] << (Position_ % 8));
      const auto ones = static_cast<unsigned>(std::popcount(rest));
      if (ones < count) {
        count -= ones;
        Position_ = 8 * (std::uint64_t{byte} + 1);
        continue;
      }
      while (true) {  // the count-th 1 bit lies in this byte
        const auto zeros = static_cast<unsigned>(std::countl_zero(rest));
        Position_ += zeros + 1;
        rest = static_cast<std::uint8_t>(rest << (zeros + 1));
        if (--count == 0) return;
      }
    }
  }
  std::size_t BytesUsed() const { return static_cast<std::size_t>((Position_ + 7) / 8); }
  // The frame's first `count` bytes, fetched; empty when they lie beyond what may be read.
  std::span<const std::uint8_t> First(std::size_t count) {
    if (!Have(8 * std::uint64_t{count} - Position_)) return {};
    return Bytes_.first(count);
  }

  bool OutOfBytes = false;

 private:
  std::uint32_t Fail() {
    OutOfBytes = true;
    Position_ = 8 * std::uint64_t{Bytes_.size()};
    return 0;
  }
  std::uint32_t BitAt(std::uint64_t bit) const {
    return Bytes_[static_cast<std::size_t>(bit / 8)] >> (7 - bit % 8) & 1;
  }
  // True when the next `count` bits are at hand, fetching more of the frame if need be.
  bool Have(std::uint64_t count) {
    const std::uint64_t needed = (Position_ + count + 7) / 8;
    while (needed > Bytes_.size()) {
      if (Bytes_.size() < Wanted_ || Wanted_ >= Limit_ || needed > Limit_) return false;
      Wanted_ = static_cast<std::size_t>(std::min<std::uint64_t>(
          Limit_, std::max<std::uint64_t>(needed, std::uint64_t{Wanted_} * 2)));
      Bytes_ = Stream_.Get(Start_, Wanted_);
    }
    return true;
  }

  ReadAhead& Stream_;
  std::int64_t Start_;
  std::size_t Wanted_;
  std::size_t Limit_;
  std::span<const std::uint8_t> Bytes_;
  std::uint64_t Position_ = 0;
};

// Skips the Rice-coded residual of a predicted subframe; false when it is not one.
bool SkipResidual(BitReader& bits, std::uint32_t blockSize, unsigned predictorOrder) {
  const unsigned method = bits.Read(2);
  if (method > 1) return false;
  const unsigned parameterBits = method == 0 ? 4 : 5;
  const std::uint32_t escape = (1u << parameterBits) - 1;
  const unsigned partitionOrder = bits.Read(4);
  const std::uint32_t partitionSize = blockSize >> partitionOrder;
  if (partitionSize << partitionOrder != blockSize || partitionSize < predictorOrder) return false;
  for (std::uint32_t partition = 0; partition < (1u << partitionOrder); ++partition) {
    const std::uint32_t samples = partition == 0 ? partitionSize - predictorOrder : partitionSize;
    const std::uint32_t parameter = bits.Read(parameterBits);
    if (parameter == escape) {
      bits.Skip(std::uint64_t{samples} * bits.Read(5));
      continue;
    }
    if (parameter == 0) {
      bits.SkipUnaryCodes(samples);
      continue;
    }
    for (std::uint32_t s = 0; s < samples && !bits.OutOfBytes; ++s) {
      bits.ReadUnary();
      bits.Skip(parameter);
    }
  }
  return true;
}

// Skips one subframe of `sampleBits`-bit samples; false when it is not one.
bool SkipSubframe(BitReader& bits, std::uint32_t blockSize, unsigned sampleBits) {
  if (bits.Read(1) != 0) return false;
  const unsigned type = bits.Read(6);
  if (bits.Read(1)) {
    const std::uint32_t wasted = bits.ReadUnary() + 1;
    if (wasted >= sampleBits) return false;
    sampleBits -= wasted;
  }
  constexpr unsigned Constant = 0, Verbatim = 1, FixedFirst = 8, FixedLast = 12, LpcFirst = 32;
  if (type == Constant) {
    bits.Skip(sampleBits);
  } else if (type == Verbatim) {
    bits.Skip(std::uint64_t{blockSize} * sampleBits);
  } else if (type >= FixedFirst && type <= FixedLast) {
    const unsigned order = type - FixedFirst;
    bits.Skip(std::uint64_t{order} * sampleBits);
    return SkipResidual(bits, blockSize, order);
  } else if (type >= LpcFirst) {
    const unsigned order = type - LpcFirst + 1;
    bits.Skip(std::uint64_t{order} * sampleBits);
    const unsigned precision = bits.Read(4) + 1;
    if (precision == 16) return false;  // the invalid code 1111b
    bits.Skip(5 + std::uint64_t{order} * precision);
    return SkipResidual(bits, blockSize, order);
  } else {
    return false;  // reserved types
  }
  return true;
}

enum class Parsed { Whole, Invalid, OutOfBytes };

// Walks a frame's subframes to find its length; the CRC-16 at its end must hold.
// The memo's key space for the CRCs of the aligned blocks of frames: beyond the metadata walks
// and the remembered frame numbers.
constexpr std::int64_t FrameBlockKeys = 40;

// The CRC-16 of a frame that starts at `start`, summed from the CRCs of its aligned blocks of
// FlacCrcBlockSize bytes, each remembered while the window stands: the frames of crafted hits
// overlap, one hit's frame the bytes of many later hits.
std::uint16_t FrameCrc(std::span<const std::uint8_t> frame, std::int64_t start,
                       ChainMemo::View chains) {
  constexpr auto BlockSize = std::int64_t{FlacCrcBlockSize};
  const ChainMemo::View blocks = chains.Space(FrameBlockKeys);
  const auto size = static_cast<std::int64_t>(frame.size());
  std::int64_t block = blocks.AlignedFrom(start, BlockSize) - start;
  if (block + BlockSize > size) return FlacCrc16(frame);
  std::uint16_t crc = FlacCrc16(frame.first(static_cast<std::size_t>(block)));
  for (; block + BlockSize <= size; block += BlockSize) {
    std::optional<std::int64_t> blockCrc = blocks.FindFact(start + block);
    if (!blockCrc) {
      blockCrc = FlacCrc16(frame.subspan(static_cast<std::size_t>(block), FlacCrcBlockSize));
      blocks.RememberFact(start + block, *blockCrc);
    }
    crc = FlacCrc16AppendBlock(crc, static_cast<std::uint16_t>(*blockCrc));
  }
  return FlacCrc16(frame.subspan(static_cast<std::size_t>(block)), crc);
}

Parsed ParseFrameLength(BitReader& bits, const FrameHeader& header, std::int64_t start,
                        ChainMemo::View chains, std::size_t& length) {
  bits.Skip(header.Size * 8);
  for (unsigned channel = 0; channel < header.Channels; ++channel) {
    const bool side = (header.Layout == ChannelLayout::LeftSide && channel == 1) ||
                      (header.Layout == ChannelLayout::SideRight && channel == 0) ||
                      (header.Layout == ChannelLayout::MidSide && channel == 1);
    if (!SkipSubframe(bits, header.BlockSize, header.BitsPerSample + (side ? 1 : 0))) {
      return bits.OutOfBytes ? Parsed::OutOfBytes : Parsed::Invalid;
    }
  }
  if (bits.OutOfBytes) return Parsed::OutOfBytes;
  length = bits.BytesUsed() + 2;
  const std::span<const std::uint8_t> frame = bits.First(length);
  if (frame.empty()) return Parsed::OutOfBytes;
  return FrameCrc(frame, start, chains) == 0 ? Parsed::Whole : Parsed::Invalid;
}

// The frame's end by its subframes, read up to FlacMaxFrameBytes.
std::optional<std::int64_t> FrameEndBySubframes(ReadAhead& stream, std::int64_t start,
                                                const FrameHeader& header, ChainMemo::View chains) {
  BitReader bits(stream, start, VerbatimFrameBound(header), FlacMaxFrameBytes);
  std::size_t length = 0;
  if (ParseFrameLength(bits, header, start, chains, length) != Parsed::Whole) return std::nullopt;
  return start + std::int64_t(length);
}

// What a frame must carry to be the next one of the stream.
struct NextFrame {
  bool VariableBlocking = false;
  std::uint64_t Number = 0;
};

bool Carries(const FrameHeader& header, const NextFrame& next) {
  return header.VariableBlocking == next.VariableBlocking && header.Number == next.Number;
}

bool IsNextFrame(std::span<const std::uint8_t> bytes, const StreamInfo& info,
                 const NextFrame& next) {
  const std::optional<FrameHeader> header = ParseFrameHeader(bytes, info);
  return header && Carries(*header, next);
}

// Where the search for a frame header goes on: positions of the stream counted from the hit.
struct HeaderSearch {
  std::int64_t From;  // the first position a candidate may take
  std::int64_t Last;  // the last one
};

// The frame numbers whose headers the memo finds: the first frames of a stream, where crafted
// streams (a stream start every few bytes) put them.
constexpr std::uint64_t RememberedNumbers = 32;
// The memo remembers the first candidate from each position that is a multiple of this.
constexpr std::int64_t CandidateStride = 4096;

// Finds the first position in [from, to) that holds a header with the sync of `next` and its
// number, whatever its sample format: the candidates for the next frame of any stream that
// counts frames the same way. Returns `to` when there is none, nullopt when a read falls short.
std::optional<std::int64_t> ScanForNumber(const OffsetReader& readAt, std::int64_t room,
                                          std::int64_t from, std::int64_t to,
                                          const NextFrame& next) {
  if (to <= from) return to;
  const std::uint8_t syncLow = next.VariableBlocking ? SyncLow | 1 : SyncLow;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(
      std::min<std::int64_t>(to - from + std::int64_t{MaxFrameHeaderSize}, room - from)));
  if (readAt(from, bytes)) return std::nullopt;
  const std::span<const std::uint8_t> span = bytes;
  const auto scanned = static_cast<std::size_t>(std::min<std::int64_t>(to - from, room - 1 - from));
  for (std::size_t at = 0; at < scanned; ++at) {
    at = static_cast<std::size_t>(std::find(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                            bytes.begin() + static_cast<std::ptrdiff_t>(scanned),
                                            SyncByte) -
                                  bytes.begin());
    if (at >= scanned) break;
    if (bytes[at + 1] != syncLow) continue;
    const auto fields =
        ParseFrameFields(span.subspan(at, std::min(MaxFrameHeaderSize, span.size() - at)));
    if (fields && fields->Header.Number == next.Number) return from + std::int64_t(at);
  }
  return to;
}

// The first candidate for the next frame in [search.From, search.Last], or nullopt. For the
// first frame numbers, `chains` remembers the first candidate at or after positions that are
// multiples of CandidateStride (or that none lies before the end of the file): a hit whose
// search crosses a position remembered takes its answer instead of scanning on.
std::optional<std::int64_t> NextCandidate(const OffsetReader& readAt, std::int64_t room,
                                          const HeaderSearch& search, const NextFrame& next,
                                          ChainMemo::View chains) {
  const bool remembered = !next.VariableBlocking && next.Number < RememberedNumbers;
  const ChainMemo::View memo =
      remembered ? chains.Space(2 + static_cast<std::int64_t>(next.Number)) : NoChainMemo();
  const std::int64_t last = std::min(search.Last, room - 2);
  if (search.From > last) return std::nullopt;
  std::int64_t boundary = memo.AlignedFrom(search.From, CandidateStride);
  const std::int64_t firstEnd = std::min(boundary, last + 1);
  const auto first = ScanForNumber(readAt, room, search.From, firstEnd, next);
  if (!first) return std::nullopt;
  if (*first < firstEnd) return first;
  std::vector<std::int64_t> passed;
  std::optional<std::int64_t> found;
  for (; boundary <= last; boundary += CandidateStride) {
    if (remembered) {
      if (const auto known = memo.Find(boundary)) {
        if (*known) found = **known;
        break;
      }
      passed.push_back(boundary);
    }
    const std::int64_t strideEnd = std::min(boundary + CandidateStride, room);
    const auto candidate = ScanForNumber(readAt, room, boundary, strideEnd, next);
    if (!candidate) return std::nullopt;
    if (*candidate < strideEnd || strideEnd == room) {
      found = *candidate;  // room itself when the file holds no candidate
      break;
    }
  }
  if (found) {
    for (const std::int64_t position : passed) memo.Remember(position, *found);
  }
  if (!found || *found > last) return std::nullopt;
  return found;
}

// The frame's end found as the start of the next frame: a header that holds up and carries
// the next number, right after bytes whose CRC-16 holds. Searched no farther than STREAMINFO's
// largest frame size, or when that is unknown the verbatim bound.
std::optional<std::int64_t> FrameEndByNextHeader(const OffsetReader& readAt, std::int64_t room,
                                                 std::int64_t start, const FrameHeader& header,
                                                 const StreamInfo& info, const NextFrame& next,
                                                 ChainMemo::View chains) {
  const std::size_t bound = info.MaxFrameSize != 0 ? info.MaxFrameSize : VerbatimFrameBound(header);
  HeaderSearch search{.From = start + std::int64_t(header.Size + header.Channels + 2),
                      .Last = start + std::int64_t(bound)};
  std::uint16_t crc = 0;
  std::int64_t summed = start;  // crc holds the CRC-16 of the bytes [start, summed)
  std::vector<std::uint8_t> bytes;
  while (const auto candidate = NextCandidate(readAt, room, search, next, chains)) {
    search.From = *candidate + 1;
    bytes.resize(static_cast<std::size_t>(
        std::min<std::int64_t>(std::int64_t{MaxFrameHeaderSize}, room - *candidate)));
    if (readAt(*candidate, bytes)) return std::nullopt;
    if (!IsNextFrame(bytes, info, next)) continue;
    bytes.resize(static_cast<std::size_t>(*candidate - summed));
    if (readAt(summed, bytes)) return std::nullopt;
    crc = FlacCrc16(bytes, crc);
    summed = *candidate;
    if (crc == 0) return *candidate;
  }
  return std::nullopt;
}

}  // namespace

std::optional<FlacFind> MeasureFlac(const OffsetReader& readAt, std::int64_t room,
                                    ChainMemo::View chains) {
  const std::optional<Metadata> metadata = ReadMetadata(readAt, room, chains);
  if (!metadata) return std::nullopt;
  const StreamInfo& info = metadata->Info;
  ReadAhead stream(readAt, room, chains.Scratch());
  std::int64_t end = metadata->AudioStart;
  std::uint64_t samples = 0;
  std::uint64_t frames = 0;
  std::optional<bool> variableBlocking;  // as the first frame sets it
  // Each frame moves the end on by at least its header, so the walk ends with the file.
  while (info.TotalSamples == 0 || samples < info.TotalSamples) {
    const std::optional<FrameHeader> header =
        ParseFrameHeader(stream.Get(end, MaxFrameHeaderSize), info);
    if (!header) break;
    if (!variableBlocking) variableBlocking = header->VariableBlocking;
    const NextFrame expected{.VariableBlocking = *variableBlocking,
                             .Number = *variableBlocking ? samples : frames};
    if (!Carries(*header, expected)) break;
    const std::uint64_t samplesAfter = samples + header->BlockSize;
    const NextFrame following{.VariableBlocking = *variableBlocking,
                              .Number = *variableBlocking ? samplesAfter : frames + 1};
    const bool last = info.TotalSamples != 0 && samplesAfter >= info.TotalSamples;
    std::optional<std::int64_t> frameEnd;
    if (!last) {
      frameEnd = FrameEndByNextHeader(readAt, room, end, *header, info, following, chains);
    }
    if (!frameEnd) frameEnd = FrameEndBySubframes(stream, end, *header, chains);
    if (!frameEnd) break;
    end = *frameEnd;
    samples = samplesAfter;
    ++frames;
  }
  if (frames == 0) return std::nullopt;
  return FlacFind{.Size = end, .Samples = samples, .Title = metadata->Title};
}

Recognised RecogniseFlac(const Hit& hit) {
  const std::optional<FlacFind> flac = MeasureFlac(hit.ReadAt, hit.Room, hit.Chains);
  if (!flac) return Dropped();
  return Accepted({.Title = Utf8TitleFrom(flac->Title), .Size = flac->Size});
}

namespace {

constexpr std::size_t MinBlockSizeAt = StreamInfoAt;
constexpr std::size_t MaxBlockSizeAt = MinBlockSizeAt + 2;
constexpr std::uint16_t LeastBlockSize = 16;
constexpr std::uint32_t MaxSampleRate = 655350;
constexpr unsigned LeastBitsPerSample = 4;

}  // namespace

StrictBreak StrictFlac(const OffsetReader& readAt, std::int64_t) {
  StreamStart start;
  if (readAt(0, start.Span())) return FlacRule::BlockSizes;
  const std::uint16_t least = start.Be16<MinBlockSizeAt>();
  if (least < LeastBlockSize || start.Be16<MaxBlockSizeAt>() < least) return FlacRule::BlockSizes;
  const StreamInfo info = ParseStreamInfo(start);
  if (info.SampleRate < 1 || info.SampleRate > MaxSampleRate ||
      info.BitsPerSample < LeastBitsPerSample) {
    return FlacRule::SampleFormat;
  }
  return std::nullopt;
}

}  // namespace zephran
