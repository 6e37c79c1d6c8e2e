#include "formats/mp3.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>
#include <utility>

#include "formats/byte_fields.h"
#include "formats/id3.h"
#include "formats/trailing_tags.h"

namespace zephran {

namespace {

// The 2-bit fields of the header's second byte.
constexpr std::uint8_t ReservedVersion = 1;
constexpr std::uint8_t Mpeg1 = 3;
constexpr std::uint8_t ReservedLayer = 0;
constexpr std::uint8_t Layer3 = 1;
constexpr std::uint8_t Layer1 = 3;

constexpr std::uint8_t FreeFormat = 0;  // bitrate index: the length is not in the header
constexpr std::uint8_t BadBitrate = 15;
constexpr std::uint8_t ReservedSampleRate = 3;

// Kilobits per second by bitrate index, for MPEG 1 layers I, II, III and for MPEG 2 and 2.5
// layer I and layers II and III.
constexpr std::array<std::array<std::uint16_t, 15>, 5> BitratesKbps = {{
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
}};

// Samples per second by version field and sample-rate index.
constexpr std::array<std::array<std::int64_t, 3>, 4> SampleRates = {{
    {11025, 12000, 8000},   // MPEG 2.5
    {0, 0, 0},              // reserved
    {22050, 24000, 16000},  // MPEG 2
    {44100, 48000, 32000},  // MPEG 1
}};

// What frames of one stream share; the bitrate, padding and channel mode may change from frame
// to frame.
struct StreamKind {
  std::uint8_t Version = 0;
  std::uint8_t Layer = 0;
  std::uint8_t SampleRateIndex = 0;

