/*
 * Writes the ".snd" mark and five big-endian fields, then the annotation, padding and zero-filled
 * sound data, in one builder chain.
 */
#include "support/au_fixture.h"

#include <algorithm>

#include "support/byte_builder.h"

namespace zephran::testing {

namespace {

constexpr std::size_t HeaderSize = 24;

}  // namespace

std::vector<std::uint8_t> AuFixture::Build() const {
  const auto dataSize = static_cast<std::uint32_t>(DataBytes);
  // PadTo throws on an offset already passed, hence the max: 30 annotation bytes put the data at
  // 54, though the header still says 32.
  return ByteBuilder()
      .Ascii(".snd")
      .Be32(DataOffset)
      .Be32(StoredDataSize.value_or(dataSize))
      .Be32(Encoding)
      .Be32(SampleRate)
      .Be32(Channels)
      .Append(Annotation)
      .PadTo(std::max<std::size_t>(HeaderSize + Annotation.size(), DataOffset))
      .Fill(DataBytes)
      .Build();
}

}  // namespace zephran::testing
