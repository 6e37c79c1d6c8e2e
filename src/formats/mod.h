// ProTracker-family modules: 31 samples, a 128-entry order table and a 4-byte tag at module
// offset 1080 that names the channel count.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "formats/strict.h"

namespace zephran {

struct RunState;

inline constexpr std::int64_t ModStep = 4;
inline constexpr std::size_t ModOrderTableLength = 128;
inline constexpr std::size_t ModSampleCount = 31;
// Where a saved TWILIGHT ZONE copy gets "CHN" in place of "TZ ", after its channel digit.
inline constexpr std::int64_t TwilightZonePatchOffset = 1081;

// The four tags: "M.K.", a digit + "CHN", a digit + "TZ " (TWILIGHT ZONE), "1" + digit + "CH".
enum class ModTag { MK, DigitChn, DigitTz, OneDigitCh };

// The channel count a tag gives with its channel character (ignored for "M.K."); nullopt when
// a tag that needs the digits "1".."9" has anything else there.
std::optional<int> ModChannelCount(ModTag tag, std::uint8_t channelChar);

// The header fields that decide a module's size.
struct ModLayout {
  int Channels = 4;
  std::array<std::uint8_t, ModOrderTableLength> OrderTable{};  // pattern numbers
  std::array<std::uint16_t, ModSampleCount> SampleWords{};     // sample lengths in 2-byte words
};

// The size of a module laid out so, when it fits in the `room` bytes from its start to the end
// of the scanned file. Every order entry counts, also those past the song length.
std::optional<std::int64_t> MeasureMod(const ModLayout& layout, std::int64_t room);

// Writes "CHN" over the "TZ " tag of the saved copy mus_<number>.mod. A copy that cannot be
// opened for patching fails as a short write does.
void PatchTwilightZone(RunState& run, std::uint16_t number);

// What /STRICT holds a module's header to. ProTracker and its successors store at most 128
// patterns and a song of 1 to 128 positions; a sample's finetune is a nibble, its volume 0..64.
// Loop points are not judged: early trackers stored loop starts in bytes, not words.
struct ModRule {
  static constexpr std::string_view SongLength = "song length 1 to 128";
  static constexpr std::string_view Orders = "order entries 0 to 127";
  static constexpr std::string_view Finetunes = "sample finetunes 0 to 15";
  static constexpr std::string_view Volumes = "sample volumes 0 to 64";
};

// The rules for every tag: "M.K.", digit + "CHN", digit + "TZ " and "1" + digit + "CH".
StrictBreak StrictMod(const OffsetReader& readAt, std::int64_t size);

}  // namespace zephran