  bool operator==(const StreamKind&) const = default;
};

struct FrameHeader {
  StreamKind Kind;
  std::int64_t Length = 0;  // the header included
  // Where a Layer III frame would hold an encoder's "Xing" or "Info" header (after the side
  // information) and a "VBRI" header (32 bytes after the header); 0 for the other layers.
  std::int64_t XingAt = 0;
  std::int64_t VbriAt = 0;
};

int BitrateRow(const StreamKind& kind) {
  if (kind.Version == Mpeg1) return 3 - kind.Layer;  // layer I, II, III: rows 0, 1, 2
  return kind.Layer == Layer1 ? 3 : 4;
}

std::int64_t SamplesPerFrame(const StreamKind& kind) {
  if (kind.Layer == Layer1) return 384;
  return kind.Layer == Layer3 && kind.Version != Mpeg1 ? 576 : 1152;
}

// A frame carries its samples at the bitrate: samples / 8 × bitrate / sample rate bytes,
// counted in slots of 4 bytes in layer I and of one byte in the others, plus one slot when the
// padding bit is set.
std::int64_t FrameLength(const StreamKind& kind, std::uint8_t bitrateIndex, bool padded) {
  const std::int64_t bitrate = std::int64_t{BitratesKbps[BitrateRow(kind)][bitrateIndex]} * 1000;
  const std::int64_t sampleRate = SampleRates[kind.Version][kind.SampleRateIndex];
  const std::int64_t samples = SamplesPerFrame(kind);
  if (kind.Layer == Layer1) return (samples / 32 * bitrate / sampleRate + padded) * 4;
  return samples / 8 * bitrate / sampleRate + padded;
}

// The frame whose header these are; nullopt when they are no header the walk can take: no
// sync, a reserved version or layer, a bad bitrate or sample rate, or a free-format frame,
// whose length only the position of the next header would tell.
std::optional<FrameHeader> ParseFrameHeader(const HeaderBytes<4>& header) {
  const std::uint8_t b1 = header.U8<1>();
  const std::uint8_t b2 = header.U8<2>();
  if (header.U8<0>() != 0xFF || (b1 & 0xE0) != 0xE0) return std::nullopt;
  const StreamKind kind{.Version = static_cast<std::uint8_t>(b1 >> 3 & 3),
                        .Layer = static_cast<std::uint8_t>(b1 >> 1 & 3),
                        .SampleRateIndex = static_cast<std::uint8_t>(b2 >> 2 & 3)};
  const std::uint8_t bitrateIndex = b2 >> 4;
  if (kind.Version == ReservedVersion || kind.Layer == ReservedLayer ||
      kind.SampleRateIndex == ReservedSampleRate || bitrateIndex == FreeFormat ||
      bitrateIndex == BadBitrate) {
    return std::nullopt;
  }
  FrameHeader frame{.Kind = kind, .Length = FrameLength(kind, bitrateIndex, b2 >> 1 & 1)};
  if (kind.Layer == Layer3) {
    const std::int64_t afterHeader = (b1 & 1) ? 4 : 6;  // a cleared protection bit: a CRC
    const bool mono = (header.U8<3>() >> 6) == 3;
    const std::int64_t sideInformation = kind.Version == Mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    frame.XingAt = afterHeader + sideInformation;
    frame.VbriAt = afterHeader + 32;
  }
  return frame;
}

// An encoder writes a VBR header ("Xing", "Info" or "VBRI") into the first frame of a stream
// only: a frame that holds one begins a stream of its own, even right after a stream of the
// same kind (two files stored back to back).
bool HoldsVbrHeader(const OffsetReader& readAt, std::int64_t at, const FrameHeader& frame) {
  constexpr std::int64_t TagSize = 4;
  if (frame.XingAt == 0 || frame.Length < frame.VbriAt + TagSize) return false;
  std::array<std::uint8_t, 48> bytes{};
  const auto span = std::span(bytes).first(static_cast<std::size_t>(frame.VbriAt + TagSize));
  if (readAt(at, span)) return false;
  const auto tagAt = [&bytes](std::int64_t offset, std::string_view tag) {
    return std::equal(tag.begin(), tag.end(), bytes.begin() + offset);
  };
  return tagAt(frame.XingAt, "Xing") || tagAt(frame.XingAt, "Info") || tagAt(frame.VbriAt, "VBRI");
}

struct FrameWalk {
  std::int64_t End = 0;
  std::int64_t Frames = 0;
};

// The frame at `at` when its header is one the walk can take and the frame lies whole inside
// `room`.
std::optional<FrameHeader> FrameAt(const OffsetReader& readAt, std::int64_t at, std::int64_t room) {
  HeaderBytes<4> bytes;
  if (room - at < static_cast<std::int64_t>(bytes.Bytes.size()) || readAt(at, bytes.Span())) {
    return std::nullopt;
  }
  std::optional<FrameHeader> frame = ParseFrameHeader(bytes);
  if (frame && frame->Length > room - at) return std::nullopt;
  return frame;
}

// Frames back to back from `start`, as long as each header is one of the first frame's stream,
// the frame lies whole inside `room` and, after the first, holds no VBR header. A frame cut off by
// the end of the file is left out: the find ends after the last whole frame, as a cut-off stream
// still plays up to there. One 4-byte read a frame (and one more for a Layer III frame after the
// first, for its VBR header), and each step goes on by at least the shortest frame (24 bytes),
// so a hit on bytes that are no stream costs one read, or two when its first header looks right.
// Whether the stream goes on after a frame depends on that frame and the bytes after it only, so
// the walks of hits on one stream share the rest of it through `chains`: each frame of it is a
// hit, and where every find is dropped (/STRICT) each would otherwise walk the whole rest.
FrameWalk WalkFrames(const OffsetReader& readAt, std::int64_t start, std::int64_t room,
                     const ChainMemo::View& chains) {
  std::optional<FrameHeader> frame = FrameAt(readAt, start, room);
  if (!frame) return {.End = start};
  const ChainMemo::Reached rest = chains.WalkCounted(start, [&](std::int64_t at) {
    // `frame` is the one at `at`: the first, or the one the step before went on to.
    const std::int64_t next = at + frame->Length;
    const StreamKind stream = frame->Kind;
    frame = FrameAt(readAt, next, room);
    if (!frame || frame->Kind != stream || HoldsVbrHeader(readAt, next, *frame)) {
      return ChainMemo::Link::EndsAt(next);  // the next stream begins, or none
    }
    return ChainMemo::Link::To(next);
  });
  return {.End = *rest.End, .Frames = 1 + rest.Links};
}

// The frames from `start` and the tags that follow them at once, in the order writers put them.
// The walks of frames and, on the side, of APE items are shared through `chains`.
std::optional<Mp3Find> MeasureStream(const OffsetReader& readAt, std::int64_t start,
                                     std::int64_t room, std::int64_t minFrames,
                                     const ChainMemo::View& chains) {
  const FrameWalk walk = WalkFrames(readAt, start, room, chains);
  if (walk.Frames < minFrames) return std::nullopt;
  return Mp3Find{.Size = SkipTrailingTags(readAt, walk.End, room, chains.Side()),
                 .Frames = walk.Frames};
}

// The ID3v2 tags at offset 0 and right after it: a tagger that puts a tag of its own in front of
// a tagged file leaves both. At most MaxId3v2TagsInFront tags are taken, so that a hit on a run
// of crafted tags reads a few. Calls `each(reader from it, room from it, its offset)` for each
// tag until it returns true.
template <typename Each>
void ForTagsInFront(const OffsetReader& readAt, std::int64_t room, Each each) {
  std::int64_t at = 0;
  for (int taken = 0; taken < MaxId3v2TagsInFront; ++taken) {
    const OffsetReader fromTag = [&readAt, at](std::int64_t offset, std::span<std::uint8_t> into) {
      return readAt(at + offset, into);
    };
    const std::optional<std::int64_t> size = Id3v2TagSize(fromTag, room - at);
    if (!size || each(fromTag, room - at, at)) return;
    at += *size;
  }
}

// The size of the tags in front together; nullopt when the first does not hold up.
std::optional<std::int64_t> SizeOfTagsInFront(const OffsetReader& readAt, std::int64_t room) {
  std::optional<std::int64_t> size;
  ForTagsInFront(readAt, room,
                 [&size](const OffsetReader& tag, std::int64_t tagRoom, std::int64_t) {
                   size = size.value_or(0) + *Id3v2TagSize(tag, tagRoom);
                   return false;
                 });
  return size;
}

// The title of the first of the tags in front that has one. Only a find needs it: a tag whose
// frames run through many later tags costs its walk once per find, not once per hit.
// The walks of their frames are shared through `frames`.
std::optional<std::string> TitleOfTagsInFront(const OffsetReader& readAt, std::int64_t room,
                                              const ChainMemo::View& frames) {
  std::optional<std::string> title;
  ForTagsInFront(readAt, room, [&](const OffsetReader& tag, std::int64_t tagRoom, std::int64_t at) {
    title = Id3v2Title(tag, tagRoom, frames.At(at));
    return title.has_value();
  });
  return title;
}

}  // namespace

std::optional<Mp3Find> MeasureTaggedMp3(const OffsetReader& readAt, std::int64_t room,
                                        const ChainMemo::View& chains) {
  const std::optional<std::int64_t> tagsSize = SizeOfTagsInFront(readAt, room);
  if (!tagsSize) return std::nullopt;
  std::optional<Mp3Find> find = MeasureStream(readAt, *tagsSize, room, MinTaggedMp3Frames, chains);
  // The ID3 frame walks apart from the MPEG frames (space 0) and the APE items (space 1), in
  // spaces 2 to 4 by version.
  if (find) find->Title = TitleOfTagsInFront(readAt, room, chains.Space(2));
  return find;
}

std::optional<Mp3Find> MeasureUntaggedMp3(const OffsetReader& readAt, std::int64_t room,
                                          const ChainMemo::View& chains) {
  return MeasureStream(readAt, 0, room, MinUntaggedMp3Frames, chains);
}

namespace {

Recognised RecognisedMp3(const std::optional<Mp3Find>& mp3) {
  if (!mp3) return Dropped();
  return Accepted({.Title = Utf8TitleFrom(mp3->Title), .Size = mp3->Size});
}

}  // namespace

Recognised RecogniseTaggedMp3(const Hit& hit) {
  return RecognisedMp3(MeasureTaggedMp3(hit.ReadAt, hit.Room, hit.Chains));
}

Recognised RecogniseUntaggedMp3(const Hit& hit) {
  return RecognisedMp3(MeasureUntaggedMp3(hit.ReadAt, hit.Room, hit.Chains));
}

namespace {

// The bits of the tag's flag byte that each version defines: 2.2 unsynchronised and
// compressed, 2.3 also experimental, 2.4 also the footer.
constexpr std::uint8_t DefinedTagFlags[] = {0xC0, 0xE0, 0xF0};  // versions 2.2, 2.3, 2.4
constexpr std::uint8_t OldestTagVersion = 2;
constexpr std::uint8_t EmphasisMask = 0x03;
constexpr std::uint8_t ReservedEmphasis = 2;

}  // namespace

// The Layer III side information after a frame's header (and CRC), read bit by bit; a read past
// its end gives 0 bits.
class SideInformation {
 public:
  static constexpr std::size_t MaxSize = 32;  // MPEG 1 stereo

