// IFF FORM sound files (AIFF, AIFF-C and IFF 8SVX): the FORM length gives the size, and the
// chunks inside the form are walked for the one chunk each form must have and for its NAME.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "formats/chain_memo.h"
#include "formats/kind.h"
#include "formats/offset_reader.h"
#include "formats/strict.h"

namespace zephran {

inline constexpr std::int64_t IffStep = 4;  // the length of "FORM"

inline constexpr std::string_view AiffKind = "Найден AIFF";
inline constexpr std::string_view AiffCKind = "Найден AIFF-C";
inline constexpr std::string_view Svx8Kind = "Найден IFF 8SVX";

// The NAME chunk is text of any length; its first bytes up to this width are the title, which
// keeps the title line within an 80-column console.
inline constexpr std::size_t IffTitleMaxWidth = 64;

// The forms that are sound files; every other form type is not a find.
enum class IffForm { Aiff, AiffC, Svx8 };

constexpr std::string_view IffKindLine(IffForm form) {
  switch (form) {
    case IffForm::Aiff:
      return AiffKind;
    case IffForm::AiffC:
      return AiffCKind;
    case IffForm::Svx8:
      return Svx8Kind;
  }
  return AiffKind;
}

constexpr std::string_view IffExtension(IffForm form) {
  switch (form) {
    case IffForm::Aiff:
      return ".aiff";
    case IffForm::AiffC:
      return ".aifc";
    case IffForm::Svx8:
      return ".8svx";
  }
  return ".aiff";
}

// Real sound files hold a handful of chunks; the bound keeps the /STRICT walk over a crafted
// form of millions of empty chunks, found again at each "FORM" inside it, from costing a read
// per chunk each time.
inline constexpr int IffMaxChunksWalked = 1024;

// The chunks a remembered jump of the measure's walk crosses, and the chunks the measure walks
// at most: sixteen times the chunks /STRICT walks, far beyond what real files hold, and a
// bound that keeps crafted forms inside forms, each walking the chunks of all the forms after
// it, from costing more than a few hundred steps and jumps per hit.
inline constexpr std::int64_t IffChunksPerJump = 64;
inline constexpr std::int64_t IffMaxChunksMeasured = std::int64_t{16} * 1024;

struct IffFind {
  std::int64_t Size = 0;
  IffForm Form = IffForm::Aiff;
  // The NAME chunk's text as stored (code page 866 on the console like every title), cut to
  // IffTitleMaxWidth; absent when the form has no NAME chunk.
  std::optional<std::vector<std::uint8_t>> Title;

  bool operator==(const IffFind&) const = default;
};

// The sound file whose "FORM" is at offset 0 of `readAt`, `room` bytes from the end of the
// scanned file. Its size is the FORM length + 8, rounded up to even; a form that does not fit
// in `room` is not a find, except that a form of odd length that ends exactly at the end of
// the file is measured without the pad byte that is not there.
//
// The chunks are walked from offset 12, each an id, a 32-bit big-endian length and its data,
// padded to even. The walk stays inside the FORM length: it ends at a chunk whose header or
// data would run past the form's end, which then counts as not there, and after at most
// IffMaxChunksMeasured chunks. The form must hold COMM (AIFF, AIFF-C) or VHDR (8SVX) among the
// chunks walked; the first NAME among them gives the title.
//
// `chains` remembers, for chunks that walks stepped from, where the chunk IffChunksPerJump
// chunks on begins when the chunks between hold no header chunk or no NAME, so that hits
// whose forms share a long run of chunks (crafted forms inside forms) cross it in jumps.
//
// nullopt when the hit is dropped: another form type, no required chunk, a form too long for
// the file, or a read that falls short.
std::optional<IffFind> MeasureIff(const OffsetReader& readAt, std::int64_t room,
                                  ChainMemo::View chains = NoChainMemo());

// The form at a hit, with the kind line, extension and title its form type and NAME give.
Recognised RecogniseIff(const Hit& hit);

// What /STRICT holds a sound form to: chunks with names of printable characters inside the form,
// of which the last may run past its end (players read it); for AIFF and AIFF-C a common chunk of
// 18 bytes or more (22 for AIFF-C) with 1 or more channels, 1 to 32 bits per sample (0 to 64 for
// AIFF-C) and a rate from 1 Hz to 1 MHz as a normalised 80-bit float; for 8SVX a voice header of 20
// bytes or more with a rate, 1 or more octaves, compression 0 or 1 and a volume of at most 1.0; and
// the sound data chunk (SSND, BODY) whenever the header counts samples.
struct IffRule {
  static constexpr std::string_view Chunks = "chunks with printable names";
  static constexpr std::string_view Common = "a common chunk of channels, bits and rate in range";
  static constexpr std::string_view Voice = "a voice header of rate, octaves, compression, volume";
  static constexpr std::string_view SoundData = "a sound data chunk when samples are counted";
};

StrictBreak StrictIff(const OffsetReader& readAt, std::int64_t size);

}  // namespace zephran
