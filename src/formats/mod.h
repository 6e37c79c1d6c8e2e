// ProTracker-family modules: 31 samples, a 128-entry order table and a 4-byte tag at module
// offset 1080 that names the channel count.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "formats/kind.h"
#include "formats/strict.h"

namespace zephran {

inline constexpr std::int64_t ModStep = 4;
inline constexpr std::size_t ModOrderTableLength = 128;
inline constexpr std::size_t ModSampleCount = 31;
// Module offsets of the tag, and of the tag's part after a channel digit ("CHN", "TZ ").
inline constexpr std::int64_t ModTagOffset = 1080;
inline constexpr std::int64_t ModTagAfterDigitOffset = 1081;
// A saved TWILIGHT ZONE copy gets "CHN" in place of "TZ ", after its channel digit.
inline constexpr std::int64_t TwilightZonePatchOffset = 1081;
inline constexpr std::uint8_t StandardChannelTag[] = {'C', 'H', 'N'};
inline constexpr SavedCopyPatch TwilightZonePatch{TwilightZonePatchOffset, StandardChannelTag};

// The four tags: "M.K.", a digit + "CHN", a digit + "TZ " (TWILIGHT ZONE), "1" + digit + "CH".
enum class ModTag { MK, DigitChn, DigitTz, OneDigitCh };

// The channel count a tag gives with its channel character (ignored for "M.K."); nullopt when
// a tag that needs the digits "1".."9" has anything else there.
std::optional<int> ModChannelCount(ModTag tag, std::uint8_t channelChar);

// The tags of the trackers beyond the four families: the same layout with the channel count the
// tag names. StarTrekker's "FLT8" stores each 8-channel pattern as two 4-channel patterns in a
// row, and its order table counts those 4-channel patterns (two per 8-channel one).
struct ModVariant {
  std::string_view Tag;
  int Channels = 4;
  bool PairedPatterns = false;
};

inline constexpr std::array<ModVariant, 12> ModVariants = {{
    {.Tag = "M!K!"},  // ProTracker with more than 64 patterns
    {.Tag = "FLT4"},
    {.Tag = "FLT8", .Channels = 8, .PairedPatterns = true},
    {.Tag = "CD81", .Channels = 8},
    {.Tag = "OKTA", .Channels = 8},
    {.Tag = "OCTA", .Channels = 8},
    {.Tag = "FEST"},  // His Master's Noise
    {.Tag = "M&K!"},
    {.Tag = "TDZ1", .Channels = 1},
    {.Tag = "TDZ2", .Channels = 2},
    {.Tag = "TDZ3", .Channels = 3},
    {.Tag = "CD61", .Channels = 6},
}};

// The header fields that decide a module's size.
struct ModLayout {
  int Channels = 4;
  // "FLT8": the patterns stored are 4-channel halves, and the highest order entry + 2 of them
  // are read, so that the last entry's pair is whole.
  bool PairedPatterns = false;
  std::array<std::uint8_t, ModOrderTableLength> OrderTable{};  // pattern numbers
  std::array<std::uint16_t, ModSampleCount> SampleWords{};     // sample lengths in 2-byte words
};

// The size of a module laid out so, when it fits in the `room` bytes from its start to the end
// of the scanned file. Every order entry counts, also those past the song length.
std::optional<std::int64_t> MeasureMod(const ModLayout& layout, std::int64_t room);

// The four recognisers, one per tag; "1" + digit + "CH" serves the seven slots "10CH".."16CH".
Recognised RecogniseModMk(const Hit& hit);
Recognised RecogniseModChn(const Hit& hit);
Recognised RecogniseMod1xCh(const Hit& hit);
Recognised RecogniseModTz(const Hit& hit);
// One recogniser for every tag of ModVariants: it reads the tag to learn the channels.
Recognised RecogniseModVariant(const Hit& hit);

// What /STRICT holds a module's header to. ProTracker and its successors store at most 128
// patterns and a song of 1 to 128 positions; a sample's finetune is a nibble, its volume 0..64.
// Loop points are not judged: early trackers stored loop starts in bytes, not words.
struct ModRule {
  static constexpr std::string_view SongLength = "song length 1 to 128";
  static constexpr std::string_view Orders = "order entries 0 to 127";
  static constexpr std::string_view Finetunes = "sample finetunes 0 to 15";
  static constexpr std::string_view Volumes = "sample volumes 0 to 64";
};

// The rules for every tag: "M.K.", digit + "CHN", digit + "TZ ", "1" + digit + "CH" and the
// variants.
StrictBreak StrictMod(const OffsetReader& readAt, std::int64_t size);

}  // namespace zephran
