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

}  // namespace zephran
