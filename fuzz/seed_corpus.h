// The seed corpus of every fuzz target: one well-formed find of each kind (built by the tests'
// fixture builders), DOS executables with each packer's entry code, and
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
#include "support/deflate_fixture.h"
#include "support/flac_fixture.h"
#include "support/iff_fixture.h"
#include "support/it_fixture.h"
#include "support/midi_fixture.h"
#include "support/mod_fixture.h"
#include "support/mp3_fixture.h"
#include "support/mtm_fixture.h"
#include "support/ogg_fixture.h"
#include "support/s3m_fixture.h"
#include "support/stm_fixture.h"
#include "support/voc_fixture.h"
#include "support/wav_fixture.h"
#include "support/wavpack_fixture.h"
#include "support/xm_fixture.h"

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

// Each kind's fixture with a seed title and a few samples, so that the seeds are small.
inline Find Wave() {
  ByteBuilder samples;
  for (std::size_t i = 0; i < 64; ++i) samples.U8(static_cast<std::uint8_t>(i * 37));
  return {"wav", testing::BuildPcmWave(samples.Build()), 0};
}

inline Find Midi() {
  return {"midi", testing::MidiFixture{.Chunks = {{.DataBytes = 20}, {.DataBytes = 36}}}.Build(),
          0};
}

inline Find Voc() {
  return {"voc", testing::VocFixture{.Blocks = {testing::SoundData8(48)}}.Build(), 0};
}

inline Find Xm() {
  return {"xm",
          testing::XmFixture{.Title = "seed module",
                             .Patterns = {{.Rows = 64, .PackedSize = 256}},
                             .Instruments = {{.Samples = {{.Length = 32}}}}}
              .Build(),
          0};
}

inline Find Mod(const std::string& name, const std::string& tag, std::size_t tagOffset) {
  return {name,
          testing::ModFixture{.Title = "seed " + name, .Tag = tag, .SampleWords = {16, 8}}.Build(),
          tagOffset};
}

inline Find S3m() {
  return {"s3m", testing::S3mFixture{.Title = "seed s3m", .Instruments = {{.Length = 64}}}.Build(),
          44};
}

inline Find Stm() {
  return {"stm", testing::StmFixture{.Title = "seed stm", .Samples = {{.Length = 48}}}.Build(), 20};
}

inline Find Mtm() {
  return {"mtm",
          testing::MtmFixture{
              .Title = "seed mtm", .TrackCount = 2, .Comment = "comment", .SampleLengths = {40}}
              .Build(),
          0};
}

inline std::vector<Find> AllFinds() {
  return {Mod("mod_mk", "M.K.", 1080),
          Mod("mod_chn", "8CHN", 1081),
          Mod("mod_1xch", "10CH", 1080),
          Mod("mod_tz", "6TZ ", 1081),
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
inline std::vector<Find> FindsOfTheKindsBeyondTheEight() {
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
      {"wavpack", WavPackFixture{}.Build(), 0},
      {"wavpack", WavPackFixture{.BlocksPerGroup = 2, .TotalUnknown = true}.Build(), 0},
      {"mod_variant", ModFixture{.Tag = "FLT8"}.Build(), 1080},
      {"mod_variant", ModFixture{.Tag = "TDZ3"}.Build(), 1080},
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

// The streams "/DEEP" looks into, each around a small wave: zip entries with their sizes in the
// local header and in a data descriptor, gzip members of both first-byte forms, zlib streams.
inline std::vector<std::pair<std::string, Bytes>> DeepStreams() {
  using namespace zephran::testing;
  const Bytes wave = Wave().Data;
  return {
      {"zip", ZipEntryFixture{.Name = "sound/seed.wav", .Content = wave}.Build()},
      {"zip_descriptor",
       ZipEntryFixture{.Name = "seed.wav", .Content = wave, .DataDescriptor = true}.Build()},
      {"gzip", GzipMemberFixture{.Content = wave, .FileName = "seed.wav"}.Build()},
      {"gzip_1e8c",
       GzipMemberFixture{.Content = wave, .FirstByte = 0x1E, .SecondByte = 0x8C}.Build()},
      {"zlib", ZlibStreamFixture{.Content = wave}.Build()},
      {"zlib_stored", ZlibStreamFixture{.Content = wave, .Level = 0}.Build()},
      {"zip_in_gzip",
       GzipMemberFixture{.Content = ZipEntryFixture{.Content = wave}.Build()}.Build()},
  };
}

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
  // "/ALL", and every kind switch of NewKindSwitchTexts one by one.
  constexpr std::uint16_t AllKinds = 0x40;
  constexpr std::uint16_t EachKind = 0x33F;
  constexpr std::size_t NewKindMaskBytes = SwitchMaskBytes(NewKindSwitchTexts.size());
  for (const Find& find : FindsOfTheKindsBeyondTheEight()) {
    constexpr std::size_t FillerBefore = 33;
    const Bytes file = ByteBuilder().Append(Filler(FillerBefore)).Append(find.Data).Build();
    const auto hit = static_cast<std::uint16_t>(FillerBefore + find.Hit);
    const std::string name = find.Name + "_" + std::to_string(newKind++);
    for (std::size_t i = 0; i < std::size(AnswerScripts); ++i) {
      corpus.push_back({"fuzz_recognise_" + find.Name, name + "_seed_" + std::to_string(i),
                        EncodeRecogniserCall(AnswerScripts[i], 0, hit, file)});
    }
    corpus.push_back(
        {"fuzz_whole_run_new_kinds", name, EncodeWholeRun({0}, AllKinds, file, NewKindMaskBytes)});
    newKinds.Append(Filler(100)).Append(find.Data);
  }
  corpus.push_back({"fuzz_whole_run_new_kinds", "every_new_kind_saved",
                    EncodeWholeRun({2}, AllKinds, newKinds.Bytes(), NewKindMaskBytes)});
  corpus.push_back({"fuzz_whole_run_new_kinds", "each_switch_asked",
                    EncodeWholeRun({0, 1, 0, 3}, EachKind, newKinds.Bytes(), NewKindMaskBytes)});
  corpus.push_back({"fuzz_whole_run", "every_kind_saved", EncodeWholeRun({2}, 0, blob.Bytes())});
  corpus.push_back(
      {"fuzz_whole_run", "every_kind_asked", EncodeWholeRun({0, 1, 0, 3}, 0x0F, blob.Bytes())});
  // Budget bytes: no budget at all, and one of 4 KiB, less than some of the streams inflate to.
  constexpr std::uint8_t NoBudget = 0xFF;
  constexpr std::uint8_t FourKiB = 0x01;
  ByteBuilder deep;
  for (const auto& [name, stream] : DeepStreams()) {
    for (const std::uint8_t budget : {NoBudget, FourKiB}) {
      corpus.push_back({"fuzz_inflate_stream", name + "_" + std::to_string(budget),
                        ByteBuilder().U8(budget).Append(stream).Build()});
    }
    corpus.push_back(
        {"fuzz_whole_run_deep", name,
         EncodeWholeRun({2}, 0, ByteBuilder().Append(Filler(7)).Append(stream).Build())});
    deep.Append(Filler(50)).Append(stream);
  }
  // "/ALL" and "/STRICT": the first and sixth bits of DeepSwitchTexts.
  corpus.push_back(
      {"fuzz_whole_run_deep", "every_stream_saved", EncodeWholeRun({2}, 0x21, deep.Bytes())});
  corpus.push_back({"fuzz_whole_run_deep", "every_stream_asked",
                    EncodeWholeRun({0, 1, 0, 3, 0}, 0x01, deep.Bytes())});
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
