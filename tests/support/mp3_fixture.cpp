/*
 * Turns field values into the bytes of MPEG audio frames and of ID3v2, APE and ID3v1 tags.
 * Length() works out a frame's size from its header fields, Build() fills the frame to that size,
 * and VbrHeaderFrame() writes frame and byte counts over part of the silence. Id3Text() makes a
 * text frame's content, FrameBytes() wraps it for the tag's version, and Id3v2Fixture::Build()
 * joins the frames and puts the tag header in front. Nothing is kept between calls; the optional
 * fields Bytes and StoredSize let the written length or size field differ from the computed one.
 */
#include "support/mp3_fixture.h"

#include <array>
#include <stdexcept>

#include "support/byte_builder.h"

namespace zephran::testing {

namespace {

constexpr std::size_t InvalidFrameBytes = 100;

// Kilobits per second by bitrate index: MPEG 1 layers I, II, III; MPEG 2 and 2.5 layer I, and
// layers II and III.
constexpr std::array<std::array<int, 15>, 5> Kbps = {{
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
}};

// The MPEG 1 rate halved for MPEG 2 and quartered for 2.5: index 0 gives 44100, 22050 or 11025.
// The index must be below 3, so Length() calls IsValid() first.
int SampleRate(const MpegFrame& frame) {
  constexpr std::array<int, 3> Mpeg1Rates = {44100, 48000, 32000};
  const int rate = Mpeg1Rates[frame.SampleRateIndex];
  if (frame.Version == MpegVersion::Mpeg1) return rate;
  return frame.Version == MpegVersion::Mpeg2 ? rate / 2 : rate / 4;
}

// Guards the table lookups: bitrate index 15 and sample rate index 3 lie past the ends of their
// arrays, and bitrate index 0 would give a length of zero.
bool IsValid(const MpegFrame& frame) {
  return frame.Version != MpegVersion::Reserved && frame.Layer != MpegLayer::Reserved &&
         frame.BitrateIndex > 0 && frame.BitrateIndex < 15 && frame.SampleRateIndex < 3;
}

// Side information after the header (and CRC) of a layer III frame: 32 or 17 bytes in MPEG 1,
// 17 or 9 in MPEG 2 and 2.5, for stereo and mono.
std::size_t SideInformationSize(const MpegFrame& frame) {
  const bool mono = frame.ChannelMode == 3;
  if (frame.Version == MpegVersion::Mpeg1) return mono ? 17 : 32;
  return mono ? 9 : 17;
}

// The lead byte tells how many bytes follow, and each following byte carries six bits under the
// mark 10xxxxxx. U+20AC becomes E2 82 AC.
void AppendUtf8(std::vector<std::uint8_t>& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<std::uint8_t>(c));
  } else if (c < 0x800) {
    out.insert(out.end(), {static_cast<std::uint8_t>(0xC0 | c >> 6),
                           static_cast<std::uint8_t>(0x80 | (c & 0x3F))});
  } else if (c < 0x10000) {
    out.insert(out.end(), {static_cast<std::uint8_t>(0xE0 | c >> 12),
                           static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F)),
                           static_cast<std::uint8_t>(0x80 | (c & 0x3F))});
  } else {
    out.insert(out.end(), {static_cast<std::uint8_t>(0xF0 | c >> 18),
                           static_cast<std::uint8_t>(0x80 | (c >> 12 & 0x3F)),
                           static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F)),
                           static_cast<std::uint8_t>(0x80 | (c & 0x3F))});
  }
}

void AppendUtf16(std::vector<std::uint8_t>& out, char32_t c, bool bigEndian) {
  const auto unit = [&](char32_t u) {
    const auto high = static_cast<std::uint8_t>(u >> 8);
    const auto low = static_cast<std::uint8_t>(u & 0xFF);
    out.insert(out.end(), bigEndian ? std::initializer_list<std::uint8_t>{high, low}
                                    : std::initializer_list<std::uint8_t>{low, high});
  };
  if (c < 0x10000) {
    unit(c);
  } else {
    // Characters beyond FFFFh need a surrogate pair: ten high bits, then ten low bits, of the
    // value less 10000h. U+1F600 leaves F600h and becomes D83D DE00.
    unit(0xD800 + ((c - 0x10000) >> 10));
    unit(0xDC00 + ((c - 0x10000) & 0x3FF));
  }
}

