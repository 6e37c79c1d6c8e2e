#include "formats/it.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <vector>

#include "formats/byte_fields.h"

namespace zephran {

namespace {

// The fixed header; the order list and the pointer tables follow it.
constexpr std::int64_t FixedHeaderSize = 192;
using ItHeader = HeaderBytes<FixedHeaderSize>;
constexpr std::size_t OrderCountAt = 32;
constexpr std::size_t InstrumentCountAt = 34;
constexpr std::size_t SampleCountAt = 36;
constexpr std::size_t PatternCountAt = 38;
constexpr std::size_t SpecialAt = 46;
constexpr std::size_t MessageLengthAt = 54;
constexpr std::size_t MessageOffsetAt = 56;
constexpr std::int64_t PointerSize = 4;

// Bits of the special field.
constexpr std::uint16_t MessageBit = 0x01;
constexpr std::uint16_t EditHistoryBit = 0x02;
constexpr std::uint16_t MidiConfigurationBit = 0x08;

constexpr std::int64_t EditHistoryCountSize = 2;
constexpr std::int64_t EditHistoryEntrySize = 8;
// 9 global, 16 parametered and 128 fixed macros of 32 bytes each.
constexpr std::int64_t MidiConfigurationSize = 4896;

// Old and new instrument layouts take the same room.
constexpr std::int64_t InstrumentSize = 554;
constexpr std::int64_t PatternHeaderSize = 8;  // packed data length, rows, 4 reserved bytes

constexpr std::int64_t SampleHeaderSize = 80;
using SampleHeader = HeaderBytes<SampleHeaderSize>;
constexpr std::size_t SampleFlagsAt = 18;
constexpr std::size_t SampleLengthAt = 48;  // in samples, per channel
constexpr std::size_t SampleDataAt = 72;
constexpr std::uint8_t HasDataFlag = 0x01;
constexpr std::uint8_t SixteenBitFlag = 0x02;
constexpr std::uint8_t StereoFlag = 0x04;  // left channel, then right, each of the full length
constexpr std::uint8_t CompressedFlag = 0x08;

// A compressed block: a 16-bit byte count, then that many bytes, holding up to this many samples.
constexpr std::int64_t BlockLengthSize = 2;
constexpr std::int64_t EightBitBlockSamples = 0x8000;
constexpr std::int64_t SixteenBitBlockSamples = 0x4000;

struct PointerTables {
  std::vector<std::uint32_t> Instruments;
  std::vector<std::uint32_t> Samples;
  std::vector<std::uint32_t> Patterns;
  std::int64_t End = 0;  // where the last table ends
};

// What a pointer of a table must leave room for in a module that fits the file: a whole
// instrument, a sample header, a pattern header unless it is 0 (a pattern stored nowhere).
struct PointedPart {
  std::int64_t Size;
  bool ZeroIsNone;

