// Every signature slot the program searches, in slot order: one row per slot.
#pragma once

#include <array>
#include <cstddef>

#include "formats/kind.h"
#include "formats/midi.h"
#include "formats/mod.h"
#include "formats/mtm.h"
#include "formats/s3m.h"
#include "formats/stm.h"
#include "formats/voc.h"
#include "formats/wav.h"
#include "formats/xm.h"

namespace zephran {

namespace kind_rows {

inline constexpr std::array<std::string_view, 2> Mod = {"/MOD", "/mod"};

// The rows of the seven "1" + digit + "CH" slots differ only in their signature.
constexpr KindRow Mod1xCh(std::string_view signature) {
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

}  // namespace kind_rows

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
});

inline constexpr std::size_t SignatureSlotCount = KindTable.size();

}  // namespace zephran
