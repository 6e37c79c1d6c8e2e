// "/DEEP" on whole runs: the streams of a file inflated and scanned as inner files, their finds
// reported, asked about and saved as inflated bytes, and the scan going on after each stream.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/entry.h"
#include "support/byte_builder.h"
#include "support/deflate_fixture.h"
#include "support/fakes.h"
#include "support/json_parse.h"
#include "support/text_count.h"
#include "support/wav_fixture.h"

namespace zephran::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Join(std::initializer_list<Bytes> parts) {
  ByteBuilder bytes;
  for (const Bytes& part : parts) bytes.Append(part);
  return bytes.Build();
}

Bytes Junk(std::size_t count) { return ByteBuilder().Fill(count, 'j').Build(); }

const Bytes SmallWave = BuildWave(300);
const Bytes LargeWave = BuildWave(5000);

struct DeepRunResult {
  int ExitCode = 0;
  std::string Output;
  FakeRun Fake;
};

// Runs the program on GAME.PK3 holding `file`, answering every question with `answers`.
void RunOn(DeepRunResult& run, const Bytes& file, std::vector<std::string> arguments,
           std::initializer_list<const char*> answers = {}) {
  run.Fake.Files.Add("GAME.PK3", file);
  for (const char* answer : answers) run.Fake.Con.Answers.push_back(answer);
  arguments.insert(arguments.begin(), "GAME.PK3");
  run.ExitCode = RunZephran(run.Fake.Run, arguments);
  run.Output = run.Fake.Con.Output;
}

TEST(DeepRun, FindsAndSavesTheSoundsOfDeflatedZipEntriesAsTheirInflatedBytes) {
  const Bytes pk3 =
      Join({ZipEntryFixture{.Name = "sound/one.wav", .Content = SmallWave}.Build(),
            ZipEntryFixture{.Name = "sound/two.wav", .Content = LargeWave, .DataDescriptor = true}
                .Build(),
            ZipEntryFixture{.Name = "plain.wav", .Content = SmallWave, .Method = 0}.Build()});
  DeepRunResult run;
  RunOn(run, pk3, {"/DEEP"}, {"a"});
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(CountOf(run.Output, "\nGAME.PK3 > sound/one.wav  \n"), 1u) << run.Output;
  EXPECT_EQ(CountOf(run.Output, "\nGAME.PK3 > sound/two.wav  \n"), 1u);
  EXPECT_EQ(CountOf(run.Output, "Смещение от начала файла: 0 (00000000h)\n"), 2u);
  EXPECT_EQ(CountOf(run.Output, "Найден Windows waveform digitized sound"), 3u);
  // The counter goes on across inner files; the stored entry is found by the plain scan.
  EXPECT_EQ(run.Fake.Files.Contents("mus_0.wav"), SmallWave);
  EXPECT_EQ(run.Fake.Files.Contents("mus_1.wav"), LargeWave);
  EXPECT_EQ(run.Fake.Files.Contents("mus_2.wav"), SmallWave);
  EXPECT_EQ(run.Fake.Files.Contents("GAME.PK3"), pk3);
}

TEST(DeepRun, WithoutTheSwitchNothingIsInflated) {
  const Bytes pk3 =
      Join({ZipEntryFixture{.Content = LargeWave}.Build(),
            ZipEntryFixture{.Name = "plain.wav", .Content = SmallWave, .Method = 0}.Build()});
  DeepRunResult run;
  RunOn(run, pk3, {}, {"n"});
  EXPECT_EQ(CountOf(run.Output, "Найден"), 1u);
  EXPECT_EQ(CountOf(run.Output, " > "), 0u);
  EXPECT_EQ(run.Fake.Files.ScratchFilesMade, 0);
}

TEST(DeepRun, NamesGzipAndZlibStreamsByTheirOffsetAndGoesOnAfterThem) {
  const Bytes gzip =
      GzipMemberFixture{.Content = SmallWave, .FirstByte = 0x1E, .SecondByte = 0x8C}.Build();
  const Bytes zlib = ZlibStreamFixture{.Content = LargeWave}.Build();
  const Bytes file = Join({Junk(100), gzip, Junk(10), zlib, Junk(5), SmallWave});
  DeepRunResult run;
  RunOn(run, file, {"/deep"}, {"n", "n", "n"});
  EXPECT_EQ(CountOf(run.Output, "\nGAME.PK3 > @100  \n"), 1u) << run.Output;
  const std::string zlibAt = std::to_string(100 + gzip.size() + 10);
  EXPECT_EQ(CountOf(run.Output, "\nGAME.PK3 > @" + zlibAt + "  \n"), 1u);
  const std::string waveAt = std::to_string(file.size() - SmallWave.size());
  EXPECT_EQ(CountOf(run.Output, "Смещение от начала файла: " + waveAt + " ("), 1u);
  EXPECT_EQ(CountOf(run.Output, "Найден"), 3u);
}

