// Builds MPEG audio frames, ID3v2 tags of versions 2.2 to 2.4, APE tags and ID3v1 tags. Needs
// only the standard library and the byte builder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zephran::testing {

// The header's version field.
enum class MpegVersion : std::uint8_t { Mpeg25 = 0, Reserved = 1, Mpeg2 = 2, Mpeg1 = 3 };

// The header's layer field (layer III is 1, layer I is 3).
enum class MpegLayer : std::uint8_t { Reserved = 0, III = 1, II = 2, I = 3 };

// A frame of silence (zero bytes after the header): by default MPEG 1 layer III, 128 kbit/s,
// 44,100 Hz, joint stereo, 417 bytes.
struct MpegFrame {
  MpegVersion Version = MpegVersion::Mpeg1;
  MpegLayer Layer = MpegLayer::III;
  std::uint8_t BitrateIndex = 9;     // 0 is free format, 15 is bad
  std::uint8_t SampleRateIndex = 0;  // 3 is reserved
  bool Padded = false;
  bool Crc = false;                  // the protection bit cleared and two CRC bytes after it
  std::uint8_t ChannelMode = 1;      // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
  std::optional<std::size_t> Bytes;  // bytes to write when not Length(): a frame cut off

  // The length its header gives. A free-format or invalid frame gets 100 bytes.
  std::size_t Length() const;
  std::vector<std::uint8_t> Header() const;
  std::vector<std::uint8_t> Build() const;
};

// `count` copies of a frame, back to back.
std::vector<std::uint8_t> Frames(const MpegFrame& frame, int count);

// The VBR header frames that encoders put first: a frame of silence whose side information is
// followed by "Xing" or "Info" (frame count, byte count), or that holds "VBRI" 32 bytes after
// its header.
enum class VbrHeader { Xing, Info, Vbri };
std::vector<std::uint8_t> VbrHeaderFrame(const MpegFrame& frame, VbrHeader kind,
                                         std::uint32_t frames, std::uint32_t bytes);

// How a text frame's text is stored: the encoding byte and the byte order.
enum class Id3TextForm { Latin1, Utf16LeWithBom, Utf16BeWithBom, Utf16Be, Utf8 };

struct Id3Frame {
  std::string Id = "TIT2";  // three characters in version 2.2
  std::vector<std::uint8_t> Content;
  std::uint8_t FormatFlags = 0;  // the second flag byte (versions 2.3 and 2.4)
};

// A text frame of `text` in the given form, with its terminator.
Id3Frame Id3Text(std::string id, Id3TextForm form, std::u32string_view text);

struct Id3v2Fixture {
  // Every field has a valid default: a version 2.3 tag with the title "demo" and 16 bytes of
  // padding, 10 + 15 + 16 bytes in all.
  std::uint8_t Version = 3;
  // Versions 2.2 and 2.3: the whole body unsynchronised. Version 2.4: the tag's flag set and
  // each frame's content unsynchronised (each frame then also gets its own flag when
  // FrameFlagsToo).
  bool Unsynchronised = false;
  bool FrameFlagsToo = false;
  bool ExtendedHeader = false;  // versions 2.3 and 2.4
  bool Footer = false;          // version 2.4
  std::uint8_t ExtraFlags = 0;  // header flag bits set as they are
  std::vector<Id3Frame> Frames = {Id3Text("TIT2", Id3TextForm::Latin1, U"demo")};
  std::size_t Padding = 16;
  std::optional<std::uint32_t> StoredSize;  // the size field when not the body's size

  std::vector<std::uint8_t> Build() const;
};

// Inserts a zero byte after every FFh that is followed by 111xxxxxb or by 00h, and after a last
// FFh.
std::vector<std::uint8_t> Unsynchronise(const std::vector<std::uint8_t>& bytes);

struct ApeItem {
  std::string Key;
  std::string Value;
};

struct ApeTagFixture {
  bool Header = true;
  std::uint32_t Version = 2000;
  std::vector<ApeItem> Items = {{"Title", "demo"}, {"Artist", "ZEPHRAN"}};
  std::optional<std::uint32_t> StoredSize;  // the footer's tag size when not the real one

  std::vector<std::uint8_t> Build() const;
};

// "TAG", then title, artist, album, year, comment and genre: 128 bytes.
std::vector<std::uint8_t> Id3v1Tag(const std::string& title);

}  // namespace zephran::testing