// Spreads the low 28 bits over four bytes of seven bits, so that no size byte can look like the
// FFh of an audio sync. 257 becomes 00 00 02 01; higher bits are dropped.
ByteBuilder& Syncsafe(ByteBuilder& out, std::uint32_t value) {
  return out.U8(value >> 21 & 0x7F).U8(value >> 14 & 0x7F).U8(value >> 7 & 0x7F).U8(value & 0x7F);
}

std::vector<std::uint8_t> FrameBytes(const Id3v2Fixture& tag, const Id3Frame& frame) {
  const bool unsynchronisedFrame = tag.Version == 4 && tag.Unsynchronised;
  // The content is unsynchronised before it is measured, because the size field counts the stored
  // bytes, inserted zeros included.
  const std::vector<std::uint8_t> content =
      unsynchronisedFrame ? Unsynchronise(frame.Content) : frame.Content;
  const auto size = static_cast<std::uint32_t>(content.size());
  ByteBuilder out;
  out.Ascii(frame.Id);
  if (tag.Version == 2) {
    // Version 2.2 has a three-byte size and no flag bytes, so its frame header is 6 bytes long;
    // the later ones are 10.
    out.U8(size >> 16 & 0xFF).U8(size >> 8 & 0xFF).U8(size & 0xFF);
  } else {
    if (tag.Version == 3) {
      out.Be32(size);
    } else {
      Syncsafe(out, size);
    }
    const std::uint8_t ownFlag = unsynchronisedFrame && tag.FrameFlagsToo ? 0x02 : 0;
    out.U8(0).U8(frame.FormatFlags | ownFlag);
  }
  return out.Append(content).Build();
}

}  // namespace

std::size_t MpegFrame::Length() const {
  if (!IsValid(*this)) return InvalidFrameBytes;
  const bool mpeg1 = Version == MpegVersion::Mpeg1;
  const int row = Layer == MpegLayer::I ? (mpeg1 ? 0 : 3) : mpeg1 ? 3 - static_cast<int>(Layer) : 4;
  const long bitsPerSecond = Kbps[row][BitrateIndex] * 1000L;
  const long rate = SampleRate(*this);
  switch (Layer) {
    case MpegLayer::I:
      return static_cast<std::size_t>((12 * bitsPerSecond / rate + Padded) * 4);
    case MpegLayer::II:
      return static_cast<std::size_t>(144 * bitsPerSecond / rate + Padded);
    default:
      // The division drops the fraction before the padding byte is added: 144 * 128000 / 44100 is
      // 417.96, so 417 bytes, or 418 when padded.
      return static_cast<std::size_t>((mpeg1 ? 144 : 72) * bitsPerSecond / rate + Padded);
  }
}

// Writes the fields unchecked, so reserved and bad values reach the output too. The defaults give
// FF FB 90 44; the lowest bit of the second byte is set when there is no CRC.
std::vector<std::uint8_t> MpegFrame::Header() const {
  return ByteBuilder()
      .U8(0xFF)
      .U8(0xE0 | static_cast<int>(Version) << 3 | static_cast<int>(Layer) << 1 | (Crc ? 0 : 1))
      .U8(BitrateIndex << 4 | SampleRateIndex << 2 | (Padded ? 2 : 0))
      .U8(ChannelMode << 6 | 0x04)  // original
      .Build();
}

