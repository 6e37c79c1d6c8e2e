#include "support/hostile_inputs.h"

#include <string_view>

#include "support/byte_builder.h"
#include "support/flac_fixture.h"
#include "support/mp3_fixture.h"
#include "support/ogg_fixture.h"

namespace zephran::testing {

namespace {

constexpr std::uint32_t XmFirstInstrument = 80;  // 60 + a header size of 20, no patterns
constexpr std::uint32_t XmSlot = 40;             // instruments and sample headers alike

}  // namespace

std::int32_t SlidingXmSize(std::uint16_t instruments) {
  return static_cast<std::int32_t>(XmFirstInstrument + XmSlot * instruments);
}

std::vector<std::uint8_t> SlidingXmInstruments(std::uint16_t instruments, std::uint16_t samples) {
  const std::uint32_t firstSampleHeader = XmFirstInstrument + XmSlot * instruments;
  const std::uint32_t headerSize = firstSampleHeader - XmFirstInstrument;
  // Every run holds exactly one header whose index is a multiple of `samples`; its length
  // brings the instrument's end to the next instrument's start, 40 bytes on.
  const std::uint32_t wrappingLength = XmSlot - headerSize - XmSlot * samples;
  ByteBuilder module;
  module.Ascii("Extended Module: ").Text("sliding", 20).PadTo(60).Le32(20);
  module.PadTo(70).Le16(0).Le16(instruments);
  for (std::uint32_t i = 0; i < instruments; ++i) {
    module.PadTo(XmFirstInstrument + XmSlot * i).Le32(headerSize);
    module.PadTo(XmFirstInstrument + XmSlot * i + 27).Le16(samples);
  }
  const std::size_t sampleHeaders = std::size_t{instruments} + samples - 1;
  for (std::size_t j = 0; j < sampleHeaders; ++j) {
    module.PadTo(firstSampleHeader + XmSlot * j).Le32(j % samples == 0 ? wrappingLength : 0);
  }
  module.PadTo(firstSampleHeader + XmSlot * sampleHeaders);
  return module.Build();
}

std::vector<std::uint8_t> MidiChainOfHeaders(std::size_t units, bool fits) {
  constexpr std::uint32_t HeaderChunk = 14;
  ByteBuilder chain;
  for (std::size_t i = 0; i < units; ++i) {
    chain.Ascii("MThd").Be32(6).Be16(1).Be16(1).Be16(96);
    const bool last = i + 1 == units;
    chain.Ascii("MTrk").Be32(last && !fits ? 0xFFFFFFFF : HeaderChunk);
  }
  return chain.Fill(HeaderChunk, 'x').Build();
}

std::vector<std::uint8_t> VocHeadersIntoOneChain(std::size_t headers, std::size_t blocks) {
  constexpr std::size_t HeaderSize = 22;
  const std::size_t chainStart = headers * HeaderSize;
  ByteBuilder voc;
  for (std::size_t i = 0; i < headers; ++i) {
    voc.Ascii("Creative Voice File").U8(0x1A);
    voc.Le16(static_cast<std::uint16_t>(chainStart - i * HeaderSize));
  }
  for (std::size_t i = 0; i < blocks; ++i) voc.U8(1).Le24(0);
  return voc.U8(0).Build();
}

std::vector<std::uint8_t> S3mDistinctTables(std::size_t size, std::uint16_t instruments) {
  // Each 8-byte unit is "SCRM" and two words. The hit 16 bytes on takes them as its order
  // count and instrument count, and the tables read those words as parapointers: small
  // order counts, varying instrument counts, all within 64 KiB of the module start.
  ByteBuilder run;
  for (std::size_t unit = 0; run.Size() + 8 <= size; ++unit) {
    run.Ascii("SCRM")
        .Le16(static_cast<std::uint16_t>(unit % 256))
        .Le16(static_cast<std::uint16_t>(instruments / 2 + unit % (instruments / 2)));
  }
  return run.PadTo(size, 'x').Build();
}

namespace {

constexpr std::size_t ItModuleStride = 200;  // the header and two pointers
constexpr std::size_t ItSampleHeader = 80;

}  // namespace

std::int64_t ItChainModuleSize(std::size_t modules, std::uint32_t blocks) {
  // The data lie past the modules and the sample header, as far from every module; the blocks
  // are left channel then right, each half of them.
  return static_cast<std::int64_t>(modules * ItModuleStride + ItSampleHeader) +
         2 * static_cast<std::int64_t>(blocks);
}

std::vector<std::uint8_t> ItHeadersIntoOneBlockChain(std::size_t modules, std::uint32_t blocks,
                                                     bool fits) {
  const std::size_t sampleAt = modules * ItModuleStride;
  const std::size_t dataAt = sampleAt + ItSampleHeader;  // from each module's start
  ByteBuilder bytes;
  for (std::size_t module = 0; module < modules; ++module) {
    const std::size_t at = bytes.Size();
    bytes.Ascii("IMPM").PadTo(at + 32);
    bytes.Le16(0).Le16(0).Le16(1).Le16(1).PadTo(at +
                                                192);  // orders, instruments, samples, patterns
    bytes.Le32(static_cast<std::uint32_t>(sampleAt - at));
    bytes.Le32(fits ? 0 : 0xFFFFFFF0u);  // no pattern stored, or one beyond the file
  }
  // Compressed stereo 8-bit: each channel takes blocks / 2 blocks of 32,768 samples.
  bytes.Ascii("IMPS").PadTo(sampleAt + 18).U8(0x01 | 0x04 | 0x08).PadTo(sampleAt + 48);
  bytes.Le32(blocks / 2 * 0x8000u).PadTo(sampleAt + 72).Le32(static_cast<std::uint32_t>(dataAt));
  bytes.PadTo(sampleAt + ItSampleHeader);
  // Zero bytes from the first module's data to the last module's data end.
  bytes.Fill(modules * ItModuleStride + 2 * std::size_t{blocks});
  return bytes.Build();
}

std::vector<std::uint8_t> OggChainOfOnePageStreams(std::size_t streams) {
  const std::vector<std::uint8_t> body = {1, 'v', 'o', 'r', 'b', 'i', 's', 0};
  const OggPage page{.Flags = OggBeginsStream | OggEndsStream,
                     .Lacing = {static_cast<std::uint8_t>(body.size())},
                     .Body = body};
  const std::vector<std::uint8_t> one = page.Build();
  ByteBuilder bytes;
  for (std::size_t stream = 0; stream < streams; ++stream) bytes.Append(one);
  return bytes.Build();
}

std::vector<std::uint8_t> ItMarksRepeated(std::size_t size) {
  ByteBuilder bytes;
  while (bytes.Size() + 4 <= size) bytes.Ascii("IMPM");
  return bytes.PadTo(size).Build();
}

std::vector<std::uint8_t> ItHeadersOfFullCounts(std::size_t size) {
  constexpr std::size_t HeaderSize = 192;
  constexpr std::size_t CountsAt = 32;  // orders, instruments, samples, patterns
  ByteBuilder bytes;
  while (bytes.Size() + HeaderSize <= size) {
    const std::size_t at = bytes.Size();
    bytes.Ascii("IMPM").PadTo(at + CountsAt);
    bytes.Le16(0xFFFF).Le16(0xFFFF).Le16(0xFFFF).Le16(0xFFFF).PadTo(at + HeaderSize);
  }
  return bytes.PadTo(size).Build();
}

std::vector<std::uint8_t> ItModulesSharingCompressedSamples(std::size_t modules,
                                                            std::size_t samples,
                                                            std::uint32_t blocks) {
  constexpr std::size_t TablesAt = 192;
  constexpr std::size_t BlockBytes = 2 + 0x0101;  // the length 0101h and its two bytes
  const std::size_t headersAt = modules * ItSharedSampleStride;
  const std::size_t regionAt = headersAt + samples * ItSampleHeader;
  ByteBuilder bytes;
  for (std::size_t module = 0; module < modules; ++module) {
    const std::size_t at = bytes.Size();
    bytes.Ascii("IMPM").PadTo(at + 32);
    bytes.Le16(0).Le16(0).Le16(static_cast<std::uint16_t>(samples)).Le16(1);
    bytes.PadTo(at + TablesAt);
    for (std::size_t sample = 0; sample < samples; ++sample) {
      bytes.Le32(static_cast<std::uint32_t>(headersAt + sample * ItSampleHeader - at));
    }
    bytes.Le32(0xFFFFFFF0u);  // a pattern beyond the file
    bytes.PadTo(at + ItSharedSampleStride);
  }
  for (std::size_t sample = 0; sample < samples; ++sample) {
    // Compressed 8-bit mono data from the region's start on, one byte further for each sample.
    const std::size_t at = bytes.Size();
    bytes.Ascii("IMPS").PadTo(at + 18).U8(0x01 | 0x08).PadTo(at + 48);
    bytes.Le32(blocks * 0x8000u).PadTo(at + 72).Le32(static_cast<std::uint32_t>(regionAt + sample));
    bytes.PadTo(at + ItSampleHeader);
  }
  const std::size_t regionEnd = regionAt + headersAt + samples + blocks * BlockBytes + BlockBytes;
  return bytes.PadTo(regionEnd, 0x01).Build();
}

std::vector<std::uint8_t> OggOpeningsOfDistinctStreams(std::size_t streams, std::size_t dataPages) {
  std::vector<std::uint8_t> identification = {1, 'v', 'o', 'r', 'b', 'i', 's'};
  identification.resize(26);
  ByteBuilder bytes;
  for (std::size_t stream = 0; stream < streams; ++stream) {
    bytes.Append(OggPage{.Flags = OggBeginsStream,
                         .Serial = static_cast<std::uint32_t>(stream + 1),
                         .Lacing = {static_cast<std::uint8_t>(identification.size())},
                         .Body = identification}
                     .Build());
  }
  for (std::size_t page = 0; page < dataPages; ++page) {
    bytes.Append(OggPage{.Flags = page + 1 == dataPages ? OggEndsStream : std::uint8_t{0},
                         .Serial = static_cast<std::uint32_t>(streams),
                         .Sequence = static_cast<std::uint32_t>(page + 1),
                         .Lacing = {255, 255, 255, 235},
                         .Body = std::vector<std::uint8_t>(1000, 0x5A)}
                     .Build());
  }
  return bytes.Build();
}

std::vector<std::uint8_t> OggCapturesWithLongPages(std::size_t size) {
  ByteBuilder bytes;
  while (bytes.Size() < size) {
    bytes.Ascii("OggS").U8(0).U8(OggBeginsStream).Le32(0xFFFFFFFFu);
  }
  return bytes.Build();
}

namespace {

constexpr std::uint8_t FlacLastBlock = 0x80;
constexpr std::uint8_t FlacPadding = 1;
constexpr std::uint32_t FlacStreamInfoSize = 34;

// "fLaC" is not written: a STREAMINFO block, its header first, of 8-bit mono at 44.1 kHz.
void AppendStreamInfo(ByteBuilder& bytes, bool last, std::uint32_t largestFrame,
                      std::uint32_t totalSamples, std::uint16_t blockSize) {
  bytes.U8(last ? FlacLastBlock : 0).U8(0).Be16(FlacStreamInfoSize);
  bytes.Be16(blockSize).Be16(blockSize);
  bytes.U8(0).Be16(0);  // smallest frame unknown
  bytes.U8(static_cast<std::uint8_t>(largestFrame >> 16))
      .Be16(static_cast<std::uint16_t>(largestFrame));
  bytes.Be32(44100u << 12 | 0u << 9 | 7u << 4).Be32(totalSamples).Fill(16);
}

// The header of a frame numbered 0 of `blockSize` samples of the stream AppendStreamInfo writes.
std::vector<std::uint8_t> FirstFrameHeader(std::uint32_t blockSize, std::size_t headerSize) {
  const FlacFixture stream{.SampleRate = 44100, .Channels = 1, .BitsPerSample = 8};
  const std::vector<std::uint8_t> frame =
      BuildFlacFrame(stream, {.BlockSize = blockSize, .Subframe = FlacSubframe::Constant}, 0);
  return {frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(headerSize)};
}

}  // namespace

std::vector<std::uint8_t> FlacUnitsOfFirstFrames(std::size_t size) {
  constexpr std::uint32_t LargestFrame = 0xFFFFFF;
  const std::vector<std::uint8_t> header = FirstFrameHeader(4096, 6);
  ByteBuilder bytes;
  while (bytes.Size() + FlacFirstFrameUnit <= size) {
    bytes.Ascii("fLaC");
    AppendStreamInfo(bytes, true, LargestFrame, 0, 4096);
    bytes.Append(header);
  }
  return bytes.PadTo(size).Build();
}

std::vector<std::uint8_t> FlacPaddingOfStreamStarts(std::size_t size) {
  constexpr std::uint16_t Held = FlacPaddingUnit - 4;  // "fLaC" and the STREAMINFO block
  ByteBuilder bytes;
  while (bytes.Size() + FlacPaddingUnit <= size) {
    bytes.U8(FlacPadding).U8(0).Be16(Held).Ascii("fLaC");
    AppendStreamInfo(bytes, false, 0, 0, 4096);
  }
  return bytes.PadTo(size).Build();
}

std::vector<std::uint8_t> FlacLongResidualsOfZeros(std::size_t size) {
  constexpr std::uint32_t BlockSize = 65536;
  constexpr std::uint8_t FixedOrderZero = 0b00010000;
  // The block size in a 16-bit field after the coded number: an 8-byte header.
  const std::vector<std::uint8_t> header = FirstFrameHeader(BlockSize, 8);
  ByteBuilder bytes;
  while (bytes.Size() + FlacLongResidualUnit <= size) {
    const std::size_t at = bytes.Size();
    bytes.Ascii("fLaC");
    AppendStreamInfo(bytes, true, 0, BlockSize, 4096);
    // Rice coding, partition order 0 and parameter 0 are the zero bits that follow.
    bytes.Append(header).U8(FixedOrderZero).PadTo(at + FlacLongResidualUnit);
  }
  return bytes.PadTo(size).Build();
}

namespace {

std::vector<std::uint8_t> ShortestFrame(std::uint8_t emphasis) {
  const MpegFrame frame{
      .Version = MpegVersion::Mpeg2, .BitrateIndex = 1, .SampleRateIndex = 1, .ChannelMode = 0};
  std::vector<std::uint8_t> bytes = frame.Build();
  bytes[3] = static_cast<std::uint8_t>((bytes[3] & ~3) | emphasis);
  return bytes;
}

constexpr std::uint8_t ReservedEmphasis = 2;
constexpr std::size_t Id3Unit = 20;

// A tag size as its header stores it: four bytes of seven bits each.
ByteBuilder& Syncsafe(ByteBuilder& bytes, std::uint32_t value) {
  return bytes.U8(value >> 21 & 0x7F).U8(value >> 14 & 0x7F).U8(value >> 7 & 0x7F).U8(value & 0x7F);
}

// Units of an ID3v2.3 tag header running to the end of the file and a frame header.
std::vector<std::uint8_t> Id3Units(std::size_t size, std::uint8_t tagFlags,
                                   std::uint32_t frameSize) {
  constexpr std::size_t TagHeader = 10;
  const std::size_t units = size / Id3Unit;
  ByteBuilder bytes;
  for (std::size_t unit = 0; unit < units; ++unit) {
    bytes.Ascii("ID3").U8(3).U8(0).U8(tagFlags);
    Syncsafe(bytes, static_cast<std::uint32_t>(units * Id3Unit - unit * Id3Unit - TagHeader));
    bytes.Ascii("PRIV").Be32(frameSize).Be16(0);
  }
  return bytes.Build();
}

}  // namespace

std::vector<std::uint8_t> Mp3FramesOfReservedEmphasis(std::size_t size) {
  const std::vector<std::uint8_t> frame = ShortestFrame(ReservedEmphasis);
  ByteBuilder bytes;
  while (bytes.Size() + frame.size() <= size) bytes.Append(frame);
  return bytes.Build();
}

std::vector<std::uint8_t> Id3FramesOfTagHeaders(std::size_t size) { return Id3Units(size, 0, 10); }

std::vector<std::uint8_t> Id3UnsynchronisedHugeFrames(std::size_t size) {
  constexpr std::uint8_t Unsynchronised = 0x80;
  return Id3Units(size, Unsynchronised, 0x7FFFFFF0u);
}

std::vector<std::uint8_t> Id3TagsBeforeDroppedFrames(std::size_t size) {
  constexpr std::size_t Frames = 100;
  const std::vector<std::uint8_t> frames = Mp3FramesOfReservedEmphasis(Frames * ShortestMp3Frame);
  return ByteBuilder().Append(Id3FramesOfTagHeaders(size - frames.size())).Append(frames).Build();
}

std::vector<std::uint8_t> Mp3FramesInApeItems(std::size_t size) {
  const std::vector<std::uint8_t> frame = ShortestFrame(0);
  constexpr std::uint32_t Value = 4 * ShortestMp3Frame;
  ByteBuilder bytes;
  while (bytes.Size() + Mp3ApeUnitSize <= size) {
    for (int i = 0; i < 4; ++i) bytes.Append(frame);
    bytes.Le32(Value).Le32(0).Ascii("AB").U8(0);  // the value: the next unit's frames
  }
  return bytes.Build();
}

}  // namespace zephran::testing
