// The /STRICT header rules of every kind: a valid fixture keeps them all, and each field mutated
// out of its format's range breaks the rule that guards it, and no earlier one.
#include "formats/strict.h"

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "formats/au.h"
#include "formats/byte_fields.h"
#include "formats/flac.h"
#include "formats/iff.h"
#include "formats/it.h"
#include "formats/kind_table.h"
#include "formats/midi.h"
#include "formats/mod.h"
#include "formats/mp3.h"
#include "formats/mtm.h"
#include "formats/ogg.h"
#include "formats/s3m.h"
#include "formats/stm.h"
#include "formats/voc.h"
#include "formats/wav.h"
#include "formats/xm.h"
#include "support/au_fixture.h"
#include "support/byte_builder.h"
#include "support/flac_fixture.h"
#include "support/iff_fixture.h"
#include "support/it_fixture.h"
#include "support/midi_fixture.h"
#include "support/mod_fixture.h"
#include "support/mp3_fixture.h"
#include "support/mtm_fixture.h"
#include "support/ogg_fixture.h"
#include "support/reader_over.h"
#include "support/s3m_fixture.h"
#include "support/stm_fixture.h"
#include "support/voc_fixture.h"
#include "support/wav_fixture.h"
#include "support/xm_fixture.h"

namespace zephran::testing {
namespace {

// One row of a rule table: a file and the verdict its kind's check must give. The row owns its
// bytes, so the builders and fixtures that made them may be temporaries.
struct StrictCase {
  const char* Name;
  std::vector<std::uint8_t> File;
  StrictBreak Expected;  // nullopt: the file keeps every rule
  // The size the kind's measure gives, when it is not the file's.
  std::optional<std::int64_t> MeasuredSize{};
};

// Turns a verdict into text so that a failed comparison prints the rule's wording instead of an
// optional. Both sides go through it, so verdicts are compared by their text, and a kept file
// differs from a broken one by the fallback phrase.
std::string Shown(StrictBreak verdict) { return std::string(verdict.value_or("every rule kept")); }

// Runs one kind's check over its table. The check gets the size that the kind's measure would
// give, which is the file's own size unless the row says otherwise. EXPECT_EQ does not stop the
// loop, so one wrong row does not hide the rows after it, and the trace names the row that failed.
void ExpectVerdicts(StrictCheck check, std::span<const StrictCase> cases) {
  for (const StrictCase& row : cases) {
    SCOPED_TRACE(row.Name);
    const auto size = row.MeasuredSize.value_or(static_cast<std::int64_t>(row.File.size()));
    EXPECT_EQ(Shown(check(ReaderOver(row.File), size)), Shown(row.Expected));
  }
}

// The bytes with one field overwritten.
ByteBuilder Edit(const std::vector<std::uint8_t>& bytes) { return ByteBuilder().Append(bytes); }

// The accepted rows sit on or near the edges of the ranges and the refused rows just outside them.
// Lengths 128 and 129, or patterns 127 and 128, fix a limit from both sides, so a limit moved by
// one fails a row.
TEST(StrictMod, EachFieldOutOfRangeBreaksItsRule) {
  const auto mk = ModFixture{}.Build();
  // A 20-byte title and 31 sample records of 30 bytes end at 950. The song length and one more
  // byte follow, then 128 orders from 952, so the last order is at 1079, right before the tag.
  constexpr std::size_t LastOrderAt = 952 + 127;
  // Sample 31 is record 30 counted from 0: 20 + 30 * 30 = 920, and its finetune byte is 24 further
  // on, at 944. Using the last record shows that the check goes through the whole table.
  constexpr std::size_t Sample31FinetuneAt = 20 + 30 * 30 + 24;
  // The volume follows the finetune in a record, so for the first sample it is at byte 45. Volumes
  // go up to 64.
  constexpr std::size_t Sample1VolumeAt = 20 + 25;
  // Both pattern rows write to the last order, which the song does not play. Pattern 128 there is
  // still refused, so the rule covers all 128 orders and not just the song's length.
  const StrictCase cases[] = {
      {"an M.K. module", mk, std::nullopt},
      {"a 6CHN module", ModFixture{.Tag = "6CHN"}.Build(), std::nullopt},
      {"a TWILIGHT ZONE module", ModFixture{.Tag = "8TZ "}.Build(), std::nullopt},
      {"a 16CH module", ModFixture{.Tag = "16CH"}.Build(), std::nullopt},
      {"a song of 128 positions", ModFixture{.SongLength = 128}.Build(), std::nullopt},
      {"pattern 127 after the song's end", Edit(mk).PutU8At(LastOrderAt, 127).Build(),
       std::nullopt},
      {"song length 0", ModFixture{.SongLength = 0}.Build(), ModRule::SongLength},
      {"song length 129", ModFixture{.SongLength = 129}.Build(), ModRule::SongLength},
      {"pattern 128 after the song's end", Edit(mk).PutU8At(LastOrderAt, 128).Build(),
       ModRule::Orders},
      {"finetune 16 on sample 31", Edit(mk).PutU8At(Sample31FinetuneAt, 16).Build(),
       ModRule::Finetunes},
      {"volume 65 on sample 1", Edit(mk).PutU8At(Sample1VolumeAt, 65).Build(), ModRule::Volumes},
  };
  ExpectVerdicts(StrictMod, cases);
}

// The fixture's tables follow one another without gaps, so each offset below is the end of the
// table before it. A change to the fixture's counts of samples or tracks moves the later ones and
// needs the constants changed with it.
TEST(StrictMtm, EachFieldOutOfRangeBreaksItsRule) {
  const MtmFixture fixture;  // 4 channels, 4 tracks, pattern 0, one sample
  const auto module = fixture.Build();
  constexpr std::size_t VersionAt = 3;
  constexpr std::size_t LastOrderAt = 27;
  constexpr std::size_t RowsAt = 32;
  // One panning byte for each of 32 channels, up to the end of the 66-byte header. The fixture
  // uses four channels, so + 3 is the last one in use and + 4 the first one not in use, where a
  // bad value is let through.
  constexpr std::size_t PanningAt = 34;
  // The first sample record starts right after the 66-byte header, with a 22-byte name before its
  // length.
  constexpr std::size_t SampleLengthAt = 66 + 22;
  constexpr std::size_t SampleVolumeAt = 66 + 35;
  // A sample record is 37 bytes long and the fixture has one, so the orders start at 66 + 37 =
  // 103.
  constexpr std::size_t OrdersAt = 66 + 37;
  // After the 128 orders come four tracks of 192 bytes each, so the pattern table starts at 103 +
  // 128 + 768 = 999. Its entries are 16-bit track numbers, so + 2 is the second channel's entry in
  // pattern 0.
  constexpr std::size_t PatternTableAt = OrdersAt + 128 + 192 * 4;
  // The version byte holds the major number in its high half: 10h and 1Fh pass, 0Fh and 20h do
  // not. An order is checked only up to the song's last one, so pattern 9 in the second order
  // passes while pattern 1 in the first order breaks the rule.
  const StrictCase cases[] = {
      {"a MultiTracker 1.0 module", module, std::nullopt},
      {"version 1.F", Edit(module).PutU8At(VersionAt, 0x1F).Build(), std::nullopt},
      {"32 channels", MtmFixture{.Channels = 32}.Build(), std::nullopt},
      {"a panning of 16 on an unused channel", Edit(module).PutU8At(PanningAt + 4, 16).Build(),
       std::nullopt},
      {"an order after the last one names a missing pattern",
       Edit(module).PutU8At(OrdersAt + 1, 9).Build(), std::nullopt},
      {"version 2.0", Edit(module).PutU8At(VersionAt, 0x20).Build(), MtmRule::Version},
      {"version 0.F", Edit(module).PutU8At(VersionAt, 0x0F).Build(), MtmRule::Version},
      {"65 rows per track", Edit(module).PutU8At(RowsAt, 65).Build(), MtmRule::RowsPerTrack},
      {"no channels", MtmFixture{.Channels = 0}.Build(), MtmRule::Channels},
      {"33 channels", MtmFixture{.Channels = 33}.Build(), MtmRule::Channels},
      {"last order 128", Edit(module).PutU8At(LastOrderAt, 128).Build(), MtmRule::LastOrder},
      {"a panning of 16 on channel 4", Edit(module).PutU8At(PanningAt + 3, 16).Build(),
       MtmRule::Panning},
      {"a negative sample length", Edit(module).PutLe32At(SampleLengthAt, 0x80000000u).Build(),
       MtmRule::Samples},
      {"sample volume 65", Edit(module).PutU8At(SampleVolumeAt, 65).Build(), MtmRule::Samples},
      {"an order names pattern 1 of 1", Edit(module).PutU8At(OrdersAt, 1).Build(), MtmRule::Orders},
      {"a pattern names track 5 of 4", Edit(module).PutLe16At(PatternTableAt + 2, 5).Build(),
       MtmRule::Tracks},
  };
  ExpectVerdicts(StrictMtm, cases);
}

// Many rows here expect no break: values that players load or clamp must pass, so that a strict
// run does not lose playable modules. The refused rows of this table concern the file type and the
// sample format alone. Tightening the check for another field would fail the accepted rows.
TEST(StrictS3m, EachFieldOutOfRangeBreaksItsRule) {
  // The second instrument is an AdLib one, so that marks and types can be tried on both sorts.
  const S3mFixture fixture{
      .Instruments = {S3mInstrumentFixture{}, S3mInstrumentFixture{.Sampled = false}}};
  const auto module = fixture.Build();
  // A parapointer counts units of 16 bytes, so the stored word times 16 is the instrument's offset
  // in the file. Taking it from the built module keeps the test right when the fixture's layout
  // moves. The word must lie inside the module, as the result is dereferenced without a check.
  const std::size_t header = std::size_t{*Le16At(module, fixture.ParapointerOffset(0))} * 16;
  const std::size_t adlib = std::size_t{*Le16At(module, fixture.ParapointerOffset(1))} * 16;
  // These two offsets count from the start of the module, the ones from LengthAt to MarkAt from
  // the start of an instrument header. The latter must be added to header or adlib before use.
  constexpr std::size_t ChannelsAt = 64;
  constexpr std::size_t OrdersAt = 96;
  constexpr std::size_t LengthAt = 16;
  constexpr std::size_t LoopBeginAt = 20;
  constexpr std::size_t LoopEndAt = 24;
  constexpr std::size_t VolumeAt = 28;
  constexpr std::size_t PackingAt = 30;
  constexpr std::size_t FlagsAt = 31;
  constexpr std::size_t MarkAt = 76;
  // Overwrites the whole flags byte, so the loop flag is the only one set. Rows start from a copy
  // of this builder, which keeps one row's edits out of the next.
  const auto looped = Edit(module).PutU8At(header + FlagsAt, S3mLoopFlag);
  // The sample is 48 bytes long, so a loop end of 48 is the last one inside it and 49 the first
  // one past it. Both pass, as does a length of 10000h, which no longer fits in 16 bits. For the
  // sample format 1 and 2 are the accepted values, hence the refused rows at 0 and 3.
  const StrictCase cases[] = {
      {"a module of a sample and an AdLib instrument", module, std::nullopt},
      {"signed samples", Edit(module).PutLe16At(42, 1).Build(), std::nullopt},
      {"a muted channel", Edit(module).PutU8At(ChannelsAt + 4, 0x80 | 31).Build(), std::nullopt},
      {"a skip order", Edit(module).PutU8At(OrdersAt, 254).Build(), std::nullopt},
      {"an order names pattern 1 of 1", Edit(module).PutU8At(OrdersAt, 1).Build(), std::nullopt},
      {"an empty instrument of any mark",
       Edit(module).PutU8At(header, 0).PutAsciiAt(header + MarkAt, "xxxx").Build(), std::nullopt},
      {"a loop inside the sample",
       ByteBuilder(looped)
           .PutLe32At(header + LoopBeginAt, 8)
           .PutLe32At(header + LoopEndAt, 48)
           .Build(),
       std::nullopt},
      // Fields players load as they come or clamp, each of which an earlier rule refused.
      {"no 1Ah after the title", Edit(module).PutU8At(28, 0).Build(), std::nullopt},
      {"257 orders", Edit(module).PutLe16At(32, 257).Build(), std::nullopt},
      {"256 instruments", Edit(module).PutLe16At(34, 256).Build(), std::nullopt},
      {"257 patterns", Edit(module).PutLe16At(36, 257).Build(), std::nullopt},
      {"channel setting 32", Edit(module).PutU8At(ChannelsAt + 4, 32).Build(), std::nullopt},
      {"instrument type 8", Edit(module).PutU8At(header, 8).Build(), std::nullopt},
      {"a sample marked SCRI", Edit(module).PutAsciiAt(header + MarkAt, "SCRI").Build(),
       std::nullopt},
      {"an AdLib instrument marked SCRS", Edit(module).PutAsciiAt(adlib + MarkAt, "SCRS").Build(),
       std::nullopt},
      {"sample volume 65", Edit(module).PutU8At(header + VolumeAt, 65).Build(), std::nullopt},
      {"packing 2", Edit(module).PutU8At(header + PackingAt, 2).Build(), std::nullopt},
      {"flag 8", Edit(module).PutU8At(header + FlagsAt, 0x08).Build(), std::nullopt},
      {"a loop that ends past the sample",
       ByteBuilder(looped).PutLe32At(header + LoopEndAt, 49).Build(), std::nullopt},
      {"a loop that begins after its end",
       ByteBuilder(looped)
           .PutLe32At(header + LoopBeginAt, 20)
           .PutLe32At(header + LoopEndAt, 10)
           .Build(),
       std::nullopt},
      {"a loop in a sample of a 32-bit length",
       ByteBuilder(looped)
           .PutLe32At(header + LengthAt, 0x10000)
           .PutLe32At(header + LoopEndAt, 0x10000)
           .Build(),
       std::nullopt},
      {"file type 17", Edit(module).PutU8At(29, 17).Build(), S3mRule::FileType},
      {"file type 1", Edit(module).PutU8At(29, 1).Build(), S3mRule::FileType},
      {"sample format 0", Edit(module).PutLe16At(42, 0).Build(), S3mRule::SampleFormat},
      {"sample format 3", Edit(module).PutLe16At(42, 3).Build(), S3mRule::SampleFormat},
  };
  ExpectVerdicts(StrictS3m, cases);
}

// As with S3M, most rows pin down what must be let through. The file type and the version decide
// the verdict; orders, volumes and loops outside their ranges do not.
TEST(StrictStm, EachFieldOutOfRangeBreaksItsRule) {
  // Record 0 has 64 bytes of sample data, which makes the loop offsets of 65 in the rows the first
  // ones past its end. Record 1 is empty.
  const auto song = StmFixture{.Samples = {{.Length = 64}, {}}}.Build();
  // The loop and volume offsets below count from the start of a 32-byte sample record. For record
  // 0 the loop start is thus at 48 + 18 = 66 in the file and the volume at 70.
  constexpr std::size_t Record0 = 48;
  constexpr std::size_t LoopStartAt = 18;
  constexpr std::size_t LoopEndAt = 20;
  constexpr std::size_t VolumeAt = 22;
  // The 31 sample records end here: 48 + 31 * 32 = 1040.
  constexpr std::size_t OrdersAt = 1040;
  // The accepted version is 2, so the version rows try 1 and 3, one on each side. In the order
  // list 99 is the end marker, and the first order row puts it right after the order for a pattern
  // that is not stored.
  const StrictCase cases[] = {
      {"a Scream Tracker 2.21 module", song, std::nullopt},
      // Fields that players load as they come, each of which an earlier rule refused.
      {"an order names pattern 1 of 1 before the end marker",
       Edit(song).PutU8At(OrdersAt, 1).PutU8At(OrdersAt + 1, 99).Build(), std::nullopt},
      {"an order names pattern 5 of 1", Edit(song).PutU8At(OrdersAt + 1, 5).Build(), std::nullopt},
      {"65 patterns", Edit(song).PutU8At(33, 65).Build(), std::nullopt},
      {"global volume 65", Edit(song).PutU8At(34, 65).Build(), std::nullopt},
      {"sample volume 65", Edit(song).PutU8At(Record0 + VolumeAt, 65).Build(), std::nullopt},
      {"a loop that starts past the sample",
       Edit(song).PutLe16At(Record0 + LoopStartAt, 65).Build(), std::nullopt},
      {"a loop that ends past the sample", Edit(song).PutLe16At(Record0 + LoopEndAt, 65).Build(),
       std::nullopt},
      {"file type 1, a song without samples", Edit(song).PutU8At(29, 1).Build(), StmRule::FileType},
      {"version 3", Edit(song).PutU8At(30, 3).Build(), StmRule::Version},
      {"version 1", Edit(song).PutU8At(30, 1).Build(), StmRule::Version},
  };
  ExpectVerdicts(StrictStm, cases);
}

// Split into two tables, one of files that must pass and one of files that must not. The
// single-field edits depend on the fixed offsets below, which hold for the default fixture only;
// rows that change the layout build a fixture of their own.
TEST(StrictXm, EachFieldOutOfRangeBreaksItsRule) {
  const auto module = XmFixture{}.Build();  // pattern at 336, instrument at 445, sample at 708
  // The header's size field is at 60 and counts from there: 60 + 276 = 336 with the full table of
  // 256 orders.
  constexpr std::size_t PatternAt = 336;
  constexpr std::size_t InstrumentAt = 445;
  // The instrument header takes 263 bytes, so the first sample header is at 708. The loop, volume
  // and type offsets below are relative to that, and the sample's length is its first field.
  constexpr std::size_t SampleAt = 445 + 263;
  constexpr std::size_t SampleLoopStartAt = SampleAt + 4;
  constexpr std::size_t SampleLoopLengthAt = SampleAt + 8;
  constexpr std::size_t SampleVolumeAt = SampleAt + 12;
  constexpr std::size_t SampleTypeAt = SampleAt + 14;
  // A copy of one fixture: GCC 12 at -O3 warns of an uninitialized pattern when the lambda
  // builds its own.
  const XmFixture plain{};
  // Each call edits its own copy, so plain stays as it was for the next call. The default fixture
  // must have an instrument, because front() is undefined on an empty list. The samples are kept
  // to a length of 10 so that the count is what matters, and 32 of them pass while 33 do not.
  const auto withSamples = [&plain](std::size_t count) {
    XmFixture fixture = plain;
    fixture.Instruments.front().Samples.assign(count, XmSample{.Length = 10});
    return fixture.Build();
  };
  // Values players load and play, each of which an earlier rule refused.
  const StrictCase played[] = {
      {"a FastTracker 2 module", module, std::nullopt},
      {"version 1.02", Edit(module).PutLe16At(58, 0x0102).Build(), std::nullopt},
      {"version 1.05", Edit(module).PutLe16At(58, 0x0105).Build(), std::nullopt},
      {"no 1Ah after the title", Edit(module).PutU8At(37, 0).Build(), std::nullopt},
      {"song length 0", Edit(module).PutLe16At(64, 0).Build(), std::nullopt},
      {"a header size short of the song's orders", XmFixture{.HeaderSize = 20}.Build(),
       std::nullopt},
      {"an order one past the stored patterns", Edit(module).PutU8At(80, 1).Build(), std::nullopt},
      {"an order after the song's end names a missing pattern", Edit(module).PutU8At(81, 7).Build(),
       std::nullopt},
      {"pattern packing type 1", Edit(module).PutU8At(PatternAt + 4, 1).Build(), std::nullopt},
      {"an instrument of 32 samples", withSamples(32), std::nullopt},
      {"41-byte sample headers", Edit(module).PutLe32At(InstrumentAt + 29, 41).Build(),
       std::nullopt},
      {"an instrument without samples",
       XmFixture{.Instruments = {{.HeaderSize = 29, .Samples = {}}}}.Build(), std::nullopt},
      {"sample volume 65", Edit(module).PutU8At(SampleVolumeAt, 65).Build(), std::nullopt},
      {"loop type 3", Edit(module).PutU8At(SampleTypeAt, 3).Build(), std::nullopt},
      {"a ping-pong loop inside the sample",
       Edit(module).PutU8At(SampleTypeAt, 2).PutLe32At(SampleLoopLengthAt, 1000).Build(),
       std::nullopt},
      {"a forward loop that runs past the sample",
       Edit(module)
           .PutU8At(SampleTypeAt, 1)
           .PutLe32At(SampleLoopStartAt, 100)
           .PutLe32At(SampleLoopLengthAt, 901)
           .Build(),
       std::nullopt},
  };
  ExpectVerdicts(StrictXm, played);
  // These values sit just outside what the check accepts. A header size of 19 ends before the
  // order table and 277 goes past its 256 entries: 20 + 256 = 276. Counts break at 257 patterns
  // and at 256 instruments. The length 80000000h is negative when read as a signed 32-bit number.
  const StrictCase broken[] = {
      {"song length 257", Edit(module).PutLe16At(64, 257).Build(), XmRule::SongLength},
      {"header size 19", XmFixture{.StoredHeaderSize = 19}.Build(), XmRule::HeaderSize},
      {"header size 277", XmFixture{.StoredHeaderSize = 277}.Build(), XmRule::HeaderSize},
      {"no channels", XmFixture{.Channels = 0}.Build(), XmRule::Channels},
      {"129 channels", XmFixture{.Channels = 129}.Build(), XmRule::Channels},
      {"257 patterns", Edit(module).PutLe16At(70, 257).Build(), XmRule::Counts},
      {"256 instruments", Edit(module).PutLe16At(72, 256).Build(), XmRule::Counts},
      {"an instrument of 33 samples", withSamples(33), XmRule::Instruments},
      {"257-byte sample headers", Edit(module).PutLe32At(InstrumentAt + 29, 257).Build(),
       XmRule::Instruments},
      {"a negative sample length", Edit(module).PutLe32At(SampleAt, 0x80000000u).Build(),
       XmRule::Samples},
  };
  ExpectVerdicts(StrictXm, broken);
}

// A chunk of the given name whose data bytes are all 80h, which is silence in unsigned 8-bit PCM.
// Their number is also the length of the data, so the rows can count on it.
RiffChunk Named(std::string id, std::size_t bytes) {
  return {.Id = std::move(id), .Data = std::vector<std::uint8_t>(bytes, 0x80)};
}

// Rows are built from lists of chunks, since the order, the length and the presence of chunks
// matter here as much as field values. What comes after the sound data is judged far more loosely
// than what comes before it.
TEST(StrictWav, EachFieldOutOfRangeBreaksItsRule) {
  // The format and data chunks are shared by the rows, which copy them into their own chunk lists.
  const RiffChunk format = WaveFormat{}.Chunk();
  const RiffChunk data = Named("data", 100);
  const auto wave = WaveFixture{}.Build();
  // In the row of the short RIFF length, 4 bytes of form type, 24 of format chunk, 8 of data
  // header and 96 of data make 132, so the measure gives 8 + 132 = 140 bytes and the data end at
  // 144. In the row of a data length of 88, the last 12 sample bytes stand where the next chunk
  // header would be. Neither breaks a rule, because the data chunk has been reached by then.
  const StrictCase cases[] = {
      {"a PCM wave", wave, std::nullopt},
      {"a LIST chunk between format and data",
       WaveFixture{.Chunks = {format, Named("LIST", 26), data}}.Build(), std::nullopt},
      {"16-bit stereo",
       WaveFixture{.Chunks = {WaveFormat{.Channels = 2, .Bits = 16}.Chunk(), data}}.Build(),
       std::nullopt},
      {"ADPCM in blocks of 256 bytes",
       WaveFixture{
           .Chunks = {WaveFormat{.Tag = 2, .Bits = 4, .BlockAlign = 256, .Size = 50}.Chunk(), data}}
           .Build(),
       std::nullopt},
      {"a 14-byte format chunk of another tag",
       WaveFixture{.Chunks = {WaveFormat{.Tag = 3, .Bits = 32, .Size = 14}.Chunk(), data}}.Build(),
       std::nullopt},
      {"an odd data chunk without its pad byte",
       WaveFixture{.Chunks = {format, RiffChunk{.Data = {1, 2, 3}, .Padded = false}}}.Build(),
       std::nullopt},
      {"data that run 4 bytes past the RIFF length",
       WaveFixture{.StoredRiffLength = 4 + 24 + 8 + 96}.Build(), std::nullopt, 8 + 132},
      {"a data length 12 bytes short, its last samples read as a chunk",
       WaveFixture{.Chunks = {format, RiffChunk{.Data = data.Data, .StoredLength = 88}}}.Build(),
       std::nullopt},
      {"an odd data length without its pad byte, the next chunk a byte early",
       WaveFixture{
           .Chunks = {format, RiffChunk{.Data = {1, 2, 3}, .Padded = false}, Named("LIST", 4)}}
           .Build(),
       std::nullopt},
      {"8 zero bytes after the data",
       WaveFixture{.Chunks = {format, data, RiffChunk{.Id = std::string(4, '\0')}}}.Build(),
       std::nullopt},
      {"PCM of block size 0 and 0 bytes per second",
       WaveFixture{.Chunks = {WaveFormat{.BlockAlign = 0, .BytesPerSecond = 0}.Chunk(), data}}
           .Build(),
       std::nullopt},
      {"PCM blocks that do not fit the channels",
       WaveFixture{.Chunks = {WaveFormat{.BlockAlign = 2}.Chunk(), data}}.Build(), std::nullopt},
      {"form type AVI", WaveFixture{.FormType = "AVI "}.Build(), WavRule::Form},
      {"a chunk name with a control byte",
       WaveFixture{.Chunks = {format, Named("LI\x01T", 2), data}}.Build(), WavRule::Chunks},
      {"no format chunk", WaveFixture{.Chunks = {data}}.Build(), WavRule::Format},
      {"the format after the data", WaveFixture{.Chunks = {data, format}}.Build(), WavRule::Format},
      {"a 12-byte format chunk",
       WaveFixture{.Chunks = {WaveFormat{.Size = 12}.Chunk(), data}}.Build(), WavRule::Format},
      {"PCM without its bits",
       WaveFixture{.Chunks = {WaveFormat{.Size = 14}.Chunk(), data}}.Build(), WavRule::Format},
      {"no channels", WaveFixture{.Chunks = {WaveFormat{.Channels = 0}.Chunk(), data}}.Build(),
       WavRule::Format},
      {"sample rate 0", WaveFixture{.Chunks = {WaveFormat{.SampleRate = 0}.Chunk(), data}}.Build(),
       WavRule::Format},
      {"block size 0 of another tag",
       WaveFixture{.Chunks = {WaveFormat{.Tag = 2, .BlockAlign = 0}.Chunk(), data}}.Build(),
       WavRule::Format},
      {"PCM of 33 bits", WaveFixture{.Chunks = {WaveFormat{.Bits = 33}.Chunk(), data}}.Build(),
       WavRule::Format},
      {"no data chunk", WaveFixture{.Chunks = {format, Named("LIST", 26)}}.Build(), WavRule::Data},
      {"a chunk before the data runs past the form",
       WaveFixture{.Chunks = {format, RiffChunk{.Id = "LIST", .StoredLength = 1000}, data}}.Build(),
       WavRule::Data},
  };
  ExpectVerdicts(StrictWav, cases);
}

// The header's length, format, track count and time division each have a rule, and the last row
// reaches the rule for the tracks themselves. A count that does not agree with the tracks that
// follow passes in both directions.
TEST(StrictMidi, EachFieldOutOfRangeBreaksItsRule) {
  const auto file = MidiFixture{}.Build();  // format 1, two tracks
  // The header chunk has 4 bytes of name and 4 of length, then the format at 8, the track count at
  // 10 and the division at 12, each a big-endian word.
  constexpr std::size_t TrackCountAt = 10;
  constexpr std::size_t DivisionAt = 12;
  // With its top bit set, the division holds a negative frame rate in the high byte and the ticks
  // per frame in the low one. E728h is -25 with 40 ticks and passes; E528h is -27, not an SMPTE
  // rate, and E800h is -24 with 0 ticks. The last row stores a track count of 1 so that the track
  // count rule is kept and the check gets as far as looking for a track.
  const StrictCase cases[] = {
      {"a format 1 file of two tracks", file, std::nullopt},
      {"a format 0 file of one track",
       MidiFixture{.Format = 0, .Chunks = {{.DataBytes = 40}}}.Build(), std::nullopt},
      {"a header that counts more tracks than follow",
       Edit(file).PutBe16At(TrackCountAt, 3).Build(), std::nullopt},
      {"SMPTE time of 25 frames", Edit(file).PutBe16At(DivisionAt, 0xE728).Build(), std::nullopt},
      // Files players play, each of which an earlier rule refused.
      {"format 0 of two tracks", MidiFixture{.Format = 0}.Build(), std::nullopt},
      {"more tracks than the header counts", Edit(file).PutBe16At(TrackCountAt, 1).Build(),
       std::nullopt},
      {"a track without its end",
       MidiFixture{.Chunks = {{.DataBytes = 100}, {.DataBytes = 3}}}.Build(), std::nullopt},
      {"header length 7", MidiFixture{.HeaderLength = 7}.Build(), MidiRule::HeaderLength},
      {"format 3", MidiFixture{.Format = 3}.Build(), MidiRule::Format},
      {"a track count of 0", Edit(file).PutBe16At(TrackCountAt, 0).Build(), MidiRule::TrackCount},
      {"time division 0", MidiFixture{.Division = 0}.Build(), MidiRule::Division},
      {"SMPTE time of 27 frames", Edit(file).PutBe16At(DivisionAt, 0xE528).Build(),
       MidiRule::Division},
      {"SMPTE time of no ticks", Edit(file).PutBe16At(DivisionAt, 0xE800).Build(),
       MidiRule::Division},
      {"no track at all",
       Edit(MidiFixture{.Chunks = {}}.Build()).PutBe16At(TrackCountAt, 1).Build(),
       MidiRule::Tracks},
  };
  ExpectVerdicts(StrictMidi, cases);
}

// A file is judged by its header size and by its first blocks. How the chain ends matters little
// once a good block has been seen, whereas a chain that begins with a terminator, an unknown type
// or nothing at all is refused.
TEST(StrictVoc, EachFieldOutOfRangeBreaksItsRule) {
  const auto file = VocFixture{}.Build();
  // The block under test is the file's only one, so no good block before or after it can affect
  // the verdict.
  const auto withBlock = [](VocBlock block) { return VocFixture{.Blocks = {block}}.Build(); };
  // `count` good blocks and then one of codec 5, without a terminator.
  const auto badBlockAfter = [](int count) {
    // The bad block is number count + 1, so with VocMaxBlocksChecked - 1 it is the last one
    // checked and with VocMaxBlocksChecked the first one beyond. The count must not be negative,
    // as the cast would turn it into a huge size.
    std::vector<VocBlock> blocks(static_cast<std::size_t>(count), SoundData8(4));
    // The first data byte of a type 1 block gives the rate and the second the codec, so the 5 is
    // what breaks the rule.
    blocks.push_back({.Type = 1, .Data = {0xA6, 5, 0x80}});
    return VocFixture{.Blocks = blocks, .Terminated = false}.Build();
  };
  // The check word should be the inverted version plus 1234h: for 010Ah that is 1129h, so 1128h is
  // off by one and still passes. The header takes 26 bytes, which puts a first block at 20 inside
  // it. Silence has 3 data bytes, a 16-bit length and a rate, so 4 bytes break the rule.
  const StrictCase cases[] = {
      {"a version 1.10 file", file, std::nullopt},
      {"a version 1.20 file of 16-bit stereo",
       VocFixture{.Version = 0x0114, .Blocks = {SoundData9(64)}}.Build(), std::nullopt},
      {"a header of 32 bytes", VocFixture{.FirstBlockOffset = 32}.Build(), std::nullopt},
      {"every block type",
       VocFixture{.Version = 0x0114,
                  .Blocks = {SoundData8(50),
                             {.Type = 2, .Data = std::vector<std::uint8_t>(30, 0x80)},
                             Silence(1000),
                             {.Type = 4, .Data = {1, 0}},
                             {.Type = 5, .Data = {'h', 'i', 0}},
                             {.Type = 6, .Data = {3, 0}},
                             {.Type = 7},
                             {.Type = 8, .Data = {0x00, 0xD3, 0, 1}},
                             SoundData9(64, 22050, 4, 1, 0x200)}}
           .Build(),
       std::nullopt},
      // Files players play, each of which an earlier rule refused.
      {"no 1Ah after the signature", Edit(file).PutU8At(19, 0).Build(), std::nullopt},
      {"a check word that does not match", Edit(file).PutLe16At(24, 0x1128).Build(), std::nullopt},
      {"a chain that ends at type 10",
       ByteBuilder().Append(VocFixture{.Terminated = false}.Build()).U8(10).Build(), std::nullopt},
      {"a chain cut off after a type byte",
       ByteBuilder().Append(VocFixture{.Terminated = false}.Build()).U8(1).Build(), std::nullopt},
      {"a chain without its terminator", VocFixture{.Terminated = false}.Build(), std::nullopt},
      {"a first block inside the header", VocFixture{.FirstBlockOffset = 20}.Build(),
       VocRule::HeaderSize},
      {"no block after the header", VocFixture{.Blocks = {}, .Terminated = false}.Build(),
       VocRule::Blocks},
      {"a terminator as the first block", VocFixture{.Blocks = {}}.Build(), VocRule::Blocks},
      {"type 10 as the first block",
       ByteBuilder().Append(VocFixture{.Blocks = {}, .Terminated = false}.Build()).U8(10).Build(),
       VocRule::Blocks},
      {"codec 5 in 8-bit sound data", withBlock({.Type = 1, .Data = {0xA6, 5, 0x80}}),
       VocRule::Blocks},
      {"sound data of a rate alone", withBlock({.Type = 1, .Data = {0xA6}}), VocRule::Blocks},
      {"silence of 4 bytes", withBlock({.Type = 3, .Data = {1, 0, 0xA6, 0}}), VocRule::Blocks},
      {"codec 5 in the newer sound data", withBlock(SoundData9(64, 44100, 16, 2, 5)),
       VocRule::Blocks},
      {"codec 5 as the last block checked", badBlockAfter(VocMaxBlocksChecked - 1),
       VocRule::Blocks},
      {"codec 5 beyond the blocks checked", badBlockAfter(VocMaxBlocksChecked), std::nullopt},
  };
  ExpectVerdicts(StrictVoc, cases);
}

// Covers three forms with one check: AIFF, AIFF-C and 8SVX. Their differences decide several rows:
// 0 bits is refused in an AIFF but accepted in an AIFF-C, and an 8SVX has its voice header judged
// where the others have their common chunk.
TEST(StrictIff, EachFieldOutOfRangeBreaksItsRule) {
  // Keeps the default AIFF form and replaces all its chunks, so a row that lists no sound data has
  // none.
  const auto withChunks = [](std::vector<IffChunk> chunks) {
    return IffFixture{.Chunks = std::move(chunks)}.Build();
  };
  // Starts from the 8SVX fixture so that the form type stays right when the chunks are replaced.
  // Without that the voice header rows would be judged as an AIFF.
  const auto svx8 = [](std::vector<IffChunk> chunks) {
    IffFixture fixture = Svx8Fixture();
    fixture.Chunks = std::move(chunks);
    return fixture.Build();
  };
  IffChunk shortComm = AiffComm();
  // The AIFF common chunk holds 18 bytes, the last 10 of them the sample rate, so 16 bytes cut the
  // rate short.
  shortComm.Data.resize(16);
  IffChunk shortVhdr = Vhdr();
  // A voice header is 20 bytes long with its volume in the last four, so 18 bytes lose the lower
  // half of the volume.
  shortVhdr.Data.resize(18);
  IffChunk voice = Vhdr();
  // Changes one byte in a copy of the voice header, so each row differs from a good header in that
  // byte alone. Byte 14 is the number of octaves, 15 the compression, and 19 the lowest byte of a
  // 16.16 fixed-point volume, where a 1 lifts a full volume of 10000h to 10001h.
  const auto voiceWith = [&voice](std::size_t at, std::uint8_t value) {
    IffChunk edited = voice;
    edited.Data = ByteBuilder().Append(voice.Data).PutU8At(at, value).Build();
    return edited;
  };
  // Gives 0 bits per sample in an otherwise ordinary AIFF-C.
  IffFixture aifcOfNoBits = AifcFixture();
  aifcOfNoBits.Chunks = {AifcFver(), AifcComm(100, 1, 0), Ssnd()};
  // An AIFF-C common chunk also names its compression, so the plain AIFF chunk is too short for
  // it. The chunk is good in an AIFF, which makes the form type the reason for the break.
  IffFixture aifcOfAiffComm = AifcFixture();
  aifcOfAiffComm.Chunks = {AifcFver(), AiffComm(), Ssnd()};
  // A stored length of 1000 has different results depending on its place: on the last chunk it
  // does no harm, but before the sound data it covers them, so the check finds none. In the row
  // with FORM length 144 the check is given 8 + 144 = 152 bytes and must accept sound data that
  // end beyond that. No frames need no sound data, while 100 frames do.
  const StrictCase cases[] = {
      {"an AIFF", IffFixture{}.Build(), std::nullopt},
      {"an AIFF-C", AifcFixture().Build(), std::nullopt},
      {"an 8SVX", Svx8Fixture().Build(), std::nullopt},
      {"a named 16-bit stereo AIFF at 44,100 Hz",
       withChunks({Name("tune"), AiffComm(100, 2, 16, 44100), Ssnd(400)}), std::nullopt},
      {"an AIFF of no frames without sound data", withChunks({AiffComm(0)}), std::nullopt},
      {"an AIFF-C of 0 bits, as compressed data may give", aifcOfNoBits.Build(), std::nullopt},
      {"a chunk name with a control byte",
       withChunks({AiffComm(), IffChunk{.Id = "NA\x01E"}, Ssnd()}), IffRule::Chunks},
      {"a last chunk that runs past the form",
       withChunks({AiffComm(), Ssnd(), IffChunk{.Id = "ANNO", .StoredLength = 1000}}),
       std::nullopt},
      {"sound data 2 bytes past the FORM length", IffFixture{.StoredFormLength = 144}.Build(),
       std::nullopt, 8 + 144},
      {"a chunk before the sound data that runs past the form",
       withChunks({AiffComm(), IffChunk{.Id = "ANNO", .StoredLength = 1000}, Ssnd()}),
       IffRule::SoundData},
      {"no channels", withChunks({AiffComm(100, 0), Ssnd()}), IffRule::Common},
      {"0 bits", withChunks({AiffComm(100, 1, 0), Ssnd()}), IffRule::Common},
      {"33 bits", withChunks({AiffComm(100, 1, 33), Ssnd()}), IffRule::Common},
      {"a rate of 0", withChunks({AiffComm(100, 1, 8, 0), Ssnd()}), IffRule::Common},
      {"a rate of 2 MHz", withChunks({AiffComm(100, 1, 8, 2'000'000), Ssnd()}), IffRule::Common},
      {"a 16-byte common chunk", withChunks({shortComm, Ssnd()}), IffRule::Common},
      {"an AIFF-C with the short AIFF common chunk", aifcOfAiffComm.Build(), IffRule::Common},
      {"frames without sound data", withChunks({AiffComm(100)}), IffRule::SoundData},
      {"an 8SVX voice of rate 0", svx8({Vhdr(100, 0), Body()}), IffRule::Voice},
      {"an 8SVX voice of no octaves", svx8({voiceWith(14, 0), Body()}), IffRule::Voice},
      {"an 8SVX voice of compression 2", svx8({voiceWith(15, 2), Body()}), IffRule::Voice},
      {"an 8SVX voice louder than 1.0", svx8({voiceWith(19, 1), Body()}), IffRule::Voice},
      {"an 18-byte 8SVX voice header", svx8({shortVhdr, Body()}), IffRule::Voice},
      {"an 8SVX voice without its body", svx8({Vhdr()}), IffRule::SoundData},
  };
  ExpectVerdicts(StrictIff, cases);
}

// The second row takes the top encoding and the top rate at once, 27 and 1,000,000, and the rows
// after it go one past each end: encodings 0 and 28, 0 and 256 channels, rates 0 and 1,000,001.
TEST(StrictAu, EachFieldOutOfRangeBreaksItsRule) {
  const StrictCase cases[] = {
      {"8-bit linear PCM at 8,000 Hz", AuFixture{}.Build(), std::nullopt},
      {"G.723 stereo at 1 MHz",
       AuFixture{.Encoding = 27, .SampleRate = 1'000'000, .Channels = 2}.Build(), std::nullopt},
      {"encoding 0", AuFixture{.Encoding = 0}.Build(), AuRule::Encoding},
      {"encoding 28", AuFixture{.Encoding = 28}.Build(), AuRule::Encoding},
      {"no channels", AuFixture{.Channels = 0}.Build(), AuRule::Channels},
      {"256 channels", AuFixture{.Channels = 256}.Build(), AuRule::Channels},
      {"sample rate 0", AuFixture{.SampleRate = 0}.Build(), AuRule::SampleRate},
      {"a rate above 1 MHz", AuFixture{.SampleRate = 1'000'001}.Build(), AuRule::SampleRate},
  };
  ExpectVerdicts(StrictAu, cases);
}

// Global settings, panning, volumes and loops outside their ranges must pass here. What is refused
// is a module with counts that are too large, without orders or samples, or with an instrument or
// sample header that lacks its mark.
TEST(StrictIt, EachFieldOutOfRangeBreaksItsRule) {
  const ItFixture fixture;  // one instrument, one sample of 1,000, one pattern
  const auto module = fixture.Build();
  // The layout gives the offsets of the headers in the bytes built above, so it has to come from
  // the same fixture. It does not fit rows that build a module with other orders or samples.
  const ItLayout layout = fixture.Layout();
  const std::size_t sample = layout.SampleHeaders[0];
  // Two tables of 64 bytes, one entry per channel: panning at 64 to 127 and volume at 128 to 191.
  // The row that adds 63 to the second one changes the last channel. The flag and loop offsets
  // below count from the sample header instead.
  constexpr std::size_t ChannelPanningAt = 64;
  constexpr std::size_t ChannelVolumeAt = 128;
  constexpr std::size_t SampleFlagsAt = 18;
  constexpr std::size_t LoopEndAt = 56;
  constexpr std::uint8_t LoopFlag = 0x10;
  // Adds the loop flag to the flags already there. Overwriting the byte would also clear the flag
  // that says the header has a sample, and the loop rows would then test an empty one.
  const auto looped = Edit(module).PutU8At(sample + SampleFlagsAt,
                                           *U8At(module, sample + SampleFlagsAt) | LoopFlag);
  // The sample is 1,000 long, so the loop ends of 1,000 and 1,001 lie on each side of its end, and
  // both pass. Order 254 is a skip and 255 the end of the song, so neither names a pattern. A
  // panning of 100 means surround, and one with its top bit set, such as 255, a channel not in
  // use.
  const StrictCase cases[] = {
      {"an Impulse Tracker 2.14 module", module, std::nullopt},
      {"a surround channel", Edit(module).PutU8At(ChannelPanningAt, 100).Build(), std::nullopt},
      {"a channel not in use of panning 255", Edit(module).PutU8At(ChannelPanningAt, 255).Build(),
       std::nullopt},
      {"a skip order", ItFixture{.Orders = {254, 0, 255}}.Build(), std::nullopt},
      {"a loop that ends at the sample's end",
       ByteBuilder(looped).PutLe32At(sample + LoopEndAt, 1000).Build(), std::nullopt},
      // Fields players load as they come or clamp, each of which an earlier rule refused.
      {"orders 0, 1 and the end with one pattern stored", ItFixture{.Orders = {0, 1, 255}}.Build(),
       std::nullopt},
      {"an order names pattern 200 of 1", ItFixture{.Orders = {200, 255}}.Build(), std::nullopt},
      {"global volume 129", Edit(module).PutU8At(48, 129).Build(), std::nullopt},
      {"mix volume 129", Edit(module).PutU8At(49, 129).Build(), std::nullopt},
      {"separation 129", Edit(module).PutU8At(52, 129).Build(), std::nullopt},
      {"channel panning 65", Edit(module).PutU8At(ChannelPanningAt + 5, 65).Build(), std::nullopt},
      {"channel volume 65", Edit(module).PutU8At(ChannelVolumeAt + 63, 65).Build(), std::nullopt},
      {"sample global volume 65", Edit(module).PutU8At(sample + 17, 65).Build(), std::nullopt},
      {"sample volume 65", Edit(module).PutU8At(sample + 19, 65).Build(), std::nullopt},
      {"a loop that ends past the sample",
       ByteBuilder(looped).PutLe32At(sample + LoopEndAt, 1001).Build(), std::nullopt},
      {"256 instruments", Edit(module).PutLe16At(34, 256).Build(), ItRule::Counts},
      {"4,000 samples", Edit(module).PutLe16At(36, 4000).Build(), ItRule::Counts},
      {"no order", ItFixture{.Orders = {}}.Build(), ItRule::Content},
      {"no sample", ItFixture{.Samples = {}}.Build(), ItRule::Content},
      {"an instrument not marked IMPI",
       Edit(module).PutAsciiAt(layout.Instruments[0], "IMPX").Build(), ItRule::Instruments},
      {"a sample not marked IMPS", ItFixture{.Samples = {{.Mark = "IMPX"}}}.Build(),
       ItRule::Samples},
  };
  ExpectVerdicts(StrictIt, cases);
}

// The first page of a logical stream has to begin it and do nothing else: not end it, not continue
// a packet, and have granule position 0 and sequence number 0. Each broken row changes one of
// these.
TEST(StrictOgg, AFirstPageThatDoesMoreThanBeginBreaksTheRule) {
  // The edit is made on the page structure, before Serialise turns the pages into bytes, so a row
  // never has to find the field's offset in the file. PagesOf must return at least one page.
  const auto withFirstPage = [](auto edit) {
    std::vector<OggPage> pages = PagesOf(OggStreamFixture{});
    edit(pages[0]);
    return Serialise(pages).Bytes;
  };
  // The two flag rows keep the begin flag and add one more, so the added flag is the one that
  // breaks the rule. Bit 0, written as 01h, marks a page that continues a packet.
  const StrictCase cases[] = {
      {"a Vorbis stream", Serialise(PagesOf(OggStreamFixture{})).Bytes, std::nullopt},
      {"an Opus stream", Serialise(PagesOf(OggStreamFixture{.Codec = OggFixtureCodec::Opus})).Bytes,
       std::nullopt},
      {"a first page that also ends the stream",
       withFirstPage([](OggPage& page) { page.Flags = OggBeginsStream | OggEndsStream; }),
       OggRule::FirstPage},
      {"a first page that continues a packet",
       withFirstPage([](OggPage& page) { page.Flags = OggBeginsStream | 0x01; }),
       OggRule::FirstPage},
      {"a first page at granule position 5", withFirstPage([](OggPage& page) { page.Granule = 5; }),
       OggRule::FirstPage},
      {"a first page of number 1", withFirstPage([](OggPage& page) { page.Sequence = 1; }),
       OggRule::FirstPage},
  };
  ExpectVerdicts(StrictOgg, cases);
}

// The edits go straight into the STREAMINFO block, whose data start at byte 8, after the 4-byte
// stream mark and the 4-byte block header. Several of its fields share bytes, so an edit has to
// keep the neighbouring bits.
TEST(StrictFlac, StreamInfoOutOfRangeBreaksItsRule) {
  const auto stream = FlacFixture{}.Bytes();  // 8-bit mono at 44,100 Hz
  constexpr std::size_t MinBlockSizeAt = 8;
  constexpr std::size_t MaxBlockSizeAt = 10;
  // The rate fills bytes 18 and 19 and the high half of byte 20. The low half of that byte holds
  // three bits of channels - 1 and the top bit of bits per sample - 1.
  constexpr std::size_t RateAt = 18;     // 20 bits, then channels and bits per sample
  constexpr std::size_t BitsLowAt = 21;  // the low four bits of bits per sample - 1, on top
  // 700,000 is AAE60h: AAE6h goes into the first two bytes, and the mask 0Fh clears the last four
  // rate bits without touching the channels. For 3 bits per sample the stored value is 3 - 1 = 2,
  // written as 20h into the high half of its byte; the fifth bit is already 0 in an 8-bit stream.
  // Block sizes start at 16, so 15 is the first refused.
  const StrictCase cases[] = {
      {"an 8-bit stream", stream, std::nullopt},
      {"a 16-bit stream at 8,000 Hz", FlacFixture{.SampleRate = 8000, .BitsPerSample = 16}.Bytes(),
       std::nullopt},
      {"least block size 15", Edit(stream).PutBe16At(MinBlockSizeAt, 15).Build(),
       FlacRule::BlockSizes},
      {"most block size below the least",
       Edit(stream).PutBe16At(MinBlockSizeAt, 2000).PutBe16At(MaxBlockSizeAt, 1999).Build(),
       FlacRule::BlockSizes},
      {"sample rate 0",
       Edit(stream)
           .PutBe16At(RateAt, 0)
           .PutU8At(RateAt + 2, *U8At(stream, RateAt + 2) & 0x0F)
           .Build(),
       FlacRule::SampleFormat},
      {"sample rate 700,000 Hz",
       Edit(stream)
           .PutBe16At(RateAt, 0xAAE6)
           .PutU8At(RateAt + 2, *U8At(stream, RateAt + 2) & 0x0F)
           .Build(),
       FlacRule::SampleFormat},
      {"3 bits per sample",
       Edit(stream).PutU8At(BitsLowAt, (*U8At(stream, BitsLowAt) & 0x0F) | 0x20).Build(),
       FlacRule::SampleFormat},
  };
  ExpectVerdicts(StrictFlac, cases);
}

// Changes one frame only, the one that starts at the given offset. The emphasis is the low two
// bits of the header's fourth byte, so they are cleared first and the other six bits kept. The
// value must be 0 to 3, as a larger one would spill into those bits.
std::vector<std::uint8_t> WithEmphasis(std::vector<std::uint8_t> frames, std::size_t at,
                                       std::uint8_t emphasis) {
  return Edit(frames).PutU8At(at + 3, (*U8At(frames, at + 3) & ~0x03) | emphasis).Build();
}

// Which tag flags are defined depends on the tag's version, so the same bit can be good in one row
// and bad in another. The emphasis is checked on frames with and without a tag before them.
TEST(StrictMp3, UndefinedTagFlagsAndTheReservedEmphasisBreakTheirRules) {
  const auto frames = Frames(MpegFrame{}, 5);
  // Puts a tag in front of the same five frames, so that a break can only come from the tag.
  const auto tagged = [&frames](Id3v2Fixture tag) {
    return ByteBuilder().Append(tag.Build()).Append(frames).Build();
  };
  // Version 2.3 defines flags 80h, 40h and 20h, and 2.4 adds 10h for the footer. So 10h is
  // undefined in 2.3, 08h in 2.4, and 20h in 2.2, which has only the upper two. Emphasis 1 is
  // 50/15 ms and 2 is reserved. Version 2.2 frames have three-letter names, hence TT2.
  const StrictCase cases[] = {
      {"frames without a tag", frames, std::nullopt},
      {"frames of emphasis 50/15 ms", WithEmphasis(frames, 0, 1), std::nullopt},
      {"a version 2.3 tag and frames", tagged({}), std::nullopt},
      {"a version 2.4 tag with a footer", tagged({.Version = 4, .Footer = true}), std::nullopt},
      {"a version 2.3 tag marked experimental", tagged({.ExtraFlags = 0x20}), std::nullopt},
      {"a version 2.2 tag",
       tagged({.Version = 2, .Frames = {Id3Text("TT2", Id3TextForm::Latin1, U"demo")}}),
       std::nullopt},
      {"the reserved emphasis without a tag", WithEmphasis(frames, 0, 2), Mp3Rule::Emphasis},
      {"the reserved emphasis after a tag",
       ByteBuilder().Append(Id3v2Fixture{}.Build()).Append(WithEmphasis(frames, 0, 2)).Build(),
       Mp3Rule::Emphasis},
      {"a version 2.3 tag with flag 10h", tagged({.ExtraFlags = 0x10}), Mp3Rule::TagFlags},
      {"a version 2.4 tag with flag 08h", tagged({.Version = 4, .ExtraFlags = 0x08}),
       Mp3Rule::TagFlags},
      {"a version 2.2 tag with flag 20h",
       tagged({.Version = 2,
               .ExtraFlags = 0x20,
               .Frames = {Id3Text("TT2", Id3TextForm::Latin1, U"demo")}}),
       Mp3Rule::TagFlags},
  };
  ExpectVerdicts(StrictMp3, cases);
}

// Writes `value` into `width` bits from bit `bitAt` of `bytes`, the highest bit first, as MPEG
// audio side information holds its fields.
void PutBits(std::vector<std::uint8_t>& bytes, std::size_t bitAt, unsigned width,
             std::uint32_t value) {
  // Takes the value's bits from the highest down. Bit 20 of the buffer, for example, is in byte 2
  // under the mask 80h >> 4 = 08h. The width must not exceed 32, and bits of the value above the
  // width are dropped. A position past the end throws, because at() checks it.
  for (unsigned i = 0; i < width; ++i) {
    const std::size_t bit = bitAt + i;
    const auto mask = static_cast<std::uint8_t>(0x80u >> (bit % 8));
    if ((value >> (width - 1 - i)) & 1) {
      bytes.at(bit / 8) |= mask;
    } else {
      // Zero bits are written too, so nothing of the field's earlier value remains.
      bytes.at(bit / 8) &= static_cast<std::uint8_t>(~mask);
    }
  }
}

// The side information fields of an MPEG 1 stereo frame without CRC, from its 4-byte header:
// main_data_begin (9 bits), 11 bits of private and scale factor selection bits, then for each of
// two granules and two channels part2_3_length (12 bits), big_values (9 bits) and 38 more.
struct Mpeg1SideInformation {
  // Counted in bytes, back from the frame into the room that earlier frames left. Nine bits hold
  // up to 511.
  std::uint16_t MainDataBegin = 0;
  // Counted in bits, unlike the field above. Since the same length goes into four blocks, the
  // frame's main data take four times this many bits, rounded up to whole bytes.
  std::uint16_t Part23Length = 0;  // in each granule and channel
  std::uint16_t BigValues = 0;     // in the first granule's first channel
};

// Overwrites the chosen fields in one frame and leaves all other bits alone. Fields left at their
// defaults are written as 0, not skipped. The offset must be that of a frame header, and the frame
// must be MPEG 1 stereo without CRC, or the bits land in the wrong fields.
std::vector<std::uint8_t> WithSideInformation(std::vector<std::uint8_t> frames, std::size_t frameAt,
                                              Mpeg1SideInformation fields) {
  const std::size_t sideAt = (frameAt + 4) * 8;
  PutBits(frames, sideAt, 9, fields.MainDataBegin);
  for (std::size_t block = 0; block < 4; ++block) {
    // The four blocks start after 9 + 11 = 20 bits, and each is 12 + 9 + 38 = 59 bits long.
    // Together that is 20 + 4 * 59 = 256 bits, the 32 bytes of side information.
    PutBits(frames, sideAt + 20 + 59 * block, 12, fields.Part23Length);
  }
  // The first block's big_values follow its 12-bit length: 20 + 12 = 32. The other three blocks
  // keep theirs.
  PutBits(frames, sideAt + 32, 9, fields.BigValues);
  return frames;
}

// Main data may begin in an earlier frame, but only in room that exists and that no other frame
// has used. The rows move each limit by one byte or one pair to show where the check draws the
// line. A tagged stream passes with data that an untagged one may not have.
TEST(StrictMp3, AnUntaggedLayer3StreamFillsItsBitReservoirAsEncodersDo) {
  const MpegFrame frame;  // 417 bytes: 381 of main data after the header and side information
  // The distance from one frame to the next, used as the offset of later frames. It is made up of
  // 4 bytes of header, 32 of side information and 381 of main data, and must change together with
  // the frame above.
  constexpr std::size_t Length = 417;
  const auto frames = Frames(frame, 5);
  // Sets the side information of the first two frames and leaves the other three as they are. An
  // empty first argument gives a first frame without main data, which leaves its 381 bytes free
  // for the second.
  const auto second = [&frames](Mpeg1SideInformation first, Mpeg1SideInformation next) {
    return WithSideInformation(WithSideInformation(frames, 0, first), Length, next);
  };
  // Two more frames than are checked, so that the frame with index Mp3ReservoirFramesChecked
  // exists and is not the last of the stream.
  const auto many = Frames(frame, Mp3ReservoirFramesChecked + 2);
  auto mpeg2 = Frames(MpegFrame{.Version = MpegVersion::Mpeg2}, 5);
  // The side information starts right after the 4-byte header, at bit 32. The 9-bit field of MPEG
  // 1 would not fit here, so this frame is edited directly.
  PutBits(mpeg2, 4 * 8, 8, 1);  // main_data_begin, 8 bits in MPEG 2
  // Four blocks of 762 bits are 3,048 bits or 381 bytes, the whole room; 763 makes 3,052 bits,
  // which need a 382nd byte. Four blocks of 200 bits use 100 bytes and leave 281, so a second
  // frame that reaches back 282 overlaps by one. Each big value pair covers two of 576 lines,
  // hence 288. With 4,095 bits per block a frame would need 2,048 bytes, far more than its room
  // and the reservoir hold.
  const StrictCase cases[] = {
      {"silent frames", frames, std::nullopt},
      {"a first frame's main data that fill it to the byte",
       WithSideInformation(frames, 0, {.Part23Length = 762}), std::nullopt},
      {"a second frame's main data in the room the first one left",
       second({}, {.MainDataBegin = 381}), std::nullopt},
      {"a second frame's main data right after the first one's",
       second({.Part23Length = 200}, {.MainDataBegin = 281}), std::nullopt},
      {"288 big value pairs", WithSideInformation(frames, 0, {.BigValues = 288}), std::nullopt},
      {"a tagged stream whose main data begin before its first frame",
       ByteBuilder()
           .Append(Id3v2Fixture{}.Build())
           .Append(WithSideInformation(frames, 0, {.MainDataBegin = 1}))
           .Build(),
       std::nullopt},
      {"a first frame's main data that begin before it",
       WithSideInformation(frames, 0, {.MainDataBegin = 1}), Mp3Rule::Reservoir},
      {"an MPEG 2 first frame's main data that begin before it", mpeg2, Mp3Rule::Reservoir},
      {"a first frame's main data that run a byte past it",
       WithSideInformation(frames, 0, {.Part23Length = 763}), Mp3Rule::Reservoir},
      {"a second frame's main data that begin before the stream",
       second({}, {.MainDataBegin = 382}), Mp3Rule::Reservoir},
      {"a second frame's main data inside the first one's",
       second({.Part23Length = 200}, {.MainDataBegin = 282}), Mp3Rule::Reservoir},
      {"289 big value pairs", WithSideInformation(frames, 0, {.BigValues = 289}),
       Mp3Rule::Reservoir},
      {"main data past their frame in the last frame checked",
       WithSideInformation(many, Length * (Mp3ReservoirFramesChecked - 1), {.Part23Length = 4095}),
       Mp3Rule::Reservoir},
      {"main data past their frame beyond the frames checked",
       WithSideInformation(many, Length * Mp3ReservoirFramesChecked, {.Part23Length = 4095}),
       std::nullopt},
  };
  ExpectVerdicts(StrictMp3, cases);
}

// A row without its rules would let every hit of its slot through a strict run unchecked.
TEST(KindTable, EveryRowHasItsStrictRules) {
  // The trace names the row by its signature, and the loop goes on after a failure, so one run
  // lists every kind without rules. A pointer to the wrong kind's check would pass here; the
  // tables above are what tie each check to its format.
  for (const KindRow& row : KindTable) {
    SCOPED_TRACE(std::string(row.Signature));
    EXPECT_NE(row.Strict, nullptr);
  }
}

}  // namespace
}  // namespace zephran::testing
