#include "formats/wav.h"

#include <algorithm>
#include <span>

#include "formats/byte_fields.h"

namespace zephran {

namespace {

constexpr std::int64_t ChunkLengthOffset = 4;
constexpr std::int64_t RiffHeaderSize = 8;  // "RIFF" and the length field itself

// "RIFF", the length and the form type, then the chunks: a name and a 32-bit length each.
using RiffFormHeader = HeaderBytes<12>;
constexpr std::int64_t FirstRiffChunkAt = 12;
using RiffChunkHeader = HeaderBytes<8>;
constexpr std::int64_t RiffChunkHeaderSize = 8;
// Writers put the data chunk after the format chunk and a few others at most; a form whose
// data chunk comes later is measured by its RIFF length alone.
constexpr int MaxChunksBeforeData = 64;

bool IsWaveForm(const RiffFormHeader& header) {
  constexpr std::string_view Wave = "WAVE";
  const auto type = header.Field<8, 4>();
  return std::equal(type.begin(), type.end(), Wave.begin());
}

// The end of the "data" chunk of a wave whose chunks up to it lie inside its RIFF length, when
// the chunk's header does too; nullopt when no such chunk is found or a read falls short.
std::optional<std::int64_t> DataChunkEnd(const OffsetReader& readAt, std::int64_t riffEnd) {
  std::int64_t at = FirstRiffChunkAt;
  for (int walked = 0; walked < MaxChunksBeforeData && at + RiffChunkHeaderSize <= riffEnd;
       ++walked) {
    RiffChunkHeader chunk;
    if (readAt(at, chunk.Span())) return std::nullopt;
    const std::int64_t dataEnd = at + RiffChunkHeaderSize + chunk.Le32<4>();
    const auto name = chunk.Field<0, 4>();
    constexpr std::string_view Data = "data";
    if (std::equal(name.begin(), name.end(), Data.begin())) return dataEnd;
    at = dataEnd + (chunk.Le32<4>() & 1);  // an odd length is followed by a pad byte
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::int64_t> MeasureWav(std::uint32_t chunkLength, std::int64_t room) {
  const std::int64_t size = std::int64_t{chunkLength} + RiffHeaderSize;
  if (size > room) return std::nullopt;
  return size;
}

// Some writers never update the RIFF length after writing the sound: it stays at the header
// alone, or a few bytes short, while the data chunk holds the whole sound. The find then ends
// where the data chunk ends, as players read it, when that end lies within the file.
std::optional<std::int64_t> MeasureWave(const OffsetReader& readAt, std::int64_t room) {
  RiffFormHeader header;
  if (readAt(0, header.Span().first(ChunkLengthOffset + 4))) return std::nullopt;
  const std::optional<std::int64_t> riffSize = MeasureWav(header.Le32<ChunkLengthOffset>(), room);
  if (!riffSize || *riffSize < FirstRiffChunkAt || readAt(0, header.Span()) ||
      !IsWaveForm(header)) {
    return riffSize;
  }
  const std::optional<std::int64_t> dataEnd = DataChunkEnd(readAt, *riffSize);
  if (dataEnd && *dataEnd > *riffSize && *dataEnd <= room) return dataEnd;
  return riffSize;
}

Recognised RecogniseWav(const Hit& hit) { return AcceptedSize(MeasureWave(hit.ReadAt, hit.Room)); }

namespace {

using FormHeader = HeaderBytes<12>;  // "RIFF", the length and the form type
constexpr std::int64_t FirstChunk = 12;
using ChunkHeader = HeaderBytes<8>;  // name and 32-bit little-endian length
constexpr std::int64_t ChunkHeaderSize = 8;
// Real waves hold a handful of chunks; the bound keeps a crafted form of millions of empty
// chunks from costing a read each.
constexpr int MaxChunksWalked = 1024;

// The format chunk's fields up to the bits per sample.
using FormatFields = HeaderBytes<16>;
constexpr std::uint32_t MinFormatSize = 14;
constexpr std::uint16_t PcmTag = 1;
constexpr std::uint16_t MaxPcmBits = 32;

bool IsName(std::span<const std::uint8_t, 4> name, std::string_view text) {
  return std::equal(name.begin(), name.end(), text.begin());
}

// The fields a player needs to read the samples at all: channels and a sample rate, for PCM its
// bits per sample, for other tags a block size to decode by. PCM's block size and the bytes per
// second follow from the others, so players take a zero or a wrong value there and compute them.
bool FormatHoldsUp(const FormatFields& format, std::uint32_t length) {
  if (format.Le16<2>() == 0 || format.Le32<4>() == 0) return false;
  if (format.Le16<0>() != PcmTag) return format.Le16<12>() != 0;
  if (length < FormatFields{}.Bytes.size()) return false;  // PCM needs its bits per sample
  const std::uint16_t bits = format.Le16<14>();
  return bits >= 1 && bits <= MaxPcmBits;
}

// The format chunk of `length` bytes at `at` holds what the samples need.
bool FormatChunkHoldsUp(const OffsetReader& readAt, std::int64_t at, std::uint32_t length) {
  FormatFields fields;
  const auto stored = fields.Span().first(std::min<std::size_t>(length, fields.Bytes.size()));
  return length >= MinFormatSize && !readAt(at, stored) && FormatHoldsUp(fields, length);
}

}  // namespace

// The chunks are walked up to the "data" chunk and no further: what real writers leave after
// the samples (a data length short of the RIFF content, an odd length without its pad byte,
// zero bytes) is not read by players, so it is not judged.
StrictBreak StrictWav(const OffsetReader& readAt, std::int64_t size) {
  FormHeader form;
  if (readAt(0, form.Span()) || !IsName(form.Field<8, 4>(), "WAVE")) return WavRule::Form;
  bool format = false;
  std::int64_t at = FirstChunk;
  for (int walked = 0; walked < MaxChunksWalked && at + ChunkHeaderSize <= size; ++walked) {
    ChunkHeader chunk;
    if (readAt(at, chunk.Span())) return WavRule::Chunks;
    const auto name = chunk.Field<0, 4>();
    const std::uint32_t length = chunk.Le32<4>();
    if (IsName(name, "data")) return format ? std::nullopt : StrictBreak{WavRule::Format};
    // A player's chunk walk stops at a name that is no text, before it reaches the data.
    if (!std::all_of(name.begin(), name.end(), IsPrintableAscii)) return WavRule::Chunks;
    if (IsName(name, "fmt ")) {
      if (!FormatChunkHoldsUp(readAt, at + ChunkHeaderSize, length)) return WavRule::Format;
      format = true;
    }
    at += ChunkHeaderSize + length + (length & 1);  // an odd length is followed by a pad byte
  }
  return format ? WavRule::Data : WavRule::Format;
}

}  // namespace zephran