  bool Fits(std::uint32_t pointer, std::int64_t room) const {
    return (ZeroIsNone && pointer == 0) || std::int64_t{pointer} + Size <= room;
  }
};
constexpr PointedPart InstrumentPart{InstrumentSize, false};
constexpr PointedPart SampleHeaderPart{SampleHeaderSize, false};
constexpr PointedPart PatternHeaderPart{PatternHeaderSize, true};

// The first pointers read of a table, and how many times more each further read takes.
constexpr std::size_t FirstPointerRead = 64;
constexpr std::size_t PointerReadGrowth = 4;

// Reads the `count` pointers of a table at `at` into `pointers`; false when a read falls short
// or a pointer leaves its part no room, as the module would be dropped for either. The reads
// grow from FirstPointerRead pointers on, so that a table whose first pointers already fail
// (the bytes of other headers taken as pointers) costs little, and a whole table is read in
// a few reads, its bytes once.
bool ReadPointers(const OffsetReader& readAt, std::int64_t at, std::size_t count,
                  const PointedPart& part, std::int64_t room,
                  std::vector<std::uint32_t>& pointers) {
  pointers.reserve(std::min(count, FirstPointerRead));
  std::vector<std::uint8_t> bytes;
  for (std::size_t piece = FirstPointerRead; pointers.size() < count; piece *= PointerReadGrowth) {
    const std::size_t wanted = std::min(piece, count - pointers.size());
    bytes.resize(wanted * PointerSize);
    if (readAt(at + static_cast<std::int64_t>(pointers.size()) * PointerSize, bytes)) return false;
    for (std::size_t offset = 0; offset < bytes.size(); offset += PointerSize) {
      const auto pointer = Le32At(bytes, offset);
      if (!pointer || !part.Fits(*pointer, room)) return false;
      pointers.push_back(*pointer);
    }
  }
  return true;
}

// The three tables after the order list, or nullopt when they or a part they point at cannot
// lie within the `room` of the file.
std::optional<PointerTables> ReadPointerTables(const OffsetReader& readAt, const ItHeader& header,
                                               std::int64_t room) {
  const std::size_t instruments = header.Le16<InstrumentCountAt>();
  const std::size_t samples = header.Le16<SampleCountAt>();
  const std::size_t patterns = header.Le16<PatternCountAt>();
  const std::int64_t tablesAt = FixedHeaderSize + header.Le16<OrderCountAt>();
  const std::int64_t samplesAt = tablesAt + PointerSize * static_cast<std::int64_t>(instruments);
  const std::int64_t patternsAt = samplesAt + PointerSize * static_cast<std::int64_t>(samples);
  PointerTables tables{.End = patternsAt + PointerSize * static_cast<std::int64_t>(patterns)};
  if (tables.End > room ||
      !ReadPointers(readAt, tablesAt, instruments, InstrumentPart, room, tables.Instruments) ||
      !ReadPointers(readAt, samplesAt, samples, SampleHeaderPart, room, tables.Samples) ||
      !ReadPointers(readAt, patternsAt, patterns, PatternHeaderPart, room, tables.Patterns)) {
    return std::nullopt;
  }
  return tables;
}

struct Message {
  std::int64_t Offset = 0;
  std::int64_t Length = 0;
};

// The song message counts when its flag is set and it has any bytes.
std::optional<Message> FlaggedMessage(const ItHeader& header) {
  const std::uint16_t length = header.Le16<MessageLengthAt>();
  if (!(header.Le16<SpecialAt>() & MessageBit) || length == 0) return std::nullopt;
  return Message{.Offset = header.Le32<MessageOffsetAt>(), .Length = length};
}

// The lowest offset the header points at: nothing it writes in front of the parts reaches it.
std::int64_t FirstPart(const PointerTables& tables, const std::optional<Message>& message) {
  std::int64_t first = std::numeric_limits<std::int64_t>::max();
  for (const std::uint32_t at : tables.Instruments) first = std::min<std::int64_t>(first, at);
  for (const std::uint32_t at : tables.Samples) first = std::min<std::int64_t>(first, at);
  for (const std::uint32_t at : tables.Patterns) {
    if (at != 0) first = std::min<std::int64_t>(first, at);
  }
  if (message) first = std::min(first, message->Offset);
  return first;
}

// The edit history (a count of 8-byte entries) and then the MIDI configuration follow the
// tables when their special bits are set. Some trackers set the history bit without writing a
// count; a history that would run into the first part pointed at is taken as not written.
std::optional<std::int64_t> HeaderExtrasEnd(const OffsetReader& readAt, const ItHeader& header,
                                            std::int64_t tablesEnd, std::int64_t firstPart) {
  const std::uint16_t special = header.Le16<SpecialAt>();
  std::int64_t end = tablesEnd;
  if ((special & EditHistoryBit) && tablesEnd + EditHistoryCountSize <= firstPart) {
    HeaderBytes<EditHistoryCountSize> count;
    if (readAt(tablesEnd, count.Span())) return std::nullopt;
    const std::int64_t historyEnd =
        tablesEnd + EditHistoryCountSize + EditHistoryEntrySize * count.Le16<0>();
    if (historyEnd <= firstPart) end = historyEnd;
  }
  if (special & MidiConfigurationBit) end += MidiConfigurationSize;
  return end;
}

// A stretch of one byte value, as far as it has been read: blocks whose two length bytes lie in
// it all have the same length, so a walk crosses them by arithmetic. Kept over the walks of one
// hit, whose samples often lie in one such stretch (silence, or crafted filler).
class ByteRun {
 public:
  explicit ByteRun(std::int64_t room) : Room_(room) {}