std::vector<std::uint8_t> MpegFrame::Build() const {
  ByteBuilder out;
  out.Append(Header());
  // A fixed number that fills the CRC's place, not a checksum of the frame.
  if (Crc) out.Be16(0x1234);
  const std::size_t size = Bytes.value_or(Length());
  // A size shorter than the header and CRC cuts into them: Bytes = 3 leaves the first three header
  // bytes.
  if (size < out.Size())
    return std::vector<std::uint8_t>(out.Bytes().begin(), out.Bytes().begin() + size);
  return out.PadTo(size).Build();
}

std::vector<std::uint8_t> Frames(const MpegFrame& frame, int count) {
  ByteBuilder out;
  for (int i = 0; i < count; ++i) out.Append(frame.Build());
  return out.Build();
}

std::vector<std::uint8_t> VbrHeaderFrame(const MpegFrame& frame, VbrHeader kind,
                                         std::uint32_t frames, std::uint32_t bytes) {
  ByteBuilder out;
  out.Append(frame.Build());
  const std::size_t afterHeader = 4 + (frame.Crc ? 2 : 0);
  if (kind == VbrHeader::Vbri) {
    // The offsets count from the end of the header and CRC. The bytes between the version and the
    // byte count stay as the frame had them.
    out.PutAsciiAt(afterHeader + 32, "VBRI")
        .PutBe16At(afterHeader + 36, 1)  // version
        .PutBe32At(afterHeader + 42, bytes)
        .PutBe32At(afterHeader + 46, frames);
  } else {
    // In an MPEG 1 stereo frame without CRC the mark is at 4 + 32 = 36, the frame count at 44 and
    // the byte count at 48. In mono the mark moves to 4 + 17 = 21.
    const std::size_t at = afterHeader + SideInformationSize(frame);
    out.PutAsciiAt(at, kind == VbrHeader::Xing ? "Xing" : "Info")
        .PutBe32At(at + 4, 3)  // frame and byte counts present
        .PutBe32At(at + 8, frames)
        .PutBe32At(at + 12, bytes);
  }
  // The result has to keep the length its header gives, or a reader stepping by that length would
  // miss the next frame.
  if (out.Size() != frame.Length()) throw std::logic_error("VBR header does not fit its frame");
  return out.Build();
}

Id3Frame Id3Text(std::string id, Id3TextForm form, std::u32string_view text) {
  std::vector<std::uint8_t> content;
  switch (form) {
    case Id3TextForm::Latin1:
      content.push_back(0);
      for (const char32_t c : text) {
        // Latin-1 bytes equal the code points up to FFh; a larger one would lose its high bits in
        // the cast.
        if (c > 0xFF) throw std::logic_error("not a Latin-1 character");
        content.push_back(static_cast<std::uint8_t>(c));
      }
      content.push_back(0);
      break;
    case Id3TextForm::Utf16LeWithBom:
    case Id3TextForm::Utf16BeWithBom:
    case Id3TextForm::Utf16Be: {
      const bool bigEndian = form != Id3TextForm::Utf16LeWithBom;
      // Both forms with a byte order mark share encoding byte 1, since the mark itself tells the
      // order; 2 stands for big-endian without a mark.
      content.push_back(form == Id3TextForm::Utf16Be ? 2 : 1);
      if (form != Id3TextForm::Utf16Be) AppendUtf16(content, 0xFEFF, bigEndian);
      for (const char32_t c : text) AppendUtf16(content, c, bigEndian);
      // The terminator is as wide as a code unit: two bytes here, one in the other encodings.
      content.insert(content.end(), {0, 0});
      break;
    }
    case Id3TextForm::Utf8:
      content.push_back(3);
      for (const char32_t c : text) AppendUtf8(content, c);
      content.push_back(0);
      break;
  }
  return {.Id = std::move(id), .Content = std::move(content)};
}

std::vector<std::uint8_t> Unsynchronise(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out.push_back(bytes[i]);
    const bool last = i + 1 == bytes.size();
    // Looks at the source bytes, not at what has been written, so FF FF becomes FF 00 FF 00. A
    // zero after FFh gets one more, FF 00 to FF 00 00, so that undoing the step gives back the
    // original.
    if (bytes[i] == 0xFF && (last || bytes[i + 1] >= 0xE0 || bytes[i + 1] == 0)) out.push_back(0);
  }
  return out;
}