TEST(DeepRun, BytesInsideAStreamAreNotSearchedAgainAfterItsInnerFile) {
  // A zlib stream at level 0 stores the wave's bytes as they are: the plain scan would see it.
  const ZlibStreamFixture stored{.Content = SmallWave, .Level = 0};
  const Bytes stream = stored.Build();
  DeepRunResult plain;
  RunOn(plain, Join({Junk(20), stream}), {}, {"n"});
  EXPECT_EQ(CountOf(plain.Output, "Найден"), 1u);
  DeepRunResult deep;
  RunOn(deep, Join({Junk(20), stream}), {"/DEEP"}, {"n", "n"});
  EXPECT_EQ(CountOf(deep.Output, "Найден"), 1u) << deep.Output;
  EXPECT_EQ(CountOf(deep.Output, "GAME.PK3 > @20"), 1u);
}

TEST(DeepRun, InnerFilesNestToFourLevels) {
  auto nest = [](int levels) {
    Bytes bytes = SmallWave;
    for (int level = 0; level < levels; ++level)
      bytes = GzipMemberFixture{.Content = bytes}.Build();
    return Join({Junk(3), bytes});
  };
  DeepRunResult four;
  RunOn(four, nest(4), {"/DEEP"}, {"n"});
  EXPECT_EQ(CountOf(four.Output, "\nGAME.PK3 > @3 > @0 > @0 > @0  \n"), 1u) << four.Output;
  EXPECT_EQ(CountOf(four.Output, "Найден"), 1u);
  DeepRunResult five;
  RunOn(five, nest(5), {"/DEEP"}, {"n"});
  EXPECT_EQ(CountOf(five.Output, "\nGAME.PK3 > @3 > @0 > @0 > @0  \n"), 1u);
  EXPECT_EQ(CountOf(five.Output, "> @0 > @0 > @0 > @0"), 0u) << "a fifth level";
  EXPECT_EQ(CountOf(five.Output, "Найден"), 0u);
}

TEST(DeepRun, AZipInsideAZipIsNamedEntryByEntry) {
  const Bytes inner = ZipEntryFixture{.Name = "theme.wav", .Content = LargeWave}.Build();
  const Bytes outer = ZipEntryFixture{.Name = "music.zip", .Content = inner}.Build();
  DeepRunResult run;
  RunOn(run, outer, {"/DEEP", "/JSON"}, {"y"});
  const ParsedLines lines = ParseJsonLines(run.Output);
  ASSERT_EQ(lines.Error, "") << run.Output;
  const std::string music = R"([{"container":"zip","member":"music.zip","offset":0}])";
  const std::string theme = R"([{"container":"zip","member":"music.zip","offset":0},)"
                            R"({"container":"zip","member":"theme.wav","offset":0}])";
  std::vector<std::string> files;
  for (const JsonObject& object : lines.Objects) {
    if (object.at("type").Text == "begin" || object.at("type").Text == "end") continue;
    EXPECT_EQ(object.at("path"), JsonText("GAME.PK3"));
    const auto inner = object.find("inner");
    files.push_back(object.at("type").Text + " " +
                    (inner == object.end() ? "" : inner->second.Text));
  }
  EXPECT_EQ(files, (std::vector<std::string>{"file ", "file " + music, "file " + theme,
                                             "find " + theme, "saved " + theme}));
  EXPECT_EQ(run.Fake.Files.Contents("mus_0.wav"), LargeWave);
}

