#include "support/mod_fixture.h"

#include <algorithm>

#include "support/byte_builder.h"

namespace zephran::testing {

namespace {

constexpr std::size_t SampleNameWidth = 22;
constexpr std::uint8_t FullVolume = 64;
constexpr std::uint16_t NoLoopWords = 1;  // a repeat length of one word: the sample does not loop
constexpr int RowsPerPattern = 64;
constexpr int RowsPerNote = 16;
constexpr std::uint16_t PeriodC2 = 428;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One channel of one row: sample number, period, effect 0.
void AppendNote(ByteBuilder& bytes, std::uint8_t sample, std::uint16_t period) {
  bytes.U8(static_cast<std::uint8_t>((sample & 0xF0) | (period >> 8)))
      .U8(period & 0xFF)
      .U8(static_cast<std::uint8_t>((sample & 0x0F) << 4))
      .U8(0);
}

}  // namespace

int ModFixture::Channels() const {
  if (Tag.size() != 4) return 4;
  if (Tag == "FLT8" || Tag == "CD81" || Tag == "OKTA" || Tag == "OCTA") return 8;
  if (Tag == "CD61") return 6;
  if (Tag.starts_with("TDZ") && Tag[3] >= '1' && Tag[3] <= '3') return Tag[3] - '0';
  if (IsDigit(Tag[0]) && (Tag.substr(1) == "CHN" || Tag.substr(1) == "TZ ")) return Tag[0] - '0';
  if (Tag[0] == '1' && IsDigit(Tag[1]) && Tag.substr(2) == "CH") return 10 + (Tag[1] - '0');
  return 4;
}

int ModFixture::PatternCount() const {
  return *std::max_element(OrderTable.begin(), OrderTable.end()) + (PairedPatterns() ? 2 : 1);
}

std::vector<std::uint8_t> ModFixture::Build() const {
  ByteBuilder bytes;
  bytes.Text(Title, 20);
  for (const std::uint16_t words : SampleWords) {
    bytes.Fill(SampleNameWidth)
        .Be16(words)
        .U8(0)  // finetune
        .U8(words == 0 ? 0 : FullVolume)
        .Be16(0)  // repeat start
        .Be16(NoLoopWords);
  }
  bytes.U8(SongLength).U8(127);  // 127: the restart byte most trackers write
  for (const std::uint8_t pattern : OrderTable) bytes.U8(pattern);
  bytes.Text(Tag, 4);

  const bool playsSample = SampleWords[0] != 0;
  const int storedChannels = PairedPatterns() ? 4 : Channels();
  for (int row = 0; row < PatternCount() * RowsPerPattern; ++row) {
    for (int channel = 0; channel < storedChannels; ++channel) {
      const bool note = playsSample && channel == 0 && row % RowsPerNote == 0;
      AppendNote(bytes, note ? 1 : 0, note ? PeriodC2 : 0);
    }
  }
  // A square wave, so that every sample sounds and its bytes never spell a tag.
  for (const std::uint16_t words : SampleWords) {
    for (std::size_t i = 0; i < 2 * std::size_t{words}; ++i) bytes.U8(i % 32 < 16 ? 0x40 : 0xC0);
  }
  return bytes.Build();
}

}  // namespace zephran::testing
