#include "formats/mod.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "extract/find_report.h"
#include "extract/offer_save.h"
#include "extract/output_name.h"
#include "formats/byte_fields.h"
#include "formats/recognisers.h"
#include "scan/block_io.h"

namespace zephran {

namespace {

constexpr std::int64_t ModHeaderSize = 1084;  // everything up to and including the tag
constexpr std::size_t TitleWidth = 20;
constexpr std::int64_t FirstSampleLengthOffset = 42;
constexpr std::int64_t SampleRecordSize = 30;
constexpr std::int64_t OrderTableOffset = 952;
constexpr std::int64_t PatternRows = 64;
constexpr std::int64_t NoteBytes = 4;  // one channel of one row

// What sets the four recognisers apart.
struct ModVariant {
  ModTag Tag;
  // Module offset of the signature's first byte: the module starts this far before the hit.
  std::int64_t SignatureOffset;
  // Where the channel character lies, relative to the hit; none for "M.K.".
  std::optional<std::int64_t> ChannelCharFromHit;
  std::string_view Kind;
};

constexpr ModVariant MkVariant{ModTag::MK, 1080, std::nullopt, "Найден стандартный MOD"};
constexpr ModVariant ChnVariant{ModTag::DigitChn, 1081, -1, "Найден MOD"};
constexpr ModVariant TzVariant{ModTag::DigitTz, 1081, -1, "Найден MOD от TWILIGHT ZONE"};
constexpr ModVariant OneDigitChVariant{ModTag::OneDigitCh, 1080, 1, "Найден MOD"};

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
bool ReadModHeader(RunState& run, std::int64_t start, std::span<std::uint8_t> title,
                   ModLayout& layout) {
  if (ReadQuiet(run, start, title)) return true;
  if (ReadQuiet(run, start + OrderTableOffset, layout.OrderTable)) return true;
  for (std::size_t k = 0; k < ModSampleCount; ++k) {
    HeaderBytes<2> length;
    const auto at =
        start + FirstSampleLengthOffset + SampleRecordSize * static_cast<std::int64_t>(k);
    if (ReadQuiet(run, at, length.Span())) return true;
    layout.SampleWords[k] = length.Be16<0>();
  }
  return false;
}

// Measures the module around the hit and, when it holds up, reports it and offers it for saving.
// True when this save created the output file. Leaves the step to the caller.
bool ExamineHit(RunState& run, const ModVariant& variant) {
  // No room for the header before the tag: the hit cannot be a module.
  if (run.ScanCursor < variant.SignatureOffset) return false;
  const std::int64_t start = run.ScanCursor - variant.SignatureOffset;
  HeaderBytes<1> channelChar;
  if (variant.ChannelCharFromHit &&
      ReadQuiet(run, run.ScanCursor + *variant.ChannelCharFromHit, channelChar.Span())) {
    return false;  // short read: the hit is dropped
  }
  const std::uint8_t digit = channelChar.U8<0>();
  const std::optional<int> channels = ModChannelCount(variant.Tag, digit);
  if (!channels) return false;
  ModLayout layout{.Channels = *channels};
  HeaderBytes<TitleWidth> title;
  if (ReadModHeader(run, start, title.Span(), layout)) return false;  // short read
  const std::optional<std::int64_t> size = MeasureMod(layout, run.FileSizeSnapshot - start);
  if (!size || !KeptByStrictRun(run, StrictMod, start, *size)) return false;
  PrintFindReport(run, {.Kind = variant.Kind,
                        .Channels = ChannelText(variant.Tag, digit),
                        .Title = FindTitle{title.Bytes},
                        .Size = *size,
                        .Start = start});
  return OfferSave(run, start, *size, ".mod");
}

// Stands in for a saved copy that could not be opened: its writes all fall short, so the failure
// is reported exactly as a short write is.
class UnopenedFile final : public File {
 public:
  std::int64_t Size() override { return -1; }
  std::size_t ReadAt(std::int64_t, std::span<std::uint8_t>) override { return 0; }
  std::size_t WriteAt(std::int64_t, std::span<const std::uint8_t>) override { return 0; }
};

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
  const std::int64_t patternBytes = PatternRows * NoteBytes * layout.Channels;
  std::int64_t sampleBytes = 0;
  for (const std::uint16_t words : layout.SampleWords) sampleBytes += 2 * std::int64_t{words};
  const std::int64_t size = ModHeaderSize + (highest + 1) * patternBytes + sampleBytes;
  if (size > room) return std::nullopt;
  return size;
}

void PatchTwilightZone(RunState& run, std::uint16_t number) {
  static constexpr std::uint8_t StandardTag[] = {'C', 'H', 'N'};
  std::unique_ptr<File> copy = run.Files.OpenForPatching(MakeOutputName(number) + ".mod");
  if (!copy) copy = std::make_unique<UnopenedFile>();
  // A failure has been reported and has ended the scan of the file; nothing more to do.
  (void)WriteChecked(run, *copy, TwilightZonePatchOffset, StandardTag);
}

void RecogniseModMk(RunState& run) {
  ExamineHit(run, MkVariant);
  run.ScanCursor += ModStep;
}

void RecogniseModChn(RunState& run) {
  ExamineHit(run, ChnVariant);
  run.ScanCursor += ModStep;
}

void RecogniseMod1xCh(RunState& run) {
  ExamineHit(run, OneDigitChVariant);
  run.ScanCursor += ModStep;
}

void RecogniseModTz(RunState& run) {
  // OfferSave has just used the number before the counter's current value (modulo 2^16).
  if (ExamineHit(run, TzVariant)) {
    PatchTwilightZone(run, static_cast<std::uint16_t>(run.OutputCounter - 1));
  }
  run.ScanCursor += ModStep;
}

namespace {

constexpr std::size_t SongLengthAt = 950;
constexpr std::size_t FirstFinetuneAt = 44;  // then the volume; both in every sample record
constexpr std::size_t FirstVolumeAt = 45;
constexpr std::uint8_t MaxSongLength = 128;
constexpr std::uint8_t MaxPatternNumber = 127;
constexpr std::uint8_t MaxFinetune = 15;
constexpr std::uint8_t MaxVolume = 64;

// True when the byte at `firstAt` of every sample record is at most `most`.
bool EverySampleAtMost(std::span<const std::uint8_t> header, std::size_t firstAt,
                       std::uint8_t most) {
  for (std::size_t k = 0; k < ModSampleCount; ++k) {
    if (*U8At(header, firstAt + SampleRecordSize * k) > most) return false;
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
