#include "formats/mod.h"

#include <algorithm>
#include <string>
#include <utility>

#include "formats/byte_fields.h"

namespace zephran {

namespace {

constexpr std::int64_t ModHeaderSize = 1084;  // everything up to and including the tag
constexpr std::size_t TitleWidth = 20;
constexpr std::int64_t FirstSampleLengthOffset = 42;
constexpr std::int64_t SampleRecordSize = 30;
constexpr std::int64_t OrderTableOffset = 952;
constexpr std::int64_t PatternRows = 64;
constexpr std::int64_t NoteBytes = 4;  // one channel of one row

// Module offsets of the channel character: the digit before "CHN" and "TZ ", the second
// character of "10CH".."16CH". "M.K." has none.
constexpr std::int64_t DigitBeforeTagAt = ModTagOffset;
constexpr std::int64_t DigitInTagAt = ModTagOffset + 1;

// The text after "Число каналов: "; none for "M.K.", which has no channel line.
std::optional<std::string> ChannelText(ModTag tag, std::uint8_t channelChar) {
  const char digit = static_cast<char>(channelChar);
  switch (tag) {
    case ModTag::MK:
      return std::nullopt;
    case ModTag::OneDigitCh:
      return std::string{'1', digit};
    case ModTag::DigitChn:
    case ModTag::DigitTz:
      break;
  }
  return std::string(1, digit);
}

// Reads the title, the order table and the sample lengths, in that order. True on a short read.
bool ReadModHeader(const OffsetReader& readAt, std::span<std::uint8_t> title, ModLayout& layout) {
  if (readAt(0, title)) return true;
  if (readAt(OrderTableOffset, layout.OrderTable)) return true;
  for (std::size_t k = 0; k < ModSampleCount; ++k) {
    HeaderBytes<2> length;
    const auto at = FirstSampleLengthOffset + SampleRecordSize * static_cast<std::int64_t>(k);
    if (readAt(at, length.Span())) return true;
    layout.SampleWords[k] = length.Be16<0>();
  }
  return false;
}

// Measures the module the hit found, laid out with `layout`'s channels; `channels` is the text
// of its channel line, when it has one.
Recognised MeasureFound(const Hit& hit, ModLayout layout, std::optional<std::string> channels) {
  HeaderBytes<TitleWidth> title;
  if (ReadModHeader(hit.ReadAt, title.Span(), layout)) return Dropped();  // short read
  const std::optional<std::int64_t> size = MeasureMod(layout, hit.Room);
  if (!size) return Dropped();
  return Accepted(
      {.Channels = std::move(channels), .Title = TitleFrom(title.Bytes), .Size = *size});
}

// Measures the module whose tag the hit found; the channel character, when the tag has one,
// lies `channelCharAt` into the module.
Recognised RecogniseTag(const Hit& hit, ModTag tag, std::optional<std::int64_t> channelCharAt) {
  // No room for the header before the tag: the hit cannot be a module.
  if (hit.Start < 0) return Dropped();
  HeaderBytes<1> channelChar;
  if (channelCharAt && hit.ReadAt(*channelCharAt, channelChar.Span())) {
    return Dropped();  // short read
  }
  const std::uint8_t digit = channelChar.U8<0>();
  const std::optional<int> channels = ModChannelCount(tag, digit);
  if (!channels) return Dropped();
  return MeasureFound(hit, {.Channels = *channels}, ChannelText(tag, digit));
}

const ModVariant* FindVariant(std::span<const std::uint8_t> tag) {
  for (const ModVariant& variant : ModVariants) {
    if (std::equal(variant.Tag.begin(), variant.Tag.end(), tag.begin(), tag.end())) {
      return &variant;
    }
  }
  return nullptr;
}

}  // namespace

std::optional<int> ModChannelCount(ModTag tag, std::uint8_t channelChar) {
  const int digit = channelChar - '0';
  switch (tag) {
    case ModTag::MK:
      return 4;
    case ModTag::OneDigitCh:
      return 10 + digit;  // the slot's signature makes the character "0".."6"
    case ModTag::DigitChn:
    case ModTag::DigitTz:
      break;
  }
  if (digit < 1 || digit > 9) return std::nullopt;
  return digit;
}

std::optional<std::int64_t> MeasureMod(const ModLayout& layout, std::int64_t room) {
  const std::int64_t highest =
      *std::max_element(layout.OrderTable.begin(), layout.OrderTable.end());
  const std::int64_t patternChannels =
      layout.PairedPatterns ? layout.Channels / 2 : layout.Channels;
  const std::int64_t patterns = layout.PairedPatterns ? highest + 2 : highest + 1;
  std::int64_t sampleBytes = 0;
  for (const std::uint16_t words : layout.SampleWords) sampleBytes += 2 * std::int64_t{words};
  const std::int64_t size =
      ModHeaderSize + patterns * PatternRows * NoteBytes * patternChannels + sampleBytes;
  if (size > room) return std::nullopt;
  return size;
}

Recognised RecogniseModMk(const Hit& hit) { return RecogniseTag(hit, ModTag::MK, std::nullopt); }

Recognised RecogniseModChn(const Hit& hit) {
  return RecogniseTag(hit, ModTag::DigitChn, DigitBeforeTagAt);
}

Recognised RecogniseMod1xCh(const Hit& hit) {
  return RecogniseTag(hit, ModTag::OneDigitCh, DigitInTagAt);
}

Recognised RecogniseModTz(const Hit& hit) {
  return RecogniseTag(hit, ModTag::DigitTz, DigitBeforeTagAt);
}

Recognised RecogniseModVariant(const Hit& hit) {
  if (hit.Start < 0) return Dropped();
  HeaderBytes<4> tag;
  if (hit.ReadAt(ModTagOffset, tag.Span())) return Dropped();
  const ModVariant* variant = FindVariant(tag.Bytes);
  if (!variant) return Dropped();
  std::optional<std::string> channels;
  if (variant->Channels != 4) channels = std::to_string(variant->Channels);
  return MeasureFound(hit,
                      {.Channels = variant->Channels, .PairedPatterns = variant->PairedPatterns},
                      std::move(channels));
}

namespace {

constexpr std::size_t SongLengthAt = 950;
constexpr std::size_t FirstFinetuneAt = 44;  // then the volume; both in every sample record
constexpr std::size_t FirstVolumeAt = 45;
constexpr std::uint8_t MaxSongLength = 128;
constexpr std::uint8_t MaxPatternNumber = 127;
constexpr std::uint8_t MaxFinetune = 15;
constexpr std::uint8_t MaxVolume = 64;

// True when the byte at `firstAt` of every sample record is at most `most`; false as well when
// a record runs past the header.
bool EverySampleAtMost(std::span<const std::uint8_t> header, std::size_t firstAt,
                       std::uint8_t most) {
  for (std::size_t k = 0; k < ModSampleCount; ++k) {
    const auto value = U8At(header, firstAt + SampleRecordSize * k);
    if (!value || *value > most) return false;
  }
  return true;
}

}  // namespace

StrictBreak StrictMod(const OffsetReader& readAt, std::int64_t) {
  HeaderBytes<ModHeaderSize> header;
  if (readAt(0, header.Span())) return ModRule::SongLength;
  const std::uint8_t songLength = header.U8<SongLengthAt>();
  if (songLength < 1 || songLength > MaxSongLength) return ModRule::SongLength;
  const auto orders = header.Field<OrderTableOffset, ModOrderTableLength>();
  if (*std::max_element(orders.begin(), orders.end()) > MaxPatternNumber) return ModRule::Orders;
  if (!EverySampleAtMost(header.Bytes, FirstFinetuneAt, MaxFinetune)) return ModRule::Finetunes;
  if (!EverySampleAtMost(header.Bytes, FirstVolumeAt, MaxVolume)) return ModRule::Volumes;
  return std::nullopt;
}

}  // namespace zephran
