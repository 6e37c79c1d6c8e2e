// The ID3v2 tag in front of an MPEG audio stream: how many bytes it takes, and its title.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "formats/chain_memo.h"
#include "formats/offset_reader.h"

namespace zephran {

// A title longer than this many characters is cut after them.
inline constexpr std::size_t MaxId3TitleCharacters = 255;

struct Id3v2Tag {
  std::int64_t Size = 0;             // the header, the frames with their padding, the footer
  std::optional<std::string> Title;  // TIT2 (TT2 in version 2.2) as UTF-8; none when empty
};

// The tag that starts at offset 0 with "ID3", versions 2.2 to 2.4. nullopt when the header is
// not one of such a tag (another version, a size byte of 80h or more), when the tag runs past
// `room` bytes, or on a short read of the header.
std::optional<Id3v2Tag> ReadId3v2Tag(const OffsetReader& readAt, std::int64_t room);

// The same tag's size alone, from its header: the title's walk through the frames is left for
// the finds that need it.
std::optional<std::int64_t> Id3v2TagSize(const OffsetReader& readAt, std::int64_t room);
// The title of the tag at offset 0, whose size Id3v2TagSize gave. `frames` shares the walks of
// frame headers among the tags of one file (tags whose frames run through later tags); a view
// of its own, whose offset 0 is the tag's first byte.
std::optional<std::string> Id3v2Title(const OffsetReader& readAt, std::int64_t room,
                                      const ChainMemo::View& frames = NoChainMemo());

}  // namespace zephran