TEST(DeepRun, AFileOfManySmallStreamsIsReadAboutOnceAndNotAWindowForEachStream) {
  constexpr std::size_t Entries = 200;
  ByteBuilder pk3;
  for (std::size_t i = 0; i < Entries; ++i) {
    std::string name = "e";  // appended: GCC 12 at -O3 misreads `"e" + std::string`
    name.append(std::to_string(i)).append(".wav");
    pk3.Append(ZipEntryFixture{.Name = name}.Build());
  }
  const Bytes file = Join({pk3.Build(), Junk(1 << 20)});
  DeepRunResult run;
  const MemoryFileData& data = run.Fake.Files.Add("GAME.PK3", file);
  ASSERT_EQ(RunZephran(run.Fake.Run, std::vector<std::string>{"GAME.PK3", "/DEEP"}), 0);
  ASSERT_EQ(CountOf(run.Fake.Con.Output, "\nGAME.PK3 > e"), Entries);
  std::size_t bytesRead = 0;
  for (const Transfer& read : data.Reads) bytesRead += read.Size;
  // After each inner file the file that holds it is read afresh from a small first read.
  EXPECT_LT(bytesRead, file.size() + Entries * (64u << 10));
}

TEST(DeepRun, AStreamPastTheLimitsIsSaidAndTheScanGoesOn) {
  const Bytes zeros = ZlibStreamFixture{.Content = Bytes(3'000'000, 0)}.Build();
  DeepRunResult run;
  RunOn(run, Join({Junk(7), zeros, SmallWave}), {"/DEEP"}, {"n"});
  EXPECT_EQ(CountOf(run.Output, "\nСжатые данные слишком велики, не просматриваю: GAME.PK3 > @7\n"),
            1u)
      << run.Output;
  EXPECT_EQ(CountOf(run.Output, "Найден"), 1u);
  EXPECT_EQ(run.ExitCode, 0);
}

TEST(DeepRun, ADiskThatFillsWhileInflatingEndsThatInnerFileWithTheReadError) {
  const Bytes file = Join({ZlibStreamFixture{.Content = LargeWave}.Build(), SmallWave});
  DeepRunResult run;
  run.Fake.Files.ScratchFailWritesFrom = 1000;
  RunOn(run, file, {"/DEEP"}, {"y"});
  EXPECT_EQ(CountOf(run.Output, "GAME.PK3 > @0  \n"), 1u) << run.Output;
  EXPECT_EQ(CountOf(run.Output, "Ошибка чтения"), 1u);
  // The scan goes on: the plain wave after the stream is found and saved.
  EXPECT_EQ(CountOf(run.Output, "Найден"), 1u);
  EXPECT_EQ(run.Fake.Files.Contents("mus_0.wav"), SmallWave);
  EXPECT_EQ(run.ExitCode, 0);
}

TEST(DeepRun, FalseStreamHeadersAreNoStreams) {
  // 78h 9Ch, then bytes that are no deflate data: the plain scan goes on at the next byte.
  const Bytes file = Join({ByteBuilder().U8(0x78).U8(0x9C).Build(), SmallWave,
                           ByteBuilder().Ascii("PK").U8(3).U8(4).Fill(40, 0xFF).Build()});
  DeepRunResult run;
  RunOn(run, file, {"/DEEP"}, {"n"});
  EXPECT_EQ(CountOf(run.Output, "Смещение от начала файла: 2 (00000002h)\n"), 1u) << run.Output;
  EXPECT_EQ(CountOf(run.Output, " > "), 0u);
}

// Stored deflate blocks of two bytes, each a zlib header, with no final block: every header
// starts a stream that reads to the end of them and fails there, so each costs as much as the
// rest of the file. Failed streams together read no more than their share of the listed file
// (64 MiB and 16 times its size); after that its streams are left alone, a real one too, and the
// plain scan goes on.
TEST(DeepRun, StreamsThatFailReadNoMoreThanTheirShareOfTheFile) {
  ByteBuilder headers;
  headers.U8(0x78).U8(0x01);
  for (int block = 0; block < 20'000; ++block) {
    headers.U8(0x00).Le16(2).Le16(0xFFFD).U8(0x78).U8(0x01);  // stored, LEN 2, NLEN, the bytes
  }
  headers.U8(0x00).Le16(300).Le16(0);  // a last stored block that does not hold up
  const Bytes gzip = GzipMemberFixture{.Content = LargeWave}.Build();
  DeepRunResult run;
  RunOn(run, Join({headers.Build(), gzip, SmallWave}), {"/DEEP"}, {"n"});
  EXPECT_EQ(CountOf(run.Output, " > "), 0u) << "the gzip member was looked into: no bound";
  EXPECT_EQ(CountOf(run.Output, "Найден"), 1u);
}

}  // namespace
}  // namespace zephran::testing
