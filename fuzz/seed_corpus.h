// The seed corpus of every fuzz target: one well-formed find of each kind (built field by field,
// as the tests build their fixtures), DOS executables with each packer's entry code, and
// mask/name pairs. Written to disk by make_seeds.cpp; the replay test runs every harness on it.
#pragma once

#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "input_layout.h"
#include "support/au_fixture.h"
#include "support/byte_builder.h"
#include "support/flac_fixture.h"
#include "support/iff_fixture.h"
#include "support/it_fixture.h"
#include "support/mp3_fixture.h"
#include "support/ogg_fixture.h"
#include "support/wav_fixture.h"

namespace zephran::fuzzing {

// One input of one target's corpus.
struct SeedInput {
  std::string Target;
  std::string Name;
  std::vector<std::uint8_t> Bytes;
};

namespace seeds {

using testing::ByteBuilder;
using Bytes = std::vector<std::uint8_t>;

// A find and the offset of its signature within it.
struct Find {
  std::string Name;
  Bytes Data;
  std::size_t Hit;
};

inline Bytes Samples(std::size_t count) {
  ByteBuilder samples;
  for (std::size_t i = 0; i < count; ++i) samples.U8(static_cast<std::uint8_t>(i * 37));
  return samples.Build();
}

inline Find Wave() { return {"wav", zephran::testing::BuildPcmWave(Samples(64)), 0}; }

inline Find Midi() {
  ByteBuilder midi;
  midi.Ascii("MThd").Be32(6).Be16(1).Be16(2).Be16(96);
  for (std::uint32_t events : {4u, 8u}) {
    midi.Ascii("MTrk").Be32(events + 4);
    for (std::uint32_t i = 0; i < events; ++i) midi.U8(0).U8(0x90).U8(60).U8(100);
    midi.U8(0).U8(0xFF).U8(0x2F).U8(0);
  }
  return {"midi", midi.Build(), 0};
}

inline Find Voc() {
  return {"voc",
          ByteBuilder()
              .Ascii("Creative Voice File")
              .U8(0x1A)
              .Le16(26)      // first block
              .Le16(0x010A)  // version 1.10
              .Le16(0x1129)  // its check word
              .U8(1)         // sound data
              .Le24(2 + 48)
              .U8(0x9C)  // rate
              .U8(0)     // 8-bit unsigned
              .Append(Samples(48))
              .U8(0)  // terminator
              .Build(),
          0};
}

inline Find Xm() {
  constexpr std::uint32_t HeaderSize = 276;
  ByteBuilder xm;
  xm.Ascii("Extended Module: ").Text("seed module", 20).U8(0x1A).Text("seed tracker", 20);
  xm.Le16(0x0104).Le32(HeaderSize);
  xm.Le16(1).Le16(0).Le16(2).Le16(1).Le16(1).Le16(1).Le16(6).Le16(125);  // order table etc.
  xm.PadTo(60 + HeaderSize);
  // One pattern of 64 empty rows: header of 9 bytes, then 2 packed bytes per channel and row.
  xm.Le32(9).U8(0).Le16(64).Le16(128).Fill(128, 0x80);
  // One instrument with one sample.
  const std::size_t instrument = xm.Size();
  xm.Le32(263).Text("seed instrument", 22).U8(0).Le16(1).Le32(40);
  xm.PadTo(instrument + 263);
  xm.Le32(32).Le32(0).Le32(0).U8(64).U8(0).U8(0).U8(128).U8(0).U8(0).Text("seed sample", 22);
  xm.Append(Samples(32));
  return {"xm", xm.Build(), 0};
}

// A ProTracker-family module: title, 31 sample records, order table, tag, patterns, samples.
inline Find Mod(const std::string& name, const std::string& tag, int channels,
                std::size_t tagOffset) {
  ByteBuilder mod;
  mod.Text("seed " + name, 20);
  const std::uint16_t sampleWords[2] = {16, 8};
  for (int k = 0; k < 31; ++k) {
    const std::uint16_t words = k < 2 ? sampleWords[k] : 0;
    mod.Text("", 22).Be16(words).U8(0).U8(64).Be16(0).Be16(1);
  }
  mod.U8(2).U8(127).U8(0).U8(1).Fill(126);  // song length, restart, order table of 128
  mod.Ascii(tag);
  mod.Fill(2 * 256 * static_cast<std::size_t>(channels));
  mod.Append(Samples(2 * (16 + 8)));
  return {name, mod.Build(), tagOffset};
}

inline Find S3m() {
  constexpr std::uint16_t Orders = 2;
  constexpr std::uint16_t Instruments = 1;
  constexpr std::uint16_t Patterns = 1;
  ByteBuilder s3m;
  s3m.Text("seed s3m", 28).U8(0x1A).U8(16).Le16(0);
  s3m.Le16(Orders).Le16(Instruments).Le16(Patterns).Le16(0).Le16(0x1320).Le16(2);
  s3m.Ascii("SCRM").U8(64).U8(6).U8(125).U8(0xB0).U8(16).U8(0xFC).Fill(10);
  for (int channel = 0; channel < 32; ++channel) s3m.U8(channel < 4 ? channel : 0xFF);
  s3m.U8(0).U8(0xFF);  // orders
  s3m.Le16(10);        // instrument parapointer: header at 160
  s3m.Le16(0);         // pattern parapointer
  s3m.Fill(32, 0x08);  // channel panning
  s3m.PadTo(160);
  s3m.U8(1).Text("SEED.SMP", 12).U8(0).Le16(16).Le32(64).Le32(0).Le32(64);
  s3m.U8(64).U8(0).U8(0).U8(0).Le32(8363).Fill(12).Text("seed sample", 28).Ascii("SCRS");
  s3m.PadTo(256).Append(Samples(64));
  return {"s3m", s3m.Build(), 44};
}

inline Find Stm() {
  ByteBuilder stm;
  stm.Text("seed stm", 20).Ascii("!Scream!").U8(0x1A).U8(2).U8(2).U8(21);
  stm.U8(0x60).U8(1).U8(64).PadTo(48);
  for (int i = 0; i < 31; ++i) {
    const bool sampled = i == 0;
    stm.Text(sampled ? "SEED.SMP" : "", 12).U8(0).U8(0);
    stm.Le16(sampled ? 0x89 : 0).Le16(sampled ? 48 : 0).Le16(0).Le16(0xFFFF);
    stm.U8(64).U8(0).Le16(8363).Fill(6);
  }
  stm.U8(0).Fill(127, 99).Fill(1024).PadTo(0x890).Append(Samples(48));
  return {"stm", stm.Build(), 20};
}

inline Find Mtm() {
  constexpr std::uint16_t Tracks = 2;
  constexpr std::uint8_t LastPattern = 0;
  constexpr std::uint16_t CommentLength = 8;
  ByteBuilder mtm;
  mtm.Ascii("MTM").U8(0x10).Text("seed mtm", 20).Le16(Tracks).U8(LastPattern).U8(0);
  mtm.Le16(CommentLength).U8(1).U8(0).U8(64).U8(4).Fill(32, 8);
  mtm.Text("seed sample", 22).Le32(40).Le32(0).Le32(0).U8(0).U8(64).U8(0);
  mtm.Fill(128);                 // order table
  mtm.Fill(192 * Tracks);        // tracks
  mtm.Le16(1).Le16(2).Fill(60);  // pattern table
  mtm.Text("comment", CommentLength).Append(Samples(40));
  return {"mtm", mtm.Build(), 0};
}

inline std::vector<Find> AllFinds() {
  return {Mod("mod_mk", "M.K.", 4, 1080),
          Mod("mod_chn", "8CHN", 8, 1081),
          Mod("mod_1xch", "10CH", 10, 1080),
          Mod("mod_tz", "6TZ ", 6, 1081),
          S3m(),
          Stm(),
          Mtm(),
          Wave(),
          Midi(),
          Voc(),
          Xm()};
}

// The kinds beyond the eight, as their fixture builders make them, with the variants whose
// walks differ: compressed IT samples, each IFF form, Ogg codecs and chains, FLAC with its
// total unknown, MP3 behind each tag version and without one.
inline std::vector<Find> FindsOfTheSixKinds() {
  using namespace zephran::testing;
  const auto ogg = [](const std::vector<OggPage>& pages) { return Serialise(pages).Bytes; };
  ItFixture compressed;
  compressed.Samples = {{.Stereo = true, .Compressed = true}, {.SixteenBit = true}};
  const MpegFrame frame{};
  return {
      {"it", ItFixture{}.Build(), 0},
      {"it", compressed.Build(), 0},
      {"iff", IffFixture{}.Build(), 0},
      {"iff", AifcFixture().Build(), 0},
      {"iff", Svx8Fixture().Build(), 0},
      {"au", AuFixture{}.Build(), 0},
      {"ogg", ogg(PagesOf(OggStreamFixture{})), 0},
      {"ogg", ogg(PagesOf(OggStreamFixture{.Codec = OggFixtureCodec::Opus})), 0},
      {"ogg",
       ogg(Multiplex(
           {OggStreamFixture{}, OggStreamFixture{.Serial = 2, .Codec = OggFixtureCodec::Theora}})),
       0},
      {"flac", FlacFixture{}.Bytes(), 0},
      {"flac", FlacFixture{.StoredTotalSamples = 0}.Bytes(), 0},
      {"mp3_tagged",
       ByteBuilder()
           .Append(Id3v2Fixture{}.Build())
           .Append(Frames(frame, 4))
           .Append(Id3v1Tag("seed"))
           .Build(),
       0},
      {"mp3_tagged",
       ByteBuilder()
           .Append(Id3v2Fixture{.Version = 4, .Footer = true}.Build())
           .Append(Frames(frame, 4))
           .Append(ApeTagFixture{}.Build())
           .Build(),
       0},
      {"mp3_untagged", Frames(frame, 6), 0},
      {"mp3_untagged", Frames(MpegFrame{.Version = MpegVersion::Mpeg2, .Crc = true}, 6), 0},
  };
}

// Text-like bytes that hold no signature.
inline Bytes Filler(std::size_t count) {
  ByteBuilder filler;
  for (std::size_t i = 0; i < count; ++i) filler.U8(static_cast<std::uint8_t>('a' + i % 23));
  return filler.Build();
}

// A DOS executable whose CS:IP and entry code are given.
inline Bytes Executable(std::uint16_t relocations, std::uint16_t ip, std::uint16_t cs,
                        const Bytes& entryCode, std::size_t codeOffset) {
  ByteBuilder exe;
  exe.Ascii("MZ").Le16(0x90).Le16(3).Le16(relocations).Le16(4).PadTo(20).Le16(ip).Le16(cs);
  exe.PadTo(codeOffset).Append(entryCode).Fill(32, 0x90);
  return exe.Build();
}

inline std::vector<Bytes> Executables() {
  const Bytes pkliteCode = {0x05, 0x00, 0x00, 0x3B};
  return {
      Executable(2, 0, 0, {0xB8, 0x00, 0x4C, 0xCD, 0x21}, 64),  // plain program
      Executable(1, 0x10, 0x1000, {}, 64),                      // entry beyond the end
      Executable(0, 0x100, 0xFFF0, {}, 64),                     // PKLITE entry, no code
      Executable(0, 0x100, 0xFFF0, pkliteCode, 38),
      Executable(0, 0x100, 0xFFF0, pkliteCode, 102),
      Executable(0, 0, 0, {0xF9, 0x9C, 0xEB, 0x09}, 64),
      Executable(0, 0, 0, {0x06, 0x0E, 0x1F, 0x8B, 0x0E, 0x0C, 0x00, 0x8B}, 64),
      Executable(0, 0, 0, {0x8C, 0xD3, 0x8E, 0xC3, 0x8C, 0xCA, 0x8E, 0xDA}, 64),
  };
}

inline const std::pair<const char*, const char*> PatternsAndNames[] = {
    {"*.dat", "GAME.DAT"},
    {"*.*", "README"},
    {"a?c*.x*", "ABCDE.XYZ"},
    {"*a*a*a*b", "aaaaaaaa"},
    {"FOO.*", "foo"},
    {"*", "."},
    {"??", ".."},
    {"*.mod", "song.mod.gz"},
    {"m*s_?.w*v", "MUS_0.WAV"},
};

// Answer indexes into AnswerLines: y, n, a, s.
inline const AnswerScript AnswerScripts[] = {{0}, {1}, {2}, {3}, {0, 0, 0, 0, 0, 0}};

}  // namespace seeds

inline std::vector<SeedInput> BuildSeedCorpus() {
  using namespace seeds;
  std::vector<SeedInput> corpus;
  ByteBuilder blob;
  blob.Append(Executables()[0]);
  for (const Find& find : AllFinds()) {
    constexpr std::size_t FillerBefore = 33;
    const Bytes file = ByteBuilder().Append(Filler(FillerBefore)).Append(find.Data).Build();
    const auto hit = static_cast<std::uint16_t>(FillerBefore + find.Hit);
    for (std::size_t i = 0; i < std::size(AnswerScripts); ++i) {
      corpus.push_back({"fuzz_recognise_" + find.Name, "seed_" + std::to_string(i),
                        EncodeRecogniserCall(AnswerScripts[i], 0, hit, file)});
    }
    corpus.push_back({"fuzz_whole_run", find.Name, EncodeWholeRun({0}, 0, file)});
    blob.Append(Filler(100)).Append(find.Data);
  }
  ByteBuilder newKinds;
  int newKind = 0;
  for (const Find& find : FindsOfTheSixKinds()) {
    constexpr std::size_t FillerBefore = 33;
    const Bytes file = ByteBuilder().Append(Filler(FillerBefore)).Append(find.Data).Build();
    const auto hit = static_cast<std::uint16_t>(FillerBefore + find.Hit);
    const std::string name = find.Name + "_" + std::to_string(newKind++);
    for (std::size_t i = 0; i < std::size(AnswerScripts); ++i) {
      corpus.push_back({"fuzz_recognise_" + find.Name, name + "_seed_" + std::to_string(i),
                        EncodeRecogniserCall(AnswerScripts[i], 0, hit, file)});
    }
    constexpr std::uint8_t AllKinds = 0x40;  // "/ALL" in NewKindSwitchTexts
    corpus.push_back({"fuzz_whole_run_new_kinds", name, EncodeWholeRun({0}, AllKinds, file)});
    newKinds.Append(Filler(100)).Append(find.Data);
  }
  corpus.push_back({"fuzz_whole_run_new_kinds", "every_new_kind_saved",
                    EncodeWholeRun({2}, 0x40, newKinds.Bytes())});
  corpus.push_back({"fuzz_whole_run_new_kinds", "each_switch_asked",
                    EncodeWholeRun({0, 1, 0, 3}, 0x3F, newKinds.Bytes())});
  corpus.push_back({"fuzz_whole_run", "every_kind_saved", EncodeWholeRun({2}, 0, blob.Bytes())});
  corpus.push_back(
      {"fuzz_whole_run", "every_kind_asked", EncodeWholeRun({0, 1, 0, 3}, 0x0F, blob.Bytes())});
  int count = 0;
  for (const Bytes& exe : Executables()) {
    corpus.push_back({"fuzz_executable_check", "exe_" + std::to_string(count++), exe});
  }
  count = 0;
  for (const auto& [pattern, name] : PatternsAndNames) {
    corpus.push_back({"fuzz_dos_pattern", "mask_" + std::to_string(count++),
                      EncodePatternAndName(pattern, name)});
  }
  return corpus;
}

}  // namespace zephran::fuzzing
