#include "support/hostile_inputs.h"

#include "support/byte_builder.h"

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

}  // namespace zephran::testing
