#include "formats/iff.h"

#include <algorithm>
#include <array>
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

// What a run of chunks holds of what a walk looks for: a header chunk of any sound form (COMM
// or VHDR, whatever the form of the walk, since walks of different forms share the memo) and
// a NAME.
struct ChunkMarks {
  int Headers = 0;
  int Names = 0;
};

// The memo holds three tables in one, by key: where the chunk IffChunksPerJump chunks on from
// a chunk begins, when the chunks between hold neither a header chunk nor a NAME, no NAME, or
// no header chunk. Each table serves the walks that still look for what its chunks lack.
constexpr std::int64_t TableKeyStride = std::int64_t{1} << 60;
enum class ChunkTable : std::int64_t { Quiet = 0, Nameless = 1, Headerless = 2 };

std::int64_t KeyOf(std::int64_t at, ChunkTable table) {
  return at + static_cast<std::int64_t>(table) * TableKeyStride;
}

// The table whose jumps a walk that has found what `found` says may take; nullopt when it looks
// for nothing more.
std::optional<ChunkTable> TableFor(const ChunksFound& found) {
  if (!found.Required) return found.Name ? ChunkTable::Headerless : ChunkTable::Quiet;
  if (!found.Name) return ChunkTable::Nameless;
  return std::nullopt;
}

// The last IffChunksPerJump chunks a walk stepped over one by one, to remember where a jump
// from the first of them lands.
class SteppedChunks {
 public:
  void Step(std::int64_t at, ChunkMarks marks) {
    const auto slot = static_cast<std::size_t>(Steps_ % IffChunksPerJump);
    if (Steps_ >= IffChunksPerJump) {
      Marks_.Headers -= Ring_[slot].Marks.Headers;
      Marks_.Names -= Ring_[slot].Marks.Names;
    }
    Ring_[slot] = {at, marks};
    Marks_.Headers += marks.Headers;
    Marks_.Names += marks.Names;
    ++Steps_;
  }
  // After a jump the chunks stepped before it are no run with the chunks after it.
  void Restart() {
    Steps_ = 0;
    Marks_ = {};
  }
  // Remembers where the run of the last IffChunksPerJump chunks ends (`next`), in each table
  // whose chunks it fits.
  void RememberRun(const ChainMemo::View& chains, std::int64_t next) const {
    if (Steps_ < IffChunksPerJump) return;
    const std::int64_t first = Ring_[static_cast<std::size_t>(Steps_ % IffChunksPerJump)].At;
    if (Marks_.Headers == 0 && Marks_.Names == 0) {
      chains.Remember(KeyOf(first, ChunkTable::Quiet), next);
    }
    if (Marks_.Names == 0) chains.Remember(KeyOf(first, ChunkTable::Nameless), next);
    if (Marks_.Headers == 0) chains.Remember(KeyOf(first, ChunkTable::Headerless), next);
  }

 private:
  struct Stepped {
    std::int64_t At = 0;
    ChunkMarks Marks;
  };
  std::array<Stepped, IffChunksPerJump> Ring_{};
  std::int64_t Steps_ = 0;
  ChunkMarks Marks_;
};

// The first IffMaxChunksMeasured chunks from the first one to `formEnd`, until the required
// chunk and a NAME are found; nullopt when a read falls short. Where an earlier walk found no
// chunk of what this one looks for in the next IffChunksPerJump chunks, and they end inside this
// form and within the bound, the walk jumps over them.
std::optional<ChunksFound> WalkChunks(const OffsetReader& readAt, std::int64_t formEnd,
                                      std::string_view required, const ChainMemo::View& chains) {
  ChunksFound found;
  SteppedChunks stepped;
  std::int64_t at = FirstChunk;
  for (std::int64_t walked = 0; walked < IffMaxChunksMeasured && at + ChunkHeaderSize <= formEnd;
       ++walked) {
    const std::optional<ChunkTable> table = TableFor(found);
    if (!table) break;
    if (const auto known = chains.Find(KeyOf(at, *table));
        known && *known && **known <= formEnd &&
        walked + IffChunksPerJump <= IffMaxChunksMeasured) {
      at = **known;
      walked += IffChunksPerJump - 1;
      stepped.Restart();
      continue;
    }
    ChunkHeader chunk;
    if (readAt(at, chunk.Span())) return std::nullopt;
    const std::uint32_t length = chunk.Be32<4>();
    const std::int64_t dataEnd = at + ChunkHeaderSize + length;
    if (dataEnd > formEnd) break;
    const FourCc id = chunk.Field<0, 4>();
    const ChunkMarks marks{.Headers = IsId(id, "COMM") || IsId(id, "VHDR"),
                           .Names = IsId(id, "NAME")};
    if (IsId(id, required)) {
      found.Required = true;
    } else if (marks.Names && !found.Name) {
      std::vector<std::uint8_t> name(std::min<std::size_t>(length, IffTitleMaxWidth));
      if (readAt(at + ChunkHeaderSize, name)) return std::nullopt;
      found.Name = std::move(name);
    }
    stepped.Step(at, marks);
    at = dataEnd + (length & 1);  // an odd length is followed by a pad byte
    stepped.RememberRun(chains, at);
  }
  return found;
}

}  // namespace

std::optional<IffFind> MeasureIff(const OffsetReader& readAt, std::int64_t room,
                                  ChainMemo::View chains) {
  FormHeader header;
  if (readAt(0, header.Span())) return std::nullopt;
  const FormType* form = SoundFormOf(header.Field<8, 4>());
  const std::int64_t formEnd = FormLengthEnd + header.Be32<4>();
  if (!form) return std::nullopt;

  // Rounded up to even, unless the form ends at the end of the file without its pad byte.
  const std::int64_t size = formEnd == room ? formEnd : formEnd + (formEnd & 1);
  if (size > room) return std::nullopt;

  std::optional<ChunksFound> chunks = WalkChunks(readAt, formEnd, form->RequiredChunk, chains);
  if (!chunks || !chunks->Required) return std::nullopt;
  return IffFind{.Size = size, .Form = form->Form, .Title = std::move(chunks->Name)};
}

Recognised RecogniseIff(const Hit& hit) {
  std::optional<IffFind> iff = MeasureIff(hit.ReadAt, hit.Room, hit.Chains);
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
