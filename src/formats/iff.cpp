#include "formats/iff.h"

#include <algorithm>
#include <span>
#include <utility>

#include "formats/byte_fields.h"

namespace zephran {

namespace {

// "FORM", its length (of everything after the length field) and the form type.
using FormHeader = HeaderBytes<12>;
constexpr std::int64_t FormLengthEnd = 8;  // the FORM length counts from here
constexpr std::int64_t FirstChunk = 12;

// Each chunk: its id, then the 32-bit big-endian length of its data.
using ChunkHeader = HeaderBytes<8>;
constexpr std::int64_t ChunkHeaderSize = 8;

using FourCc = std::span<const std::uint8_t, 4>;

bool IsId(FourCc id, std::string_view text) {
  return std::equal(id.begin(), id.end(), text.begin());
}

struct FormType {
  std::string_view Type;
  IffForm Form;
  std::string_view RequiredChunk;
};

constexpr FormType SoundForms[] = {
    {"AIFF", IffForm::Aiff, "COMM"},
    {"AIFC", IffForm::AiffC, "COMM"},
    {"8SVX", IffForm::Svx8, "VHDR"},
};

const FormType* SoundFormOf(FourCc type) {
  for (const FormType& form : SoundForms) {
    if (IsId(type, form.Type)) return &form;
  }
  return nullptr;
}

struct ChunksFound {
  bool Required = false;
  std::optional<std::vector<std::uint8_t>> Name;
};

// The chunks from the first one to `formEnd`; nullopt when a read falls short.
std::optional<ChunksFound> WalkChunks(const OffsetReader& readAt, std::int64_t formEnd,
                                      std::string_view required) {
  ChunksFound found;
  std::int64_t at = FirstChunk;
  for (int walked = 0; walked < IffMaxChunksWalked && at + ChunkHeaderSize <= formEnd; ++walked) {
    ChunkHeader chunk;
    if (readAt(at, chunk.Span())) return std::nullopt;
    const std::uint32_t length = chunk.Be32<4>();
    const std::int64_t dataEnd = at + ChunkHeaderSize + length;
    if (dataEnd > formEnd) break;
    const FourCc id = chunk.Field<0, 4>();
    if (IsId(id, required)) {
      found.Required = true;
    } else if (IsId(id, "NAME") && !found.Name) {
      std::vector<std::uint8_t> name(std::min<std::size_t>(length, IffTitleMaxWidth));
      if (readAt(at + ChunkHeaderSize, name)) return std::nullopt;
      found.Name = std::move(name);
    }
    at = dataEnd + (length & 1);  // an odd length is followed by a pad byte
  }
  return found;
}

}  // namespace

std::optional<IffFind> MeasureIff(const OffsetReader& readAt, std::int64_t room) {
  FormHeader header;
  if (readAt(0, header.Span())) return std::nullopt;
  const FormType* form = SoundFormOf(header.Field<8, 4>());
  const std::int64_t formEnd = FormLengthEnd + header.Be32<4>();
  if (!form) return std::nullopt;

  // Rounded up to even, unless the form ends at the end of the file without its pad byte.
  const std::int64_t size = formEnd == room ? formEnd : formEnd + (formEnd & 1);
  if (size > room) return std::nullopt;

  std::optional<ChunksFound> chunks = WalkChunks(readAt, formEnd, form->RequiredChunk);
  if (!chunks || !chunks->Required) return std::nullopt;
  return IffFind{.Size = size, .Form = form->Form, .Title = std::move(chunks->Name)};
}

Recognised RecogniseIff(const Hit& hit) {
  std::optional<IffFind> iff = MeasureIff(hit.ReadAt, hit.Room);
  if (!iff) return Dropped();
  Find find{
      .Kind = IffKindLine(iff->Form), .Extension = IffExtension(iff->Form), .Size = iff->Size};
  if (iff->Title) find.Title = FindTitle{.Bytes = std::move(*iff->Title)};
  return Accepted(std::move(find));
}

namespace {

// COMM: channels, sample frames, bits per sample, then the rate as an 80-bit float.
using CommonFields = HeaderBytes<18>;
constexpr std::uint32_t AiffCommonSize = 18;
constexpr std::uint32_t AifcCommonSize = 22;  // and the compression type
constexpr std::uint16_t MaxAiffBits = 32;
constexpr std::uint16_t MaxAifcBits = 64;
// The biased exponents of rates from 1 Hz up to 2^20 Hz, and the explicit leading mantissa bit.
constexpr std::uint16_t ExponentOfOne = 16383;
constexpr std::uint16_t ExponentOfMegahertz = ExponentOfOne + 19;
constexpr std::uint8_t LeadingMantissaBit = 0x80;

// VHDR: one-shot and repeat samples, samples per cycle, rate, octaves, compression, volume.
using VoiceFields = HeaderBytes<20>;
constexpr std::uint32_t VoiceHeaderSize = 20;
constexpr std::uint8_t MaxCompression = 1;
constexpr std::uint32_t FullVolume = 0x10000;  // 1.0 in 16.16 fixed point

// Compressed AIFF-C data may give 0 bits per sample; plain AIFF samples have 1 to 32.
bool CommonHoldsUp(const CommonFields& common, IffForm form) {
  const std::uint16_t bits = common.Be16<6>();
  const std::uint16_t exponent = common.Be16<8>();  // the sign bit must be clear
  const bool bitsHoldUp =
      form == IffForm::AiffC ? bits <= MaxAifcBits : bits >= 1 && bits <= MaxAiffBits;
  return common.Be16<0>() >= 1 && bitsHoldUp && exponent >= ExponentOfOne &&
         exponent <= ExponentOfMegahertz && (common.U8<10>() & LeadingMantissaBit) != 0;
}

bool VoiceHoldsUp(const VoiceFields& voice) {
  return voice.Be16<12>() != 0 && voice.U8<14>() >= 1 && voice.U8<15>() <= MaxCompression &&
         voice.Be32<16>() <= FullVolume;
}

struct StrictWalk {
  bool HeaderSeen = false;
  bool SamplesCounted = false;
  bool SoundDataSeen = false;
};

// The header chunk the form must have, checked; its sample count decides whether sound data
// must follow.
StrictBreak CheckFormHeader(const OffsetReader& readAt, IffForm form, std::int64_t data,
                            std::uint32_t length, StrictWalk& walk) {
  walk.HeaderSeen = true;
  if (form == IffForm::Svx8) {
    VoiceFields voice;
    if (length < VoiceHeaderSize || readAt(data, voice.Span()) || !VoiceHoldsUp(voice)) {
      return IffRule::Voice;
    }
    walk.SamplesCounted = voice.Be32<0>() != 0 || voice.Be32<4>() != 0;
    return std::nullopt;
  }
  CommonFields common;
  const std::uint32_t least = form == IffForm::AiffC ? AifcCommonSize : AiffCommonSize;
  if (length < least || readAt(data, common.Span()) || !CommonHoldsUp(common, form)) {
    return IffRule::Common;
  }
  walk.SamplesCounted = common.Be32<2>() != 0;
  return std::nullopt;
}

}  // namespace

StrictBreak StrictIff(const OffsetReader& readAt, std::int64_t) {
  FormHeader header;
  if (readAt(0, header.Span())) return IffRule::Chunks;
  const FormType* form = SoundFormOf(header.Field<8, 4>());
  if (!form) return IffRule::Chunks;
  const std::string_view soundData = form->Form == IffForm::Svx8 ? "BODY" : "SSND";
  const std::int64_t formEnd = FormLengthEnd + header.Be32<4>();
  StrictWalk walk;
  std::int64_t at = FirstChunk;
  for (int walked = 0; walked < IffMaxChunksWalked && at + ChunkHeaderSize <= formEnd; ++walked) {
    ChunkHeader chunk;
    if (readAt(at, chunk.Span())) return IffRule::Chunks;
    const FourCc id = chunk.Field<0, 4>();
    const std::uint32_t length = chunk.Be32<4>();
    if (!std::all_of(id.begin(), id.end(), IsPrintableAscii)) return IffRule::Chunks;
    if (IsId(id, form->RequiredChunk) && !walk.HeaderSeen) {
      const StrictBreak broken =
          CheckFormHeader(readAt, form->Form, at + ChunkHeaderSize, length, walk);
      if (broken) return broken;
    }
    walk.SoundDataSeen = walk.SoundDataSeen || IsId(id, soundData);
    // A chunk may run past the form's end as its last one, as the sound data of a FORM length
    // written 2 bytes short do: players read it.
    if (at + ChunkHeaderSize + length > formEnd) break;
    at += ChunkHeaderSize + length + (length & 1);
  }
  if (!walk.HeaderSeen) return form->Form == IffForm::Svx8 ? IffRule::Voice : IffRule::Common;
  if (walk.SamplesCounted && !walk.SoundDataSeen) return IffRule::SoundData;
  return std::nullopt;
}

}  // namespace zephran
