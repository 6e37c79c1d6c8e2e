// Every signature slot the program searches, in slot order: one row per slot.
#pragma once

#include <array>
#include <cstddef>

#include "formats/au.h"
#include "formats/flac.h"
#include "formats/iff.h"
#include "formats/it.h"
#include "formats/kind.h"
#include "formats/midi.h"
#include "formats/mod.h"
#include "formats/mp3.h"
#include "formats/mtm.h"
#include "formats/ogg.h"
#include "formats/s3m.h"
#include "formats/stm.h"
#include "formats/voc.h"
#include "formats/wav.h"
#include "formats/wavpack.h"
#include "formats/xm.h"

namespace zephran {

namespace kind_rows {

// Binds each signature to the function that measures its hits, the switches that enable it and the
// texts its finds are reported with, all as compile-time constants. Helper functions build the
// rows of families that differ in little but their signature, and they stand before the table
// because its initialiser calls them. A hit's start is its position less the row's signature
// offset, and the row's step moves the cursor on unless the recogniser names another. Position in
// the table carries meaning: the leading slots form the default search, and an assertion at the
// end guards that boundary.
inline constexpr std::array<std::string_view, 2> Mod = {"/MOD", "/mod"};

// The rows of the seven "1" + digit + "CH" slots differ only in their signature.
constexpr KindRow Mod1xCh(std::string_view signature) {
  // The signature includes the leading "1", so it starts at the tag itself, while "CHN" and "TZ "
  // start after their digit. RecogniseMod1xCh reads the second character back from the module:
  // "14CH" gives 10 + 4 = 14 channels, hence 64 * 4 * 14 = 3584 bytes a pattern. ModChannelCount
  // does not range-check this digit, so only signatures from "10CH" to "16CH" belong here.
  return {.Name = "MOD",
          .Signature = signature,
          .Switches = Mod,
          .Recognise = RecogniseMod1xCh,
          .Extension = ".mod",
          .Kind = "Найден MOD",
          .Step = ModStep,
          .SignatureOffset = ModTagOffset,
          .Strict = StrictMod};
}

// The twelve "/MODX" slots: the tags of ModVariants, each where the MOD tag lies.
constexpr KindRow ModVariantRow(const ModVariant& variant) {
  // One recogniser serves all these rows: it reads the four bytes at the tag again and looks them
  // up in ModVariants for the channel count and pattern pairing. A signature absent from that
  // array would therefore have every hit dropped. The row holds a view of the tag, so the tag's
  // characters must outlive it.
  return {.Name = "MODX",
          .Signature = variant.Tag,
          .Switches = {"/MODX", "/modx"},
          .Recognise = RecogniseModVariant,
          .Extension = ".mod",
          .Kind = "Найден MOD",
          .Step = ModStep,
          .SignatureOffset = ModTagOffset,
          .Strict = StrictMod};
}

// Shared by the "ID3" row and the six frame-sync rows, so one switch enables seven slots together.
inline constexpr std::array<std::string_view, 2> Mp3 = {"/MP3", "/mp3"};

// The six slots of MPEG Layer III frames without a tag in front differ only in their two bytes:
// the frame sync and the header byte of MPEG 1, 2 and 2.5 with and without CRC.
constexpr KindRow UntaggedMp3(std::string_view syncAndVersion) {
  // Chains and Claims carry the same values as in the "ID3" row, so tagged and untagged hits
  // respect one claim. After a find that took bytes 1000 up to 5000, a frame sync at 1417 is
  // dropped before its recogniser runs, while one at 5000 is tried, since the end is exclusive.
  // Without the claim, frames inside a found stream would be reported as streams of their own.
  return {.Name = "MP3",
          .Signature = syncAndVersion,
          .Switches = Mp3,
          .Recognise = RecogniseUntaggedMp3,
          .Extension = Mp3Extension,
          .Kind = Mp3Kind,
          .Step = UntaggedMp3Step,
          .Chains = ChainKind::Mp3,
          .Claims = ClaimKind::Mp3,
          .Strict = StrictMp3};
}

}  // namespace kind_rows

// Fields must be named in the order KindRow declares them, and those left out take its defaults:
// signature at the find's first byte, no patch, no chain memo, no claim. The row count is deduced,
// so a row can be added without changing a number, but its place decides whether it is searched by
// default. The ModVariants rows are listed by index, so a variant added to that array needs a row
// here too.
inline constexpr auto KindTable = std::to_array<KindRow>({
    {.Name = "STM",
     .Signature = "!Scream!",
     .Switches = {"/STM", "/stm"},
     .Recognise = RecogniseStm,
     .Extension = ".stm",
     .Kind = "Найден STM",
     .Step = StmStep,
     .SignatureOffset = StmSignatureOffset,
     .Strict = StrictStm},
    {.Name = "S3M",
     .Signature = "SCRM",
     .Switches = {"/S3M", "/s3m"},
     .Recognise = RecogniseS3m,
     .Extension = ".s3m",
     .Kind = "Найден S3M",
     .Step = S3mStep,
     .SignatureOffset = S3mSignatureOffset,
     .Strict = StrictS3m},
    {.Name = "MOD",
     .Signature = "M.K.",
     .Switches = kind_rows::Mod,
     .Recognise = RecogniseModMk,
     .Extension = ".mod",
     .Kind = "Найден стандартный MOD",
     .Step = ModStep,
     .SignatureOffset = ModTagOffset,
     .Strict = StrictMod},
    {.Name = "MOD",
     .Signature = "CHN",
     .Switches = kind_rows::Mod,
     .Recognise = RecogniseModChn,
     .Extension = ".mod",
     .Kind = "Найден MOD",
     .Step = ModStep,
     .SignatureOffset = ModTagAfterDigitOffset,
     .Strict = StrictMod},
    kind_rows::Mod1xCh("10CH"),
    {.Name = "MOD",
     .Signature = "TZ ",
     .Switches = kind_rows::Mod,
     .Recognise = RecogniseModTz,
     .Extension = ".mod",
     .Kind = "Найден MOD от TWILIGHT ZONE",
     .Step = ModStep,
     .SignatureOffset = ModTagAfterDigitOffset,
     .PatchAfterSave = TwilightZonePatch,
     .Strict = StrictMod},
    {.Name = "MTM",
     .Signature = "MTM",
     .Switches = {"/MTM", "/mtm"},
     .Recognise = RecogniseMtm,
     .Extension = ".mtm",
     .Kind = "Найден MTM",
     .Step = MtmStep,
     .Strict = StrictMtm},
    kind_rows::Mod1xCh("11CH"),
    kind_rows::Mod1xCh("12CH"),
    kind_rows::Mod1xCh("13CH"),
    kind_rows::Mod1xCh("14CH"),
    kind_rows::Mod1xCh("15CH"),
    kind_rows::Mod1xCh("16CH"),
    {.Name = "WAV",
     .Signature = "RIFF",
     .Switches = {"/WAV", "/wav"},
     .Recognise = RecogniseWav,
     .Extension = ".wav",
     .Kind = "Найден Windows waveform digitized sound",
     .Step = WavStep,
     .Strict = StrictWav},
    {.Name = "MID",
     .Signature = "MThd",
     .Switches = {"/MID", "/mid"},
     .Recognise = RecogniseMidi,
     .Extension = ".mid",
     .Kind = "Найден MIDI",
     .Step = MidiStep,
     .Chains = ChainKind::Midi,
     .Strict = StrictMidi},
    {.Name = "VOC",
     .Signature = "Creative Voice File",
     .Switches = {"/VOC", "/voc"},
     .Recognise = RecogniseVoc,
     .Extension = ".voc",
     .Kind = "Найден Creative Voice (VOC)",
     .Step = VocStep,
     .Chains = ChainKind::Voc,
     .Strict = StrictVoc},
    {.Name = "XM",
     .Signature = "Extended Module: ",
     .Switches = {"/XM", "/xm"},
     .Recognise = RecogniseXm,
     .Extension = ".xm",
     .Kind = "Найден XM",
     .Step = XmStep,
     .Strict = StrictXm},
    // The kinds beyond the first seventeen slots, searched only when a switch asks for them.
    {.Name = "IT",
     .Signature = "IMPM",
     .Switches = {"/IT", "/it"},
     .Recognise = RecogniseIt,
     .Extension = ItExtension,
     .Kind = ItKind,
     .Step = ItStep,
     .Chains = ChainKind::ItBlocks,
     .Strict = StrictIt},
    {.Name = "AIFF",
     .Signature = "FORM",
     .Switches = {"/AIFF", "/aiff"},
     .Recognise = RecogniseIff,
     .Extension = ".aiff",
     .Kind = AiffKind,
     .Step = IffStep,
     .Chains = ChainKind::IffChunks,
     .Strict = StrictIff},
    {.Name = "AU",
     .Signature = ".snd",
     .Switches = {"/AU", "/au"},
     .Recognise = RecogniseAu,
     .Extension = AuExtension,
     .Kind = AuKind,
     .Step = AuStep,
     .Strict = StrictAu},
    {.Name = "OGG",
     .Signature = "OggS",
     .Switches = {"/OGG", "/ogg"},
     .Recognise = RecogniseOgg,
     .Extension = ".ogg",
     .Kind = OggOtherKind,
     .Step = OggStep,
     .Chains = ChainKind::OggPages,
     .Claims = ClaimKind::Ogg,
     .Strict = StrictOgg},
    {.Name = "FLAC",
     .Signature = "fLaC",
     .Switches = {"/FLAC", "/flac"},
     .Recognise = RecogniseFlac,
     .Extension = ".flac",
     .Kind = FlacKind,
     .Step = FlacStep,
     .Chains = ChainKind::FlacMetadata,
     .Strict = StrictFlac},
    {.Name = "MP3",
     .Signature = "ID3",
     .Switches = kind_rows::Mp3,
     .Recognise = RecogniseTaggedMp3,
     .Extension = Mp3Extension,
     .Kind = Mp3Kind,
     .Step = TaggedMp3Step,
     .Chains = ChainKind::Mp3,
     .Claims = ClaimKind::Mp3,
     .Strict = StrictMp3},
    kind_rows::UntaggedMp3(std::string_view("\xFF\xFB", 2)),
    kind_rows::UntaggedMp3(std::string_view("\xFF\xFA", 2)),
    kind_rows::UntaggedMp3(std::string_view("\xFF\xF3", 2)),
    kind_rows::UntaggedMp3(std::string_view("\xFF\xF2", 2)),
    kind_rows::UntaggedMp3(std::string_view("\xFF\xE3", 2)),
    kind_rows::UntaggedMp3(std::string_view("\xFF\xE2", 2)),
    {.Name = "WV",
     .Signature = "wvpk",
     .Switches = {"/WV", "/wv"},
     .Recognise = RecogniseWavPack,
     .Extension = WavPackExtension,
     .Kind = WavPackKind,
     .Step = WavPackStep,
     .Strict = StrictWavPack},
    kind_rows::ModVariantRow(ModVariants[0]),
    kind_rows::ModVariantRow(ModVariants[1]),
    kind_rows::ModVariantRow(ModVariants[2]),
    kind_rows::ModVariantRow(ModVariants[3]),
    kind_rows::ModVariantRow(ModVariants[4]),
    kind_rows::ModVariantRow(ModVariants[5]),
    kind_rows::ModVariantRow(ModVariants[6]),
    kind_rows::ModVariantRow(ModVariants[7]),
    kind_rows::ModVariantRow(ModVariants[8]),
    kind_rows::ModVariantRow(ModVariants[9]),
    kind_rows::ModVariantRow(ModVariants[10]),
    kind_rows::ModVariantRow(ModVariants[11]),
});

// Counts slots, not kinds: 42 rows, the 17 default ones and 25 more, with several rows sharing a
// name such as "MOD" or "MP3".
inline constexpr std::size_t SignatureSlotCount = KindTable.size();

// The slots a run searches when no kind switch is given: those of the eight original kinds,
// slots 1 to 17. The rows after them are searched only when a switch names them.
inline constexpr std::size_t DefaultSlotCount = 17;
// Slots count from 1 and indices from 0, so slot 17 is index 16 and must be "XM", with "IT" next
// at index 17. A row inserted before "XM" pushes it to index 17 and stops the build. Only this
// boundary is compared, so reordering rows on one side of it compiles.
static_assert(KindTable[DefaultSlotCount - 1].Name == "XM" &&
              KindTable[DefaultSlotCount].Name == "IT");

}  // namespace zephran
