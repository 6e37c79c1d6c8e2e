// Whole runs of the real program, each written down in a file under tests/transcripts/: the
// scene named there builds the input files and the copies the run must save.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/byte_builder.h"
#include "support/e2e.h"
#include "support/midi_fixture.h"
#include "support/mtm_fixture.h"
#include "support/s3m_fixture.h"
#include "support/stm_fixture.h"
#include "support/transcript.h"
#include "support/voc_fixture.h"
#include "support/xm_fixture.h"

namespace zephran::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Scene {
  std::map<std::string, Bytes> Inputs;
  std::map<std::string, Bytes> Saved;  // the copies the run must leave, by name
};

// An STM, an S3M and an MTM in one file, between filler.
Scene Trackers() {
  const Bytes stm = StmFixture{.Title = "stm tune"}.Build();
  const Bytes s3m = S3mFixture{.Title = "s3m tune"}.Build();
  const Bytes mtm = MtmFixture{.Title = "mtm tune"}.Build();
  return {.Inputs = {{"GAME.DAT", ByteBuilder()
                                      .Fill(10, 'x')
                                      .Append(stm)  // at 10
                                      .Fill(7, 'x')
                                      .Append(s3m)  // at 2273
                                      .Fill(5, 'x')
                                      .Append(mtm)  // at 2630
                                      .Fill(9, 'x')
                                      .Build()}},
          .Saved = {{"mus_0.stm", stm}, {"mus_1.s3m", s3m}, {"mus_2.mtm", mtm}}};
}

// An S3M whose only instrument header lies past the end of the file, then an MTM.
Scene BrokenS3mThenMtm() {
  ByteBuilder broken;
  const S3mFixture s3m{.Title = "broken"};
  broken.Append(s3m.Build()).PutLe16At(s3m.ParapointerOffset(0), 0xFFFF);
  const Bytes mtm = MtmFixture{.Title = "after it"}.Build();
  return {.Inputs = {{"GAME.DAT", ByteBuilder().Append(broken.Build()).Append(mtm).Build()}}};
}

// An XM, a MIDI file and a Creative Voice file in one file, between filler.
Scene ChunkWalkers() {
  const Bytes module = XmFixture{}.Build();
  const Bytes song = MidiFixture{}.Build();
  const Bytes sound = VocFixture{}.Build();
  return {.Inputs = {{"GAME.DAT", ByteBuilder()
                                      .Fill(100, 'x')
                                      .Append(module)  // at 100
                                      .Fill(50, 'x')
                                      .Append(song)  // at 1,898
                                      .Fill(50, 'x')
                                      .Append(sound)  // at 2,278
                                      .Fill(20, 'x')
                                      .Build()}},
          .Saved = {{"mus_0.xm", module}, {"mus_1.mid", song}, {"mus_2.voc", sound}}};
}

// "Extended Module: " in a program that loads modules, followed by bytes that are no module
// header, then a MIDI song.
Scene FalseModuleThenMidi() {
  const Bytes loader = ByteBuilder()
                           .Ascii("Extended Module: ")
                           .Text("%s", 20)
                           .PadTo(60)
                           .Le32(0x00100000)  // header size: the first pattern far past the end
                           .Fill(6)
                           .Le16(1)  // one pattern
                           .Le16(0)  // no instrument
                           .Build();
  return {.Inputs = {
              {"PLAYER.EXE",
               ByteBuilder().Append(loader).Fill(10, 'x').Append(MidiFixture{}.Build()).Build()}}};
}

const std::map<std::string, std::function<Scene()>> Scenes = {
    {"trackers", Trackers},
    {"broken_s3m_then_mtm", BrokenS3mThenMtm},
    {"chunk_walkers", ChunkWalkers},
    {"false_module_then_midi", FalseModuleThenMidi},
};

TEST(Transcripts, EveryRunLeavesWhatItsTranscriptSays) {
  const std::vector<std::filesystem::path> files = TranscriptFiles(ZEPHRAN_TRANSCRIPTS);
  ASSERT_FALSE(files.empty());
  for (const std::filesystem::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const Transcript transcript = ReadTranscript(file);
    const auto scene = Scenes.find(transcript.Input);
    ASSERT_NE(scene, Scenes.end()) << "no scene " << transcript.Input;
    const Scene built = scene->second();
    TempDir dir;
    for (const auto& [name, bytes] : built.Inputs) dir.Write(name, bytes);
    const RunResult run = RunProgram(
        dir.Path(), transcript.Arguments,
        transcript.Answers.empty() ? std::nullopt : std::optional<std::string>(transcript.Answers));
    EXPECT_EQ(run.Output, transcript.Output);
    EXPECT_EQ(run.ExitCode, transcript.ExitCode);
    EXPECT_EQ(dir.Names(), transcript.Files);
    for (const auto& [name, bytes] : built.Saved) EXPECT_EQ(dir.Read(name), bytes) << name;
  }
}

}  // namespace
}  // namespace zephran::testing
