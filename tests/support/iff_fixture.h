// Builds IFF FORM sound files (AIFF, AIFF-C, IFF 8SVX) chunk by chunk. Needs only the standard
// library and the byte builder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zephran::testing {

struct IffChunk {
  std::string Id = "SSND";         // four characters
  std::vector<std::uint8_t> Data;  // the bytes after the length field
  // The length field, when it is not the size of Data (a bogus or cut-off chunk).
  std::optional<std::uint32_t> StoredLength;
  bool Padded = true;  // a zero byte after data of odd size, as the format has it
};

// AIFF common chunk: channels, sample frames, bits per sample and the rate as an 80-bit float.
IffChunk AiffComm(std::uint32_t frames = 100, std::uint16_t channels = 1, std::uint16_t bits = 8,
                  std::uint32_t rate = 8000);
// AIFF-C common chunk: the same fields, then compression type "NONE" and its name.
IffChunk AifcComm(std::uint32_t frames = 100, std::uint16_t channels = 1, std::uint16_t bits = 8,
                  std::uint32_t rate = 8000);
// AIFF-C format version chunk, with the one version that exists.
IffChunk AifcFver();
// Sound data of AIFF and AIFF-C: offset and block size 0, then the sample bytes (silence).
IffChunk Ssnd(std::size_t sampleBytes = 100);
// 8SVX voice header: a one-shot sound of `samples` samples at `rate`, uncompressed, full volume.
IffChunk Vhdr(std::uint32_t samples = 100, std::uint16_t rate = 8000);
// 8SVX sample data.
IffChunk Body(std::size_t sampleBytes = 100);
// The text chunk of the sound's name, as many bytes as the text has.
IffChunk Name(const std::string& text);

struct IffFixture {
  // Every field has a valid default: an AIFF of 100 8-bit mono sample frames at 8,000 Hz.
  std::string FormType = "AIFF";  // four characters
  std::vector<IffChunk> Chunks = {AiffComm(), Ssnd()};
  // The FORM length field, when it is not the length of the chunks as written.
  std::optional<std::uint32_t> StoredFormLength;

  std::vector<std::uint8_t> Build() const;
};

// Valid defaults of the two other forms: an AIFF-C and an 8SVX of 100 silent 8-bit samples.
IffFixture AifcFixture();
IffFixture Svx8Fixture();

}  // namespace zephran::testing
