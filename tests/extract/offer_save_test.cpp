/*
 * Checks how a find is offered for saving: the question, the answer, the numbered output name and
 * the copied bytes. Most tests call OfferSave directly on a fake console and file system, and the
 * last one drives whole runs through RunZephran. What links one offer to the next is the run
 * state: the output counter and the save-all and skip-all flags. Tests of that carry-over
 * therefore make several offers on one FakeRun, while table rows each build a new one.
 */
#include "extract/offer_save.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "extract/output_name.h"
#include "report/console_report.h"
#include "run/entry.h"
#include "support/byte_builder.h"
#include "support/fakes.h"
#include "support/wav_fixture.h"

namespace zephran {

// How an offer shows in a failure message.
void PrintTo(const Offer& offer, std::ostream* out) {
  *out << "answer " << (offer.Answer ? std::string(1, *offer.Answer) : "none") << ", "
       << offer.Copy.Created.value_or("nothing saved");
}

}  // namespace zephran

namespace zephran::testing {
namespace {

// No line break at the end: the answer follows on the same line in the expected output.
constexpr std::string_view Question = "Изволите записать (Y/N/A/S)? ";

// Gives the name the same type as the other arm of a ?: with std::nullopt, since a bare string
// literal and nullopt have no common type.
std::optional<std::string> SavedAs(const char* name) { return name; }

constexpr std::int64_t Cursor = 0;

// The name comes without an extension, which OfferSave adds. 65535 is the largest number a
// std::uint16_t holds.
TEST(MakeOutputName, IsMusAndTheNumberInDecimal) {
  struct Row {
    std::uint16_t Number;
    const char* Name;
  };
  const Row rows[] = {{0, "mus_0"}, {1, "mus_1"}, {12, "mus_12"}, {65535, "mus_65535"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(MakeOutputName(row.Number), row.Name);
  }
}

TEST(OfferSave, AnswerDecidesThisFindAndTheRestOfTheRun) {
  struct Row {
    const char* Name;
    std::optional<std::string> Answer;  // nullopt: input has ended
    bool Saved;
    bool SaveAll;
    bool SkipAll;
  };
  const Row rows[] = {
      {"Y", "Y", true, false, false},
      {"y", "y", true, false, false},
      {"only the first letter counts", "yes please", true, false, false},
      {"A", "A", true, true, false},
      {"a", "a", true, true, false},
      {"S", "S", false, false, true},
      {"s", "s", false, false, true},
      {"N", "N", false, false, false},
      {"n", "n", false, false, false},
      {"empty line", "", false, false, false},
      {"end of input", std::nullopt, false, false, false},
      {"a blank before y", " y", false, false, false},
      {"a tab before y", "\ty", false, false, false},
      {"Cyrillic letter of the Y key", "н", false, false, false},
      {"Cyrillic letter that looks like Y", "У", false, false, false},
      {"another letter", "x", false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    // Built anew for each row, or the flags set by an A or S row would decide the rows after it.
    FakeRun fake;
    const auto wave = BuildWave(4);
    fake.Open(wave, Cursor);
    // With no answer queued the console reports the end of input, which differs from an empty
    // line, queued as "".
    if (row.Answer) fake.Con.Answers = {*row.Answer};
    // The find is the whole wave: 12 header bytes and 4 of data make 16.
    const Offer offer = OfferSave(fake.Run, fake.Scan, 0, 16, ".wav");
    EXPECT_EQ(offer.Copy.Created, row.Saved ? SavedAs("mus_0.wav") : std::nullopt);
    // The answer is kept as typed, in its own case, and is one char: for a Cyrillic letter in
    // UTF-8 that is only the first of its two bytes. An empty line and the end of input both give
    // none.
    EXPECT_EQ(offer.Answer, row.Answer && !row.Answer->empty()
                                ? std::optional<char>(row.Answer->front())
                                : std::nullopt);
    // The line break is expected even when input has ended and nothing was typed.
    std::string expected = std::string(Question) + row.Answer.value_or("") + "\n";
    if (row.Saved) expected += "Пишем в файл: mus_0.wav\n";
    EXPECT_EQ(fake.Con.Output, expected);
    // A number is used up only when a save is attempted, so N, S and unknown answers leave the
    // counter at 0.
    EXPECT_EQ(fake.Run.OutputCounter, row.Saved ? 1 : 0);
    EXPECT_EQ(fake.Scan.ScanCursor, Cursor) << "only the scan moves it, one byte more after S";
    EXPECT_EQ(fake.Run.SaveAllFlag, row.SaveAll);
    EXPECT_EQ(fake.Run.SkipAllFlag, row.SkipAll);
    EXPECT_EQ(fake.Files.Contents("mus_0.wav"), row.Saved ? std::optional(wave) : std::nullopt);
  }
}

TEST(OfferSave, AfterASavesWithoutAsking) {
  FakeRun fake;
  const auto wave = BuildWave(4);
  fake.Open(wave);
  // The "n" must stay in the queue: if the second offer asked, it would take it and save nothing.
  fake.Con.Answers = {"a", "n"};
  EXPECT_EQ(OfferSave(fake.Run, fake.Scan, 0, 16, ".wav").Copy.Created, "mus_0.wav");
  fake.Con.Output.clear();
  // Numbers run on across extensions, so .mid gets 1 after the .wav took 0. The shorter size, 12,
  // shows that the length comes from the arguments.
  EXPECT_EQ(OfferSave(fake.Run, fake.Scan, 0, 12, ".mid").Copy.Created, "mus_1.mid");
  EXPECT_EQ(fake.Con.Output, "Пишем в файл: mus_1.mid\n");
  EXPECT_EQ(fake.Con.Answers.size(), 1u) << "no answer was read";
  EXPECT_EQ(fake.Files.Contents("mus_1.mid"), std::vector(wave.begin(), wave.begin() + 12));
}

TEST(OfferSave, AfterSNeitherAsksNorSaves) {
  FakeRun fake;
  fake.Open(BuildWave(4), 50);
  fake.Con.Answers = {"s", "y"};
  // The offer at which S is typed reports 's', while later skipped ones report no answer, so the
  // caller can tell the two apart.
  EXPECT_EQ(OfferSave(fake.Run, fake.Scan, 0, 16, ".wav"), (Offer{.Answer = 's'}));
  fake.Con.Output.clear();
  EXPECT_EQ(OfferSave(fake.Run, fake.Scan, 0, 16, ".wav"), Offer{})
      << "no answer: the next hit steps on";
  EXPECT_EQ(fake.Con.Output, "");
  EXPECT_EQ(fake.Con.Answers.size(), 1u) << "no answer was read";
  EXPECT_FALSE(fake.Files.Contents("mus_0.wav"));
}

TEST(OfferSave, DeclinedOverwriteStillUsesUpTheNumber) {
  FakeRun fake;
  fake.Open(BuildWave(4));
  const auto old = ByteBuilder().Ascii("old").Build();
  fake.Files.Add("mus_0.wav", old);
  // Three answers serve two offers: save, refuse to overwrite mus_0.wav, then save again.
  fake.Con.Answers = {"y", "n", "y"};
  EXPECT_EQ(OfferSave(fake.Run, fake.Scan, 0, 16, ".wav").Copy.Created, std::nullopt);
  // Were the number kept, the next offer would meet the same existing file again.
  EXPECT_EQ(fake.Run.OutputCounter, 1);
  EXPECT_EQ(OfferSave(fake.Run, fake.Scan, 0, 16, ".wav").Copy.Created, "mus_1.wav");
  EXPECT_EQ(fake.Files.Contents("mus_0.wav"), old);
  EXPECT_EQ(fake.Files.Contents("mus_1.wav"), BuildWave(4));
}

TEST(OfferSave, CounterWrapsAfterTheLastNumber) {
  FakeRun fake;
  fake.Open(BuildWave(4));
  fake.Run.OutputCounter = 65535;
  fake.Con.Answers = {"y"};
  EXPECT_EQ(OfferSave(fake.Run, fake.Scan, 0, 16, ".wav").Copy.Created, "mus_65535.wav");
  EXPECT_TRUE(fake.Files.Contents("mus_65535.wav"));
  // 65535 + 1 wraps to 0 in 16 bits, so the next save would be named mus_0 again.
  EXPECT_EQ(fake.Run.OutputCounter, 0);
}

// The answers of one file hold for the next: two files, each one wave at its start.
TEST(OfferSave, AnswersHoldAcrossFilesOfTheRun) {
  // The waves are 12 and 14 bytes long, so the two reports in a transcript can't be mistaken for
  // each other.
  const auto first = BuildWave(0);
  const auto second = BuildWave(2);
  // What a run prints for a file up to the question: its path, the first progress mark and the
  // report of a find at offset 0.
  const auto head = [](const char* path, std::int64_t size) {
    return std::string(path) +
           "  \n\b-\b \nНайден Windows waveform digitized sound\nРазмер: " + std::to_string(size) +
           " (" + FormatHex32(size) + "h)\nСмещение от начала файла: 0 (00000000h)\n";
  };
  // The pass after the find shows the next progress mark, a backslash, then blanks it and ends the
  // line.
  const std::string endOfFile = "\b\\\b \n";
  struct Row {
    const char* Name;
    std::vector<std::string> Answers;
    std::string Transcript;  // after the banner
    std::vector<std::string> Saved;
  };
  const Row rows[] = {
      {"a saves both",
       {"a"},
       head("A.DAT", 12) + std::string(Question) + "a\nПишем в файл: mus_0.wav\n" + endOfFile +
           head("B.DAT", 14) + "Пишем в файл: mus_1.wav\n" + endOfFile,
       {"mus_0.wav", "mus_1.wav"}},
      {"s skips both",
       {"s", "y"},
       head("A.DAT", 12) + std::string(Question) + "s\n" + endOfFile + head("B.DAT", 14) +
           endOfFile,
       {}},
      {"numbers count on across files",
       {"y", "y"},
       head("A.DAT", 12) + std::string(Question) + "y\nПишем в файл: mus_0.wav\n" + endOfFile +
           head("B.DAT", 14) + std::string(Question) + "y\nПишем в файл: mus_1.wav\n" + endOfFile,
       {"mus_0.wav", "mus_1.wav"}},
      {"a declined find leaves the number",
       {"n", "y"},
       head("A.DAT", 12) + std::string(Question) + "n\n" + endOfFile + head("B.DAT", 14) +
           std::string(Question) + "y\nПишем в файл: mus_0.wav\n" + endOfFile,
       {"mus_0.wav"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    FakeRun fake;
    fake.Files.Add("A.DAT", first);
    fake.Files.Add("B.DAT", second);
    fake.Con.Answers = {row.Answers.begin(), row.Answers.end()};
    const std::vector<std::string> arguments = {"A.DAT", "B.DAT"};
    EXPECT_EQ(RunZephran(fake.Run, arguments), 0);
    EXPECT_EQ(fake.Con.Output, "ZEPHRAN 5.0 beta 2\n" + row.Transcript);
    std::vector<std::string> saved;
    // Entries holds the two scanned files as well, so only names with the output prefix count as
    // saved.
    for (const auto& [path, data] : fake.Files.Entries) {
      if (path.starts_with("mus_")) saved.push_back(path);
    }
    EXPECT_EQ(saved, row.Saved);
  }
}

}  // namespace
}  // namespace zephran::testing
