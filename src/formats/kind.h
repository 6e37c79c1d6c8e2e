// The shape every kind takes: a recogniser that measures a hit through a read callback and
// returns a find or a drop, and the row of the kind table that binds it to its signature.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "formats/chain_memo.h"
#include "formats/find.h"
#include "formats/offset_reader.h"
#include "formats/strict.h"

namespace zephran {

// Where a kind that announces its find while it reads it shows the lines known so far; the
// glue fills in the kind, extension and start.
class FindAnnouncer {
 public:
  virtual void Show(const Find& soFar) = 0;

 protected:
  ~FindAnnouncer() = default;
};

// A hit as a recogniser sees it.
struct Hit {
  const OffsetReader& ReadAt;  // offsets count from the find's first byte
  // Absolute offset of the find's first byte: the hit less the row's SignatureOffset, and so
  // negative when the signature lies too close to the start of the file for its header.
  std::int64_t Start = 0;
  std::int64_t Room = 0;    // bytes from Start to the end of the scanned file
  FindAnnouncer& Announce;  // for a find shown before it is measured (XM)
  // What earlier walks along the row's chain of blocks came to (MIDI, VOC); remembers nothing
  // for a row without one.
  ChainMemo::View Chains = NoChainMemo();
};

// What a recogniser makes of a hit: a find (kind and extension left empty take the row's), or
// a drop, which shows nothing more. The cursor then moves on by the row's step, or by the
// step the recogniser names.
struct Recognised {
  std::optional<Find> Found;
  std::optional<std::int64_t> Step;
};

inline Recognised Accepted(Find find) { return {std::move(find), std::nullopt}; }
inline Recognised Dropped(std::optional<std::int64_t> step = std::nullopt) {
  return {std::nullopt, step};
}
// A find of the measured size and nothing more, or a drop where the measure found none.
inline Recognised AcceptedSize(std::optional<std::int64_t> size) {
  if (!size) return Dropped();
  return Accepted({.Size = *size});
}

using KindRecogniser = Recognised (*)(const Hit& hit);

// The kinds whose finds claim their bytes: a hit of the kind that lies inside the last find of
// the kind in the same file is dropped before its recogniser runs. MPEG audio has no marker of
// a stream's start, so without this every frame of a found stream would start a stream of its
// own; the second stream of a multiplexed Ogg group begins with a page that is a valid start of
// a stream by itself.
enum class ClaimKind { Mp3, Ogg };
inline constexpr std::size_t ClaimKindCount = 2;

// The bytes [Begin, End) of the file under scan that the last find of a claiming kind took.
struct ClaimedBytes {
  std::int64_t Begin = 0;
  std::int64_t End = 0;

  bool Hold(std::int64_t position) const { return position >= Begin && position < End; }
};

// What the finds of each claiming kind took in the file under scan; empty when its scan begins.
using FileClaims = std::array<ClaimedBytes, ClaimKindCount>;

// Bytes written over a saved copy once its save has created it (TWILIGHT ZONE modules get
// their tag made standard).
struct SavedCopyPatch {
  std::int64_t Offset;
  std::span<const std::uint8_t> Bytes;
};

// One signature slot: what is searched for, what enables it, and who measures its hits.
struct KindRow {
  std::string_view Name;                     // the kind for scripts: "MOD", "WAV", ...
  std::string_view Signature;                // any bytes, 1 to MaxSignatureLength of them
  std::array<std::string_view, 2> Switches;  // the switch texts that enable the slot
  KindRecogniser Recognise;
  std::string_view Extension;  // of the output names of its finds
  std::string_view Kind;       // the report's kind line
  std::int64_t Step;           // added to the cursor after every hit, found or not
  // How far into the find the signature lies: its first byte is this far before the hit.
  std::int64_t SignatureOffset = 0;
  std::optional<SavedCopyPatch> PatchAfterSave{};
  // The memo of chain walks its hits share, for a kind that walks a chain of blocks.
  std::optional<ChainKind> Chains{};
  // The claim its finds make and its hits respect, for a kind whose finds hold hits of its own.
  std::optional<ClaimKind> Claims{};
  // The header rules of /STRICT, which every find of the row must keep in a strict run.
  StrictCheck Strict = nullptr;
};

// A title field as the report shows it.
inline FindTitle TitleFrom(std::span<const std::uint8_t> field,
                           TitlePlacement placement = TitlePlacement::SameLine) {
  return {.Bytes = {field.begin(), field.end()}, .Placement = placement};
}

// A title the format stores as UTF-8 text (a Vorbis comment, an ID3v2 frame), when it has one.
inline std::optional<FindTitle> Utf8TitleFrom(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return FindTitle{.Bytes = {text->begin(), text->end()}, .Encoding = TitleEncoding::Utf8};
}

// A size that is a find: non-zero and within the `room` bytes from the find's start to the end
// of the scanned file.
inline std::optional<std::int64_t> FitNonEmpty(std::int64_t size, std::int64_t room) {
  if (size == 0 || size > room) return std::nullopt;
  return size;
}

}  // namespace zephran
