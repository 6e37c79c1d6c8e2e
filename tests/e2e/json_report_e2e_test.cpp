// The report for scripts with the real program: every line is read back with python3's json
// module, and each run is checked object by object, field by field.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <vector>

#include "faults/child_process.h"
#include "faults/fault_injection.h"
#include "support/byte_builder.h"
#include "support/e2e.h"
#include "support/json_parse.h"
#include "support/midi_fixture.h"
#include "support/mod_fixture.h"
#include "support/mtm_fixture.h"
#include "support/s3m_fixture.h"
#include "support/stm_fixture.h"
#include "support/voc_fixture.h"
#include "support/xm_fixture.h"

namespace zephran::testing {
namespace {

namespace fs = std::filesystem;

// The objects of a run's whole output; a line that is not one JSON object fails the test.
std::vector<JsonObject> Objects(const std::string& output) {
  const ParsedLines parsed = ParseJsonLines(output);
  // An EXPECT and no ASSERT, which could not be used in a function that returns a value. After a
  // line that does not parse, the caller still gets a list and goes on, so a caller that indexes
  // it has to check its size first.
  EXPECT_EQ(parsed.Error, "") << output;
  return parsed.Objects;
}

// A DOS program packed with DIET (its entry code right after a two-paragraph header) that
// carries a 6-channel module and a wave.
constexpr std::size_t ModAt = 64;
const ModFixture SixChannels{.Title = "demo tune", .Tag = "6CHN"};

// Two header paragraphs of 16 bytes put the entry point at 32, where the four code bytes stand
// that mark the packer. The module follows at ModAt, and the wave directly after the module's last
// byte, so its offset is ModAt plus the module's size.
std::vector<std::uint8_t> PackedGame(const std::vector<std::uint8_t>& wave) {
  return ByteBuilder()
      .Ascii("MZ")
      .PadTo(8)
      .Le16(2)  // header paragraphs: the entry point is at 32
      .PadTo(32)
      .Append({0xF9, 0x9C, 0xEB, 0x09})
      .PadTo(ModAt)
      .Append(SixChannels.Build())
      .Append(wave)
      .Build();
}

// Objects come in the order of the work: a file, its executable notice, then each find followed by
// its save. The number in the output names runs on across kinds and files, so the second file's
// wave becomes mus_2.wav.
TEST(JsonReport, APipedRunListsEveryFileFindAndSaveAsObjects) {
  TempDir dir;
  const std::vector<std::uint8_t> wave = WaveOfSize(100);
  const std::vector<std::uint8_t> game = PackedGame(wave);
  const std::vector<std::uint8_t> mod = SixChannels.Build();
  const auto waveAt = static_cast<std::int64_t>(ModAt + mod.size());
  dir.Write("GAME.EXE", game);
  dir.Write("SOUND.DAT", wave);
  // One "a" is the whole input: it saves the find it answers and the later ones too, including the
  // one in the second file.
  const RunResult run = RunProgram(dir.Path(), {"GAME.EXE", "SOUND.DAT", "/JSON"}, "a\n");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(Objects(run.Output),
            (std::vector<JsonObject>{
                BeginObject(),
                FileObject("GAME.EXE", static_cast<std::int64_t>(game.size())),
                ExecutableObject("DIET"),
                FindObject({.Path = "GAME.EXE",
                            .Kind = "MOD",
                            .Extension = ".mod",
                            .Offset = ModAt,
                            .Size = static_cast<std::int64_t>(mod.size()),
                            .Title = "demo tune",
                            .Channels = 6}),
                SavedObject("mus_0.mod", true, {"GAME.EXE", ModAt, "MOD"}),
                FindObject({.Path = "GAME.EXE",
                            .Kind = "WAV",
                            .Extension = ".wav",
                            .Offset = waveAt,
                            .Size = 100}),
                SavedObject("mus_1.wav", true, {"GAME.EXE", waveAt, "WAV"}),
                FileObject("SOUND.DAT", 100),
                FindObject({.Path = "SOUND.DAT", .Kind = "WAV", .Extension = ".wav", .Size = 100}),
                SavedObject("mus_2.wav", true, {"SOUND.DAT", 0, "WAV"}),
                EndObject(0, {.Files = 2,
                              .Finds = 3,
                              .Saved = 3,
                              .BytesSaved = static_cast<std::int64_t>(mod.size()) + 200}),
            }));
  // The saved objects only claim complete copies. Reading the files back proves it, and the end
  // object's total fits them: the module's size plus two waves of 100 bytes.
  EXPECT_EQ(dir.Read("mus_0.mod"), mod);
  EXPECT_EQ(dir.Read("mus_1.wav"), wave);
  EXPECT_EQ(dir.Read("mus_2.wav"), wave);
}

// With no answer to read, the run neither stops at the first question nor counts it as an error:
// the find is listed, the end object follows and the exit code is 0.
TEST(JsonReport, WithoutInputEveryFindIsListedAndNothingIsSaved) {
  TempDir dir;
  dir.Write("GAME.DAT", ByteBuilder().Append(Filler(10)).Append(WaveOfSize(40)).Build());
  const RunResult run = RunProgram(dir.Path(), {"*.dat", "/json"});
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(
      Objects(run.Output),
      (std::vector<JsonObject>{
          BeginObject(),
          FileObject("GAME.DAT", 50),
          FindObject(
              {.Path = "GAME.DAT", .Kind = "WAV", .Extension = ".wav", .Offset = 10, .Size = 40}),
          EndObject(0, {.Files = 1, .Finds = 1}),
      }));
  // Comparing the whole directory listing catches a file saved under whatever name, which a look
  // for mus_0.wav alone would miss.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"GAME.DAT"});
}

// Each kind's find names its row's short kind and its extension; the title is the field
// without its zero padding (also for a kind that shows it before it is measured, XM, and one
// that shows it on a line of its own, STM), and the channels are a number where the report has
// a channel line.
TEST(JsonReport, EveryKindIsNamedWithItsExtensionTitleAndChannels) {
  // A Title or Channels left as nullopt is passed on to the expected find unset, so a row also
  // checks that a kind without such a line in its report gives no such field.
  struct Row {
    const char* Kind;
    std::vector<std::uint8_t> Bytes;
    const char* Extension;
    std::optional<std::string> Title;
    std::optional<int> Channels;
  };
  // The MOD rows differ in their tag: "8CHN", "12CH" and "4TZ " give 8, 12 and 4 channels, while
  // the fixture's default tag gives no number. The title "  spaced   " keeps its blanks at both
  // ends, since only zero bytes count as padding.
  const Row rows[] = {
      {"STM", StmFixture{.Title = "stm song"}.Build(), ".stm", "stm song", std::nullopt},
      {"S3M", S3mFixture{.Title = "s3m song"}.Build(), ".s3m", "s3m song", std::nullopt},
      {"MOD", ModFixture{.Title = "standard"}.Build(), ".mod", "standard", std::nullopt},
      {"MOD", ModFixture{.Title = "  spaced   "}.Build(), ".mod", "  spaced   ", std::nullopt},
      {"MOD", ModFixture{.Title = "eight", .Tag = "8CHN"}.Build(), ".mod", "eight", 8},
      {"MOD", ModFixture{.Title = "twelve", .Tag = "12CH"}.Build(), ".mod", "twelve", 12},
      {"MOD", ModFixture{.Title = "zone", .Tag = "4TZ "}.Build(), ".mod", "zone", 4},
      {"MTM", MtmFixture{.Title = "mtm song"}.Build(), ".mtm", "mtm song", std::nullopt},
      {"WAV", WaveOfSize(64), ".wav", std::nullopt, std::nullopt},
      {"MID", MidiFixture{}.Build(), ".mid", std::nullopt, std::nullopt},
      {"VOC", VocFixture{}.Build(), ".voc", std::nullopt, std::nullopt},
      {"XM", XmFixture{.Title = "xm song"}.Build(), ".xm", "xm song", std::nullopt},
  };
  for (const Row& row : rows) {
    // Several rows are MOD with the same extension, so the title is needed in the trace to tell
    // them apart.
    SCOPED_TRACE(std::string(row.Kind) + " " + row.Extension + " " + row.Title.value_or(""));
    TempDir dir;
    dir.Write("GAME.DAT", row.Bytes);
    const RunResult run = RunProgram(dir.Path(), {"GAME.DAT", "/JSON"});
    // The fixture is the whole file, so one size serves for the file object and for the find,
    // whose offset stays at its default. A kind measured too long or too short fails here.
    const auto size = static_cast<std::int64_t>(row.Bytes.size());
    EXPECT_EQ(Objects(run.Output), (std::vector<JsonObject>{
                                       BeginObject(),
                                       FileObject("GAME.DAT", size),
                                       FindObject({.Path = "GAME.DAT",
                                                   .Kind = row.Kind,
                                                   .Extension = row.Extension,
                                                   .Size = size,
                                                   .Title = row.Title,
                                                   .Channels = row.Channels}),
                                       EndObject(0, {.Files = 1, .Finds = 1}),
                                   }));
  }
}

// "/JSON" is a modifier: it enables no slot and leaves the default of all slots alone; only its
// two spellings count, and only after the mask.
TEST(JsonReport, IsRecognisedInItsTwoSpellingsAfterTheMaskAndEnablesNoKind) {
  // The game file is a module with a 20-byte wave right behind it, so modSize is both the size of
  // the module and the offset of the wave. With two kinds in the file, a row shows by its finds
  // which slots were enabled.
  const ModFixture standard{.Title = "tune"};
  const std::vector<std::uint8_t> mod = standard.Build();
  const std::vector<std::uint8_t> game = ByteBuilder().Append(mod).Append(WaveOfSize(20)).Build();
  const auto modSize = static_cast<std::int64_t>(mod.size());
  const JsonObject modFind = FindObject(
      {.Path = "GAME.DAT", .Kind = "MOD", .Extension = ".mod", .Size = modSize, .Title = "tune"});
  const JsonObject waveFind = FindObject(
      {.Path = "GAME.DAT", .Kind = "WAV", .Extension = ".wav", .Offset = modSize, .Size = 20});
  const JsonObject file = FileObject("GAME.DAT", static_cast<std::int64_t>(game.size()));
  struct Row {
    const char* Name;
    std::vector<std::string> Arguments;
    std::vector<JsonObject> Objects;
  };
  const JsonObject begin = BeginObject();
  // The totals count only finds of enabled kinds: two when no kind switch is given, one when a
  // switch leaves a single kind.
  const JsonObject bothEnd = EndObject(0, {.Files = 1, .Finds = 2});
  const JsonObject oneEnd = EndObject(0, {.Files = 1, .Finds = 1});
  // The first two rows would list nothing if the modifier counted as a kind switch, and the others
  // would list both finds if it switched every kind on. The wave keeps its offset modSize even
  // where the module before it is not reported.
  const Row rows[] = {
      {"upper case, all kinds", {"GAME.DAT", "/JSON"}, {begin, file, modFind, waveFind, bothEnd}},
      {"lower case, all kinds", {"GAME.DAT", "/json"}, {begin, file, modFind, waveFind, bothEnd}},
      {"with a kind switch", {"GAME.DAT", "/JSON", "/wav"}, {begin, file, waveFind, oneEnd}},
      {"before the kind switch", {"GAME.DAT", "/WAV", "/json"}, {begin, file, waveFind, oneEnd}},
      {"with the other modifier",
       {"GAME.DAT", "/STRICT", "/JSON", "/mod"},
       {begin, file, modFind, oneEnd}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TempDir dir;
    dir.Write("GAME.DAT", game);
    const RunResult run = RunProgram(dir.Path(), row.Arguments);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(Objects(run.Output), row.Objects);
  }
}

// Both runs must give the console text and no JSON at all, so the raw output is compared here and
// not parsed objects.
TEST(JsonReport, OtherSpellingsAndTheFirstArgumentLeaveTheConsoleReport) {
  TempDir dir;
  dir.Write("GAME.DAT", WaveOfSize(20));
  const RunResult mixedCase = RunProgram(dir.Path(), {"GAME.DAT", "/Json"});
  // An argument that is no switch still counts as one, so no slot is enabled.
  EXPECT_EQ(mixedCase.Output, "ZEPHRAN 5.0 beta 2\nGAME.DAT  \n\b-\b \n");
  // The first argument is taken as the mask whatever it looks like. No file matches "/JSON", so
  // the run ends with the console's message and exit code 1.
  const RunResult asMask = RunProgram(dir.Path(), {"/JSON"});
  EXPECT_EQ(asMask.Output, "ZEPHRAN 5.0 beta 2\n\aНе найдено файлов для обработки\n");
  EXPECT_EQ(asMask.ExitCode, 1);
}

// Each file is 48 bytes without a find in it, so the executable object is the only thing that can
// stand between the file object and the end object.
TEST(JsonReport, TheExecutableNoticeNamesThePackerOrNone) {
  struct Row {
    const char* Name;
    std::vector<std::uint8_t> Bytes;
    std::vector<JsonObject> Objects;
  };
  // Two different cases expect the same object without a packer: the report does not tell
  // "possibly packed" from "unpacked". A file that does not begin with "MZ" gets no executable
  // object at all. In the LZEXE row the header is 2 * 16 = 32 bytes long, so the eight code bytes
  // stand right at the entry point.
  const Row rows[] = {
      {"packed with LZEXE",
       ByteBuilder()
           .Ascii("MZ")
           .PadTo(8)
           .Le16(2)
           .PadTo(32)
           .Append({0x06, 0x0E, 0x1F, 0x8B, 0x0E, 0x0C, 0x00, 0x8B})
           .PadTo(48, '.')
           .Build(),
       {FileObject("GAME.DAT", 48), ExecutableObject("LZEXE")}},
      {"possibly packed: no packer is named",
       ByteBuilder().Ascii("MZ").PadTo(48, '.').Build(),
       {FileObject("GAME.DAT", 48), ExecutableObject(std::nullopt)}},
      {"unpacked, with relocations",
       ByteBuilder().Ascii("MZ").PadTo(6).Le16(2).PadTo(48, '.').Build(),
       {FileObject("GAME.DAT", 48), ExecutableObject(std::nullopt)}},
      {"no executable", Filler(48), {FileObject("GAME.DAT", 48)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TempDir dir;
    dir.Write("GAME.DAT", row.Bytes);
    const RunResult run = RunProgram(dir.Path(), {"GAME.DAT", "/JSON"});
    // The end object leaves Finds at its default: recognising an executable is no find and adds
    // nothing to the totals.
    std::vector<JsonObject> expected = {BeginObject()};
    expected.insert(expected.end(), row.Objects.begin(), row.Objects.end());
    expected.push_back(EndObject(0, {.Files = 1}));
    EXPECT_EQ(Objects(run.Output), expected);
  }
}

// JSON text has to be valid Unicode, so a string that is no UTF-8 goes under a key of its own,
// "path_bytes" or "title_bytes", in place of the plain key. A reader can tell from the key whether
// it must decode.
TEST(JsonReport, PathsAndTitlesThatAreNoUtf8AreGivenInBase64) {
  TempDir dir;
  // The bytes 0xFF and 0x9B make the name invalid as UTF-8. The escape sequence and the line break
  // before them could be escaped in a JSON string, but the name is encoded as a whole, not in
  // parts.
  const std::string name = "\x1b[31mevil\r\n\xff\x9b.dat";
  // "Музон" in code page 866, then ESC and a byte that is never UTF-8.
  const std::string title = "\x8c\xe3\xa7\xae\xad\x1b\xff";
  const std::vector<std::uint8_t> mod = ModFixture{.Title = title}.Build();
  dir.Write(name, mod);
  const RunResult run = RunProgram(dir.Path(), {"*.dat", "/JSON"});
  const std::vector<JsonObject> objects = Objects(run.Output);
  // An ASSERT, because the code below takes objects by index: begin, file, find and end.
  ASSERT_EQ(objects.size(), 4u);
  EXPECT_EQ(objects[0], BeginObject());
  // The file object and the find object both carry the path, so both must switch to the encoded
  // key. The plain key must be absent, not merely empty.
  for (const JsonObject& object : {objects[1], objects[2]}) {
    SCOPED_TRACE(object.at("type").Text);
    EXPECT_EQ(object.count("path"), 0u);
    // An ASSERT again: at() throws when the key is missing, which would end the test without
    // saying what was wrong.
    ASSERT_EQ(object.count("path_bytes"), 1u);
    EXPECT_EQ(DecodeBase64(object.at("path_bytes").Text), name);
  }
  const JsonObject& find = objects[2];
  EXPECT_EQ(find.at("type"), JsonText("find"));
  EXPECT_EQ(find.count("title"), 0u);
  ASSERT_EQ(find.count("title_bytes"), 1u);
  // The zero bytes that pad the field are no part of the title.
  EXPECT_EQ(DecodeBase64(find.at("title_bytes").Text), title);
  EXPECT_EQ(objects[3], EndObject(0, {.Files = 1, .Finds = 1}));
}

// Here name and title are valid UTF-8, unlike in the test above, so they stay under their plain
// keys and the control characters, quotes and backslashes in them have to be escaped.
TEST(JsonReport, NamesAndTitlesWithControlCharactersAreEscapedAndReadBackExactly) {
  TempDir dir;
  const std::string name = "line\nend \"quoted\" \\ tab\t ёж.dat";
  // The three zero bytes are added as a std::string because a literal would be cut at its first
  // zero. With "z" after them they are inside the title, not padding at its end, so they must come
  // back too.
  const std::string title = std::string("a\x1b[2J\rb\a\"\\") + std::string(3, '\0') + "z";
  const std::vector<std::uint8_t> mod = ModFixture{.Title = title}.Build();
  dir.Write(name, mod);
  const RunResult run = RunProgram(dir.Path(), {"*.dat", "/JSON"});
  // The raw output is searched, since parsing would hide a control character written unescaped.
  // The line break is not among those checked because it separates the objects.
  for (const char control : {'\x1b', '\a', '\r', '\0'}) {
    EXPECT_EQ(run.Output.find(control), std::string::npos) << static_cast<int>(control);
  }
  EXPECT_EQ(Objects(run.Output), (std::vector<JsonObject>{
                                     BeginObject(),
                                     FileObject(name, static_cast<std::int64_t>(mod.size())),
                                     FindObject({.Path = name,
                                                 .Kind = "MOD",
                                                 .Extension = ".mod",
                                                 .Size = static_cast<std::int64_t>(mod.size()),
                                                 .Title = title}),
                                     EndObject(0, {.Files = 1, .Finds = 1}),
                                 }));
}

// The file shrinks while the save question waits: the copy falls short, and the next pass finds
// the file shorter than the cursor.
TEST(JsonReport, AReadErrorAndTheCriticalErrorAreObjectsAndTheCopyIsIncomplete) {
  TempDir dir;
  dir.Write("GAME.DAT", ByteBuilder().Append(Filler(100)).Append(WaveOfSize(1000)).Build());
  ChildProcess program(dir.Path(), {"GAME.DAT", "/JSON"});
  ASSERT_TRUE(program.WaitForOutput("\"find\""));
  // The end of the line is awaited as well, so that the file shrinks after the find has been
  // written out and not halfway through it.
  ASSERT_TRUE(program.WaitForOutput("\n"));
  // The wave begins at 100, so cutting the file to 50 bytes leaves none of it to read, and the
  // cursor is past the new end when the scan goes on. Each of the two gives an error object of its
  // own.
  fs::resize_file(dir / "GAME.DAT", 50);
  program.Type("y\n");
  program.CloseInput();
  // Errors in the middle of a run do not change the exit code: it is 0 here with two errors
  // counted.
  EXPECT_EQ(program.WaitForExit(), 0);
  EXPECT_EQ(Objects(program.Output()),
            (std::vector<JsonObject>{
                BeginObject(),
                FileObject("GAME.DAT", 1100),
                FindObject({.Path = "GAME.DAT",
                            .Kind = "WAV",
                            .Extension = ".wav",
                            .Offset = 100,
                            .Size = 1000}),
                ErrorObject("Ошибка чтения", "GAME.DAT"),
                SavedObject("mus_0.wav", false, {"GAME.DAT", 100, "WAV"}),
                ErrorObject("критическая ошибка", "GAME.DAT"),
                // An incomplete copy adds none of its bytes.
                EndObject(0, {.Files = 1, .Finds = 1, .Saved = 1, .Errors = 2}),
            }));
  // An empty vector differs from no value: the output file was created and remains, with nothing
  // in it. That is why the end object counts it under Saved while the saved object calls it
  // incomplete.
  EXPECT_EQ(dir.Read("mus_0.wav"), std::vector<std::uint8_t>{});
}

TEST(JsonReport, AWriteErrorNamesTheOutputFileAndTheCopyIsIncomplete) {
  TempDir dir;
  const std::vector<std::uint8_t> wave = WaveOfSize(70000);
  dir.Write("GAME.DAT", wave);
  // The limit on file size lies between nothing and the full 70,000 bytes, so the copy begins well
  // and fails on the way.
  constexpr std::int64_t Room = 40000;
  // The limit is meant for the program alone, so it is set in the hook handed to ChildProcess and
  // not in the test's own process. If it cannot be set, exit code 126 makes the check for 0 below
  // fail, so the test cannot pass without the limit.
  ChildProcess program(dir.Path(), {"GAME.DAT", "/JSON"}, [] {
    const rlimit limit{static_cast<rlim_t>(Room), static_cast<rlim_t>(Room)};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
  });
  program.Type("y\n");
  program.CloseInput();
  // A write at the limit raises SIGXFSZ, whose default action ends the process. Exit code 0 and
  // the end object show that the program outlives it and reports the failed write.
  EXPECT_EQ(program.WaitForExit(), 0);
  EXPECT_EQ(Objects(program.Output()),
            (std::vector<JsonObject>{
                BeginObject(),
                FileObject("GAME.DAT", 70000),
                FindObject({.Path = "GAME.DAT", .Kind = "WAV", .Extension = ".wav", .Size = 70000}),
                ErrorObject("Ошибка записи", "mus_0.wav"),
                SavedObject("mus_0.wav", false, {"GAME.DAT", 0, "WAV"}),
                EndObject(0, {.Files = 1, .Finds = 1, .Saved = 1, .Errors = 1}),
            }));
  // The 40,000 bytes that fitted stay on disk, though the end object has no BytesSaved for them:
  // an incomplete copy counts as one save and as no bytes.
  EXPECT_EQ(dir.Read("mus_0.wav"), Slice(wave, 0, Room));
}

// The overwrite question is an object of its own, written before its answer line is read: a
// script that answers as the objects come sees which line is asked for. The program is driven
// object by object, each answer typed only once the object that asks for it has come.
TEST(JsonReport, TheOverwriteQuestionIsAnObjectWrittenBeforeItsAnswerIsRead) {
  // The old file differs from the wave in length and content, so reading mus_0.wav at the end
  // tells without doubt whether it was replaced.
  const std::vector<std::uint8_t> wave = WaveOfSize(30);
  const std::vector<std::uint8_t> old = Filler(5);
  struct Row {
    const char* Name;
    std::string Answer;
    bool Saved;
  };
  const Row rows[] = {{"declined", "n\n", false}, {"accepted", "y\n", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TempDir dir;
    dir.Write("GAME.DAT", wave);
    dir.Write("mus_0.wav", old);
    ChildProcess program(dir.Path(), {"GAME.DAT", "/JSON"});
    ASSERT_TRUE(program.WaitForOutput("\"find\""));
    // This "y" answers the save question, for which the find object stands. The row's answer goes
    // to the second question, whether mus_0.wav may be overwritten.
    program.Type("y\n");
    // Nothing more has been typed at this point, so a question object that was written late, or
    // kept in a buffer until the next read, would never come and the wait would fail.
    ASSERT_TRUE(program.WaitForOutput("\"question\"")) << program.Output();
    program.Type(row.Answer);
    program.CloseInput();
    EXPECT_EQ(program.WaitForExit(), 0);
    std::vector<JsonObject> expected = {
        BeginObject(), FileObject("GAME.DAT", 30),
        FindObject({.Path = "GAME.DAT", .Kind = "WAV", .Extension = ".wav", .Size = 30}),
        QuestionObject("mus_0.wav")};
    // After "n" no saved object follows the question, and the totals stay at one find with nothing
    // saved. Declining is no error, and the exit code is 0 in both rows.
    if (row.Saved) expected.push_back(SavedObject("mus_0.wav", true, {"GAME.DAT", 0, "WAV"}));
    expected.push_back(EndObject(
        0, {.Files = 1, .Finds = 1, .Saved = row.Saved ? 1 : 0, .BytesSaved = row.Saved ? 30 : 0}));
    EXPECT_EQ(Objects(program.Output()), expected);
    EXPECT_EQ(dir.Read("mus_0.wav"), row.Saved ? wave : old);
  }
}

TEST(JsonReport, AnOutputFileThatCannotBeCreatedEndsTheRunWithExitCodeOne) {
  TempDir dir;
  dir.Write("A.DAT", WaveOfSize(30));
  dir.Write("B.DAT", WaveOfSize(30));
  // A directory under the output name makes the open fail for every user, the superuser too, whom
  // permission bits would not stop. It also exists already, so the overwrite question comes first
  // and takes the second "y".
  fs::create_directory(dir / "mus_0.wav");
  const RunResult run = RunProgram(dir.Path(), {"A.DAT", "B.DAT", "/JSON"}, "y\ny\n");
  EXPECT_EQ(run.ExitCode, 1);
  // B.DAT has no file object and Files is 1: the run stops at the failed output file and does not
  // go on to the next input. The find counts, but Saved stays 0.
  EXPECT_EQ(Objects(run.Output),
            (std::vector<JsonObject>{
                BeginObject(),
                FileObject("A.DAT", 30),
                FindObject({.Path = "A.DAT", .Kind = "WAV", .Extension = ".wav", .Size = 30}),
                QuestionObject("mus_0.wav"),
                ErrorObject("Не могу открыть файл на запись", "mus_0.wav"),
                EndObject(1, {.Files = 1, .Finds = 1, .Errors = 1}),
            }));
}

// The two cases end differently: a file refused by its name gives an end object with exit code 0,
// while a mask that matches nothing gives exit code 1. In the second case the error's path is the
// mask itself, as there is no file to name.
TEST(JsonReport, FilesThatAreNotScannedAreErrorsWithTheirPath) {
  TempDir dir;
  // The file does hold a wave, so the missing file and find objects show that it was refused by
  // name and not merely found empty.
  dir.Write("REALITY.FC", WaveOfSize(30));
  const RunResult refused = RunProgram(dir.Path(), {"REALITY.FC", "/JSON"});
  EXPECT_EQ(Objects(refused.Output),
            (std::vector<JsonObject>{
                BeginObject(),
                ErrorObject("Для выдирания музонов из этой программы используй утилиту 2ND_S3M.COM",
                            "REALITY.FC"),
                EndObject(0, {.Errors = 1}),
            }));
  const RunResult none = RunProgram(dir.Path(), {"*.xyz", "/JSON"});
  EXPECT_EQ(none.ExitCode, 1);
  EXPECT_EQ(Objects(none.Output), (std::vector<JsonObject>{
                                      BeginObject(),
                                      ErrorObject("Не найдено файлов для обработки", "*.xyz"),
                                      EndObject(1, {.Errors = 1}),
                                  }));
}

TEST(JsonReport, AFileThatCannotBeOpenedIsAnErrorAndTheRunGoesOn) {
  TempDir dir;
  dir.Write("A.DAT", Filler(10));
  dir.Write("B.DAT", Filler(20));
  fs::permissions(dir / "A.DAT", fs::perms::none);
  // A.DAT must be closed to the program, but the directory must not be: another account needs the
  // read bit to list it and the execute bit to enter it, or B.DAT would fail as well.
  fs::permissions(dir.Path(), fs::perms::others_read | fs::perms::others_exec,
                  fs::perm_options::add);
  TempDir bin;
  // The superuser is not held back by permission bits and would open A.DAT all the same, so for
  // that case the program is started under another account, from a path that account can reach.
  ChildProcess program(dir.Path(), {"A.DAT", "B.DAT", "/JSON"}, RunAsNobodyIfSuperuser,
                       ProgramForEveryone(bin.Path()));
  program.CloseInput();
  EXPECT_EQ(program.WaitForExit(), 0);
  // A.DAT gives an error in place of a file object, and Files counts only B.DAT, which was opened.
  EXPECT_EQ(Objects(program.Output()), (std::vector<JsonObject>{
                                           BeginObject(),
                                           ErrorObject("Не могу открыть файл", "A.DAT"),
                                           FileObject("B.DAT", 20),
                                           EndObject(0, {.Files = 1, .Errors = 1}),
                                       }));
}

// Ctrl-C, SIGTERM and SIGHUP while the question waits and while a copy is being written, after
// a first find was saved: the objects written so far stay whole, and the run's last line says
// how it ended (the exit code the signal gives), with the totals up to the signal. A copy cut off
// has no saved object and adds nothing to the totals; its file stays as it stands.
TEST(JsonReport, ASignalEndsTheOutputWithAWholeEndObjectAndTheTotalsSoFar) {
  // 3u << 30 is 3,221,225,472: more than a signed int can hold, hence the u, but still within the
  // 32-bit length field of the wave header.
  constexpr std::uint32_t BigWaveSize = 3u << 30;  // a sparse file: its copy takes seconds
  // One MiB in the output file proves that the copy is under way, yet is a tiny part of the 3 GiB,
  // so the signal arrives long before the copy could finish.
  constexpr std::uintmax_t WrittenBeforeTheBreak = 1 << 20;
  constexpr std::int64_t FirstSize = 30;
  struct Row {
    const char* Name;
    bool DuringCopy;
    int Signal;
    int Exit;  // the process's exit code and the end object's
  };
  // SIGTERM and SIGHUP give 128 plus the signal's number, 143 and 129, while Ctrl-C gives 255. The
  // process and the end object must agree on the code.
  const Row rows[] = {
      {"Ctrl-C at the question", false, SIGINT, 255},
      {"Ctrl-C during the copy", true, SIGINT, 255},
      {"SIGTERM at the question", false, SIGTERM, 128 + SIGTERM},
      {"SIGHUP during the copy", true, SIGHUP, 128 + SIGHUP},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TempDir dir;
    const std::uint32_t size = row.DuringCopy ? BigWaveSize : 30;
    // A small wave, then a wave header whose data is the zero bytes up to the file's end.
    dir.Write("GAME.DAT", ByteBuilder()
                              .Append(WaveOfSize(FirstSize))
                              .Ascii("RIFF")
                              .Le32(size - 8)
                              .Ascii("WAVE")
                              .Build());
    // Growing the file fills it with zero bytes and takes almost no disk space. In the question
    // rows the second wave is 30 bytes, a 12-byte header and 18 zeros, so the file is 60 bytes
    // long.
    fs::resize_file(dir / "GAME.DAT", FirstSize + size);
    ChildProcess program(dir.Path(), {"GAME.DAT", "/JSON"});
    ASSERT_TRUE(program.WaitForOutput("\"find\""));
    program.Type("y\n");
    // The first save must be reported before the signal, or the totals of one save and 30 bytes
    // would depend on timing. Then the second find has to be out as a whole line.
    ASSERT_TRUE(program.WaitForOutput("\"saved\""));
    ASSERT_TRUE(program.WaitForOutput("\"find\""));
    ASSERT_TRUE(program.WaitForOutput("\n"));
    if (row.DuringCopy) {
      program.Type("y\n");
      // Until the copy begins, mus_1.wav does not exist. The overload with an error code keeps
      // file_size from throwing then, but it returns the largest uintmax_t on failure, which would
      // pass the size check; that is why error is tested first.
      ASSERT_TRUE(program.WaitUntil([&] {
        std::error_code error;
        const std::uintmax_t written = fs::file_size(dir / "mus_1.wav", error);
        return !error && written >= WrittenBeforeTheBreak;
      }));
    }
    // The input is left open here, unlike in the other tests that drive a ChildProcess. At the
    // question, the end of the input could end the run as well, and the exit code would no longer
    // come from the signal alone.
    program.Signal(row.Signal);
    EXPECT_EQ(program.WaitForExit(), row.Exit);
    EXPECT_EQ(
        Objects(program.Output()),
        (std::vector<JsonObject>{
            BeginObject(),
            FileObject("GAME.DAT", FirstSize + size),
            FindObject({.Path = "GAME.DAT", .Kind = "WAV", .Extension = ".wav", .Size = 30}),
            SavedObject("mus_0.wav", true, {"GAME.DAT", 0, "WAV"}),
            FindObject({.Path = "GAME.DAT",
                        .Kind = "WAV",
                        .Extension = ".wav",
                        .Offset = FirstSize,
                        .Size = size}),
            EndObject(row.Exit, {.Files = 1, .Finds = 2, .Saved = 1, .BytesSaved = FirstSize}),
        }));
    // At the question no output file has been created yet. During the copy it exists and is kept,
    // and the check of its size below shows that the copy was really cut off and did not finish
    // before the signal.
    EXPECT_EQ(fs::exists(dir / "mus_1.wav"), row.DuringCopy);
    if (row.DuringCopy) {
      EXPECT_LT(fs::file_size(dir / "mus_1.wav"), size);
    }
  }
}

}  // namespace
}  // namespace zephran::testing