std::vector<std::uint8_t> Id3v2Fixture::Build() const {
  ByteBuilder body;
  if (ExtendedHeader && Version == 3) {
    // The size leaves out its own four bytes here: 6 stands for the flags and padding size, 10
    // bytes in all. In version 2.4 below, 6 is the whole extended header.
    body.Be32(6).Be16(0).Be32(static_cast<std::uint32_t>(Padding));  // size, flags, padding
  } else if (ExtendedHeader && Version == 4) {
    Syncsafe(body, 6).U8(1).U8(0);  // size, one flag byte, no flags
  }
  for (const Id3Frame& frame : Frames) body.Append(FrameBytes(*this, frame));
  body.Fill(Padding);
  // Up to version 2.3 this covers the extended header, frames and padding together. In version 2.4
  // FrameBytes() has already done it frame by frame, and a second pass would insert zeros twice.
  const std::vector<std::uint8_t> stored =
      Unsynchronised && Version < 4 ? Unsynchronise(body.Bytes()) : body.Build();

  std::uint8_t flags = ExtraFlags;
  if (Unsynchronised) flags |= 0x80;
  if (ExtendedHeader) flags |= 0x40;
  if (Footer) flags |= 0x10;
  // Counts what follows the ten header bytes, without the footer. StoredSize changes the number
  // alone; the same bytes are written.
  const auto size = StoredSize.value_or(static_cast<std::uint32_t>(stored.size()));
  const auto header = [&](std::string_view magic) {
    ByteBuilder out;
    out.Ascii(magic).U8(Version).U8(0).U8(flags);
    return Syncsafe(out, size).Build();
  };
  ByteBuilder tag;
  tag.Append(header("ID3")).Append(stored);
  if (Footer) tag.Append(header("3DI"));
  return tag.Build();
}

std::vector<std::uint8_t> ApeTagFixture::Build() const {
  ByteBuilder items;
  for (const ApeItem& item : Items) {
    items.Le32(static_cast<std::uint32_t>(item.Value.size())).Le32(0).Ascii(item.Key).U8(0);
    items.Ascii(item.Value);
  }
  constexpr std::uint32_t ContainsHeader = 1u << 31;
  constexpr std::uint32_t IsHeader = 1u << 29;
  // The tag size counts the items and the 32-byte footer but not the header. The default items
  // take 18 + 22 bytes, so it is 72 while the tag is 104 bytes long.
  const auto size = StoredSize.value_or(static_cast<std::uint32_t>(items.Size() + 32));
  const auto block = [&](std::uint32_t flags) {
    return ByteBuilder()
        .Ascii("APETAGEX")
        .Le32(Version)
        .Le32(size)
        .Le32(static_cast<std::uint32_t>(Items.size()))
        .Le32(flags)
        .Fill(8)
        .Build();
  };
  // Both blocks say that a header exists; the bit added for the first one tells it from the
  // footer.
  const std::uint32_t flags = Header ? ContainsHeader : 0;
  ByteBuilder tag;
  if (Header) tag.Append(block(flags | IsHeader));
  return tag.Append(items.Bytes()).Append(block(flags)).Build();
}

// The field widths 3 + 30 + 30 + 30 + 4 + 30 + 1 must add up to 128, as readers look for the tag
// that far before the end of the file.
std::vector<std::uint8_t> Id3v1Tag(const std::string& title) {
  return ByteBuilder()
      .Ascii("TAG")
      .Text(title, 30)
      .Text("ZEPHRAN", 30)   // artist
      .Text("fixtures", 30)  // album
      .Ascii("1999")
      .Text("", 30)  // comment
      .U8(12)        // genre
      .Build();
}

}  // namespace zephran::testing