  // How far the run of the byte at `at` (of value `value`) reaches, reading no further than
  // `limit` nor past the end of the file; at least `at` + 1. nullopt when a read falls short.
  std::optional<std::int64_t> EndFrom(const OffsetReader& readAt, std::int64_t at,
                                      std::uint8_t value, std::int64_t limit) {
    if (value != Value_ || at < Begin_ || at >= End_) {
      Value_ = value;
      Begin_ = at;
      End_ = at + 1;
      Whole_ = false;
    }
    limit = std::min(limit, Room_);
    std::vector<std::uint8_t> piece;
    for (std::size_t wanted = FirstRead; !Whole_ && End_ < limit; wanted *= 2) {
      piece.resize(static_cast<std::size_t>(
          std::min<std::int64_t>(limit - End_, std::int64_t(std::min(wanted, LargestRead)))));
      if (readAt(End_, piece)) return std::nullopt;
      const auto other = std::find_if(piece.begin(), piece.end(),
                                      [value](std::uint8_t byte) { return byte != value; });
      End_ += other - piece.begin();
      Whole_ = other != piece.end() || End_ == Room_;
    }
    return std::min(End_, std::max(limit, at + 1));
  }

 private:
  static constexpr std::size_t FirstRead = 4096;
  static constexpr std::size_t LargestRead = std::size_t{64} << 10;
  std::int64_t Room_;
  std::uint8_t Value_ = 0;
  std::int64_t Begin_ = 0;
  std::int64_t End_ = 0;  // the run holds [Begin_, End_)
  bool Whole_ = false;    // End_ holds another value, or the file ends there
};

// Blocks shorter than this many blocks to go are stepped even in a run of one byte value.
constexpr std::int64_t LeastBlocksByArithmetic = 4;

// Walks `blocks` compressed blocks from `at`. Each block takes at least its two length bytes
// and the blocks of different samples never share bytes, so all the walks of a module together
// take no more blocks than the file has pairs of bytes: `blocksLeft` starts there, and a
// module that asks for more does not hold up. That bounds the reads of crafted headers whose
// samples walk the same blocks over and over.
//
// The block ItBlocksPerJump blocks on from a block depends only on the bytes from there on:
// the walk remembers it for every block it steps from, and jumps where an earlier walk
// remembered it. Every block, so that no choice of lengths can steer a walk past the blocks
// remembered: a hit whose blocks join a chain walked before steps once, then jumps, and steps
// the last blocks short of a jump and those beyond where the earlier walks went. A block whose
// length bytes are equal may begin a run of that byte: the blocks that begin in it are crossed
// at once.
std::optional<std::int64_t> CompressedDataEnd(const OffsetReader& readAt, std::int64_t at,
                                              std::int64_t blocks, std::int64_t& blocksLeft,
                                              ChainMemo::View chains, ByteRun& run) {
  if (blocks > blocksLeft) return std::nullopt;
  blocksLeft -= blocks;
  // The blocks of the last ItBlocksPerJump steps, by step number modulo their count.
  std::array<std::int64_t, ItBlocksPerJump> stepsBack{};
  std::int64_t steps = 0;  // since the walk began or last jumped
  for (std::int64_t b = 0; b < blocks;) {
    if (blocks - b >= ItBlocksPerJump) {
      if (const auto known = chains.Find(at)) {
        if (!*known) return std::nullopt;  // a length within the jump reads short
        at = **known;
        b += ItBlocksPerJump;
        steps = 0;
        continue;
      }
    }
    HeaderBytes<BlockLengthSize> length;
    if (readAt(at, length.Span())) return std::nullopt;
    const std::int64_t blockSize = BlockLengthSize + length.Le16<0>();
    if (length.U8<0>() == length.U8<1>() && blocks - b >= LeastBlocksByArithmetic) {
      // Block j from here starts at at + j * blockSize; its length lies in the run while that
      // and the next byte do.
      const auto runEnd =
          run.EndFrom(readAt, at, length.U8<0>(), at + (blocks - b - 1) * blockSize + 2);
      if (!runEnd) return std::nullopt;
      const std::int64_t inRun = std::max<std::int64_t>(0, *runEnd - 2 - at) / blockSize + 1;
      if (inRun > 1) {
        const std::int64_t crossed = std::min(inRun, blocks - b);
        at += crossed * blockSize;
        b += crossed;
        steps = 0;
        continue;
      }
    }
    stepsBack[static_cast<std::size_t>(steps % ItBlocksPerJump)] = at;
    at += blockSize;
    ++b;
    if (++steps >= ItBlocksPerJump) {
      chains.Remember(stepsBack[static_cast<std::size_t>(steps % ItBlocksPerJump)], at);
    }
  }
  return at;
}

bool MarkedAsSample(const SampleHeader& header) {
  const auto mark = header.Field<0, 4>();
  return std::equal(mark.begin(), mark.end(), "IMPS");
}

// The end of a sample header and of its data. A header not marked "IMPS" is no sample a
// player loads: it has no data, like one whose data flag is clear or whose length is 0.
std::optional<std::int64_t> SampleEnd(const OffsetReader& readAt, std::int64_t headerAt,
                                      std::int64_t& blocksLeft, ChainMemo::View chains,
                                      ByteRun& run) {
  SampleHeader header;
  if (readAt(headerAt, header.Span())) return std::nullopt;
  const std::int64_t headerEnd = headerAt + SampleHeaderSize;
  const std::uint8_t flags = header.U8<SampleFlagsAt>();
  const std::int64_t length = header.Le32<SampleLengthAt>();
  if (!MarkedAsSample(header) || !(flags & HasDataFlag) || length == 0) return headerEnd;

  const std::int64_t dataAt = header.Le32<SampleDataAt>();
  const std::int64_t channels = (flags & StereoFlag) ? 2 : 1;
  const bool sixteenBit = flags & SixteenBitFlag;
  if (!(flags & CompressedFlag)) {
    return std::max(headerEnd, dataAt + length * (sixteenBit ? 2 : 1) * channels);
  }
  const std::int64_t blockSamples = sixteenBit ? SixteenBitBlockSamples : EightBitBlockSamples;
  const std::int64_t blocksPerChannel = (length + blockSamples - 1) / blockSamples;
  const auto dataEnd =
      CompressedDataEnd(readAt, dataAt, channels * blocksPerChannel, blocksLeft, chains, run);
  if (!dataEnd) return std::nullopt;
  return std::max(headerEnd, *dataEnd);
}

std::optional<std::int64_t> PatternEnd(const OffsetReader& readAt, std::int64_t at) {
  HeaderBytes<PatternHeaderSize> header;
  if (readAt(at, header.Span())) return std::nullopt;
  return at + PatternHeaderSize + header.Le16<0>();
}

// Every header once: a header pointed at twice has the same end both times.
std::vector<std::uint32_t> Distinct(std::vector<std::uint32_t> pointers) {
  std::sort(pointers.begin(), pointers.end());
  pointers.erase(std::unique(pointers.begin(), pointers.end()), pointers.end());
  return pointers;
}

// The lists that today's most used tracker writes after the sample data, which players read
// for its mixing, tempo and instrument settings: "XTPM" with the instrument properties (each
// entry a code, a 16-bit length and that many bytes for every instrument), then "STPM" with
// the song properties (a code, a 16-bit length and that many bytes).
constexpr std::int64_t ListCodeSize = 4;
constexpr std::int64_t EntryHeadSize = 6;  // the code and the length
using EntryHead = HeaderBytes<EntryHeadSize>;
// Real lists hold a few dozen entries; the bound keeps crafted hits that share one endless
// list from walking it each.
constexpr int MaxExtensionEntries = 1024;

bool IsListCode(std::span<const std::uint8_t, 4> code, std::string_view text) {
  return std::equal(code.begin(), code.end(), text.begin());
}

// The end of the list whose code is at `at`, each entry's data `copies` times its length; `at`
// when no such list is there. A list ends at a code that is not four printable characters
// (another list's code is four), at an entry that the file cannot hold, at the end of the file.
std::int64_t ExtensionListEnd(const OffsetReader& readAt, std::int64_t at, std::int64_t room,
                              std::string_view listCode, std::int64_t copies) {
  HeaderBytes<ListCodeSize> code;
  if (room - at < ListCodeSize || readAt(at, code.Span()) ||
      !IsListCode(code.Field<0, 4>(), listCode)) {
    return at;
  }
  std::int64_t end = at + ListCodeSize;
  for (int entries = 0; entries < MaxExtensionEntries && room - end >= EntryHeadSize; ++entries) {
    EntryHead entry;
    if (readAt(end, entry.Span())) break;
    const auto entryCode = entry.Field<0, 4>();
    if (!std::all_of(entryCode.begin(), entryCode.end(), IsPrintableAscii) ||
        IsListCode(entryCode, "STPM")) {
      break;
    }
    const std::int64_t entryEnd = end + EntryHeadSize + copies * entry.Le16<4>();
    if (entryEnd > room) break;
    end = entryEnd;
  }
  return end;
}

std::int64_t ExtensionListsEnd(const OffsetReader& readAt, std::int64_t at, std::int64_t room,
                               const ItHeader& header) {
  const std::int64_t instruments = header.Le16<InstrumentCountAt>();
  const std::int64_t afterInstruments = ExtensionListEnd(readAt, at, room, "XTPM", instruments);
  return ExtensionListEnd(readAt, afterInstruments, room, "STPM", 1);
}

}  // namespace

// Every loop is bounded by a 16-bit count read before it starts, the block walks by the room
// of the file and the extension lists by their entry bound; each sample and pattern header is
// read once.
std::optional<ItFind> MeasureIt(const OffsetReader& readAt, std::int64_t room,
                                ChainMemo::View chains) {
  ItHeader header;
  if (readAt(0, header.Span())) return std::nullopt;
  const std::optional<PointerTables> tables = ReadPointerTables(readAt, header, room);
  if (!tables) return std::nullopt;
  const std::optional<Message> message = FlaggedMessage(header);
  const auto extrasEnd = HeaderExtrasEnd(readAt, header, tables->End, FirstPart(*tables, message));
  if (!extrasEnd) return std::nullopt;

  std::int64_t end = *extrasEnd;
  if (message) end = std::max(end, message->Offset + message->Length);
  for (const std::uint32_t at : tables->Instruments) {
    end = std::max<std::int64_t>(end, at + InstrumentSize);
  }
  std::int64_t blocksLeft = room / BlockLengthSize;
  ByteRun run(room);
  for (const std::uint32_t at : Distinct(tables->Samples)) {
    const auto sampleEnd = SampleEnd(readAt, at, blocksLeft, chains, run);
    if (!sampleEnd) return std::nullopt;
    end = std::max(end, *sampleEnd);
  }
  for (const std::uint32_t at : Distinct(tables->Patterns)) {
    if (at == 0) continue;  // an empty pattern of 64 rows, stored nowhere
    const auto patternEnd = PatternEnd(readAt, at);
    if (!patternEnd) return std::nullopt;
    end = std::max(end, *patternEnd);
  }
  if (end > room) return std::nullopt;  // a part lies beyond the file: a short read

  ItFind find{.Size = ExtensionListsEnd(readAt, end, room, header)};
  const auto title = header.Field<ItTitleOffset, ItTitleWidth>();
  std::copy(title.begin(), title.end(), find.Title.begin());
  return find;
}

Recognised RecogniseIt(const Hit& hit) {
  const std::optional<ItFind> it = MeasureIt(hit.ReadAt, hit.Room, hit.Chains);
  if (!it) return Dropped();
  return Accepted({.Title = TitleFrom(it->Title), .Size = it->Size});
}

namespace {

// The counts players refuse a module beyond.
constexpr std::uint16_t MaxInstruments = 255;
constexpr std::uint16_t MaxSamples = 3999;

StrictBreak HeaderBreak(const ItHeader& header) {
  if (header.Le16<InstrumentCountAt>() > MaxInstruments ||
      header.Le16<SampleCountAt>() > MaxSamples) {
    return ItRule::Counts;
  }
  // Without an order or a sample there is nothing to play: such a header is text or zeros that
  // happen to follow the signature.
  if (header.Le16<OrderCountAt>() == 0 || header.Le16<SampleCountAt>() == 0) {
    return ItRule::Content;
  }
  return std::nullopt;
}

bool IsMarked(const OffsetReader& readAt, std::uint32_t at, std::string_view mark) {
  HeaderBytes<4> bytes;
  return !readAt(at, bytes.Span()) && std::equal(mark.begin(), mark.end(), bytes.Bytes.begin());
}

bool SampleHoldsUp(const OffsetReader& readAt, std::uint32_t at) {
  SampleHeader header;
  return !readAt(at, header.Span()) && MarkedAsSample(header);
}

}  // namespace

// The counts are checked first, so the walk reads at most 255 instrument marks and 3,999
// sample headers, each distinct one once.
StrictBreak StrictIt(const OffsetReader& readAt, std::int64_t size) {
  ItHeader header;
  if (readAt(0, header.Span())) return ItRule::Counts;
  if (const StrictBreak broken = HeaderBreak(header)) return broken;
  // The order list is not judged: an order naming a pattern that is not stored plays as an
  // empty pattern. The find holds every part its tables point at.
  const std::optional<PointerTables> tables = ReadPointerTables(readAt, header, size);
  if (!tables) return ItRule::Instruments;
  for (const std::uint32_t at : Distinct(tables->Instruments)) {
    if (!IsMarked(readAt, at, "IMPI")) return ItRule::Instruments;
  }
  for (const std::uint32_t at : Distinct(tables->Samples)) {
    if (!SampleHoldsUp(readAt, at)) return ItRule::Samples;
  }
  return std::nullopt;
}

}  // namespace zephran