  std::span<std::uint8_t> Span(std::size_t size) { return std::span(Bytes_).first(size); }
  std::uint32_t Take(unsigned count) {
    std::uint32_t value = 0;
    for (unsigned i = 0; i < count; ++i, ++Position_) {
      const std::size_t byte = Position_ / 8;
      const std::uint32_t bit = byte < Bytes_.size() ? Bytes_[byte] >> (7 - Position_ % 8) & 1 : 0;
      value = value << 1 | bit;
    }
    return value;
  }

 private:
  std::array<std::uint8_t, MaxSize> Bytes_{};
  std::size_t Position_ = 0;
};

// What a Layer III frame's side information says of its main data: how far before the frame's
// own main data it begins, and how many bits it takes.
struct MainData {
  std::int64_t Begin = 0;  // main_data_begin, in bytes back from the frame's main data
  std::int64_t Bits = 0;   // part2_3_length over every granule and channel
  bool BigValuesFit = true;
};

struct SideInformationLayout {
  std::int64_t Size = 0;
  unsigned BeginBits = 0;
  unsigned PrivateBits = 0;
  unsigned ShareBits = 0;  // scale factor selection information, MPEG 1 only
  int Granules = 0;
  int Channels = 0;
  unsigned GranuleRestBits = 0;  // each granule and channel's bits after part2_3_length
};

SideInformationLayout LayoutOf(const StreamKind& kind, bool mono) {
  const int channels = mono ? 1 : 2;
  if (kind.Version == Mpeg1) {
    return {.Size = mono ? 17 : 32,
            .BeginBits = 9,
            .PrivateBits = mono ? 5u : 3u,
            .ShareBits = 4u * channels,
            .Granules = 2,
            .Channels = channels,
            .GranuleRestBits = 59 - 12};
  }
  return {.Size = mono ? 9 : 17,
          .BeginBits = 8,
          .PrivateBits = mono ? 1u : 2u,
          .ShareBits = 0,
          .Granules = 1,
          .Channels = channels,
          .GranuleRestBits = 63 - 12};
}

constexpr unsigned BigValuesBits = 9;
constexpr std::uint32_t MaxBigValues = 288;  // pairs of the 576 frequency lines

MainData ReadMainData(SideInformation& bits, const SideInformationLayout& layout) {
  MainData data{.Begin = bits.Take(layout.BeginBits)};
  bits.Take(layout.PrivateBits + layout.ShareBits);
  for (int i = 0; i < layout.Granules * layout.Channels; ++i) {
    data.Bits += bits.Take(12);
    data.BigValuesFit = data.BigValuesFit && bits.Take(BigValuesBits) <= MaxBigValues;
    bits.Take(layout.GranuleRestBits - BigValuesBits);
  }
  return data;
}

// The bit reservoir of an untagged Layer III stream, as every encoder fills it: the first frame's
// main data begins in the frame itself (main_data_begin 0), and each later frame's main data
// begins after the main data of the frames before it and ends within its own frame. Random bytes
// behind a frame header give a main_data_begin of up to 511 bytes and part2_3_lengths of up to
// 4,095 bits each, which rarely fit. Streams of other layers are not judged.
bool ReservoirHoldsUp(const OffsetReader& readAt, std::int64_t size) {
  std::int64_t at = 0;
  std::int64_t regionStart = 0;  // where the frame's main data region lies in the reservoir
  std::int64_t usedEnd = 0;      // where the main data of the frames before it ends
  for (int frames = 0; frames < Mp3ReservoirFramesChecked && size - at >= 4; ++frames) {
    HeaderBytes<4> header;
    if (readAt(at, header.Span())) return false;
    const std::optional<FrameHeader> frame = ParseFrameHeader(header);
    if (!frame) break;  // the tags after the frames
    if (frame->Kind.Layer != Layer3) return true;
    const std::int64_t afterHeader = (header.U8<1>() & 1) ? 4 : 6;
    const SideInformationLayout layout = LayoutOf(frame->Kind, (header.U8<3>() >> 6) == 3);
    SideInformation bits;
    if (readAt(at + afterHeader, bits.Span(static_cast<std::size_t>(layout.Size)))) return false;
    const MainData data = ReadMainData(bits, layout);
    const std::int64_t regionSize = frame->Length - afterHeader - layout.Size;
    const std::int64_t begin = regionStart - data.Begin;
    const std::int64_t end = begin + (data.Bits + 7) / 8;
    if (!data.BigValuesFit || begin < usedEnd || end > regionStart + regionSize) return false;
    usedEnd = end;
    regionStart += regionSize;
    at += frame->Length;
  }
  return true;
}

StrictBreak StrictMp3(const OffsetReader& readAt, std::int64_t size) {
  std::int64_t frameAt = 0;
  HeaderBytes<6> tag;  // "ID3", version, revision, flags
  if (readAt(0, tag.Span())) return Mp3Rule::Emphasis;
  if (tag.U8<0>() == 'I' && tag.U8<1>() == 'D' && tag.U8<2>() == '3') {
    // The measure took the tag, so its version is 2 to 4; the frames follow every tag in front.
    const std::optional<std::int64_t> tagsSize = SizeOfTagsInFront(readAt, size);
    if (!tagsSize || (tag.U8<5>() & ~DefinedTagFlags[tag.U8<3>() - OldestTagVersion]) != 0) {
      return Mp3Rule::TagFlags;
    }
    frameAt = *tagsSize;
  }
  HeaderBytes<4> frame;
  if (readAt(frameAt, frame.Span()) || (frame.U8<3>() & EmphasisMask) == ReservedEmphasis) {
    return Mp3Rule::Emphasis;
  }
  if (frameAt == 0 && !ReservoirHoldsUp(readAt, size)) return Mp3Rule::Reservoir;
  return std::nullopt;
}

}  // namespace zephran
