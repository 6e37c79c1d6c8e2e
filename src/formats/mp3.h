// MPEG audio streams (MPEG 1, 2 and 2.5, layers I to III): the frames are walked by the
// lengths their headers give, behind an ID3v2 tag or from a frame header, and the APEv2 and
// ID3v1 tags right after the last frame belong to the find.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/kind.h"
#include "formats/offset_reader.h"
#include "formats/strict.h"

namespace zephran {

inline constexpr std::int64_t TaggedMp3Step = 3;    // "ID3"
inline constexpr std::int64_t UntaggedMp3Step = 2;  // the sync byte and the next header byte
inline constexpr std::string_view Mp3Kind = "Найден MP3";
inline constexpr std::string_view Mp3Extension = ".mp3";

// Frames of one stream (one version, layer and sample rate) that a find needs. Without a tag
// in front a stream must show one frame more, since its hit is two bytes that binary data holds
// often, where "ID3" with a valid tag header is rare.
inline constexpr std::int64_t MinTaggedMp3Frames = 3;
inline constexpr std::int64_t MinUntaggedMp3Frames = 4;

struct Mp3Find {
  std::int64_t Size = 0;             // from the hit to the end of the last trailing tag
  std::optional<std::string> Title;  // the ID3v2 title as UTF-8
  std::int64_t Frames = 0;           // every frame walked, a VBR header frame included
};

// ID3v2 tags back to back in front of the frames, all of them taken into the find.
inline constexpr int MaxId3v2TagsInFront = 4;

// The find at an "ID3" hit: the tag and the ID3v2 tags right after it (up to
// MaxId3v2TagsInFront in all; the title is the first one's that has a title), the frames right
// after them, the trailing tags. `room` is the number of bytes from the hit to the end of the
// file. nullopt when the first tag does not hold up or runs past the end, or fewer than
// MinTaggedMp3Frames frames follow the tags.
// `chains` shares the walks of frames and of APE items among the hits of one file.
std::optional<Mp3Find> MeasureTaggedMp3(const OffsetReader& readAt, std::int64_t room,
                                        const ChainMemo::View& chains = NoChainMemo());

// The find at a frame header: the frames from the hit, the trailing tags. nullopt when fewer
// than MinUntaggedMp3Frames frames are walked.
std::optional<Mp3Find> MeasureUntaggedMp3(const OffsetReader& readAt, std::int64_t room,
                                          const ChainMemo::View& chains = NoChainMemo());

// The streams at an "ID3" hit and at a frame header hit, with the tag's title as UTF-8.
Recognised RecogniseTaggedMp3(const Hit& hit);
Recognised RecogniseUntaggedMp3(const Hit& hit);

// What /STRICT holds an MPEG audio find to beyond its frame walk: an ID3v2 tag in front sets no
// flag its version leaves undefined, and the first frame's emphasis is not the reserved value. A
// Layer III stream without a tag also fills its bit reservoir as encoders do: the first frame's
// main data begin at 0, each later frame's main data follow those of the frames before it and end
// within the frame, and no granule counts more than 288 big value pairs, in the first
// Mp3ReservoirFramesChecked frames: they tell a stream from bytes that only look like headers.
inline constexpr int Mp3ReservoirFramesChecked = 64;
struct Mp3Rule {
  static constexpr std::string_view TagFlags = "ID3v2 flags that the tag's version defines";
  static constexpr std::string_view Emphasis = "an emphasis that exists in the first frame";
  static constexpr std::string_view Reservoir = "main data that fit the bit reservoir";
};

// For the tagged and the untagged finds alike: a find that opens with "ID3" has its tag checked
// and its first frame right after the tag.
StrictBreak StrictMp3(const OffsetReader& readAt, std::int64_t size);

}  // namespace zephran
