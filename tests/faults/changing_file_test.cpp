// A scanned file that another program truncates or extends while the save question waits, that
// is, between two scan passes: the next pass reads the size afresh.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "faults/child_process.h"
#include "faults/fault_injection.h"
#include "support/e2e.h"

namespace zephran::testing {
namespace {

std::string WaveReport(std::string_view size, std::string_view start) {
  return "\nНайден Windows waveform digitized sound\nРазмер: " + std::string(size) +
         "\nСмещение от начала файла: " + std::string(start) + "\nИзволите записать (Y/N/A/S)? n\n";
}

// Writes the bytes where the stream stands.
void WriteBytes(std::ostream& to, const std::vector<std::uint8_t>& bytes) {
  to.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Scans GAME.DAT, lets `change` alter it while the first save question waits, answers "n" to
// that question and to a second one, and gives the program's whole output; nothing once a
// question fails to come.
template <typename Change>
std::string OutputWithAChangeAtTheFirstQuestion(const TempDir& dir, Change change) {
  ChildProcess program(dir.Path(), {"GAME.DAT"});
  if (!program.WaitForOutput("(Y/N/A/S)? ")) {
    ADD_FAILURE() << "no first question";
    return {};
  }
  change();
  program.Type("n\n");
  if (!program.WaitForOutput("(Y/N/A/S)? ")) {
    ADD_FAILURE() << "no second question";
    return {};
  }
  program.Type("n\n");
  program.CloseInput();
  EXPECT_EQ(program.WaitForExit(), 0);
  return program.Output();
}

struct ShrinkCase {
  const char* Name;
  std::uintmax_t NewSize;
  std::string AfterTheFind;
};

TEST(FileChangesBetweenPasses, ShrinkingBelowTheCursorIsTheCriticalErrorAndTheRunGoesOn) {
  const ShrinkCase cases[] = {
      // The next pass would begin at 104, behind the new end.
      {"below the cursor", 50, "\aкритическая ошибка\n"},
      {"to the cursor", 104, "\b \n"},
      {"above the cursor", 2000, "\b\\\b \n"},
  };
  for (const ShrinkCase& row : cases) {
    SCOPED_TRACE(row.Name);
    TempDir dir;
    dir.Write(
        "GAME.DAT",
        ByteBuilder().Append(Filler(100)).Append(WaveOfSize(1000)).Append(Filler(5000)).Build());
    dir.Write("NEXT.DAT", Filler(10));
    ChildProcess program(dir.Path(), {"GAME.DAT", "NEXT.DAT"});
    ASSERT_TRUE(program.WaitForOutput("(Y/N/A/S)? "));
    std::filesystem::resize_file(dir / "GAME.DAT", row.NewSize);
    program.Type("n\n");
    program.CloseInput();
    EXPECT_EQ(program.WaitForExit(), 0);
    EXPECT_EQ(program.Output(), "ZEPHRAN 5.0 beta 2\nGAME.DAT  \n\b-\b " +
                                    WaveReport("1000 (000003E8h)", "100 (00000064h)") +
                                    row.AfterTheFind + "NEXT.DAT  \n\b-\b \n");
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"GAME.DAT", "NEXT.DAT"}));
  }
}

TEST(FileChangesBetweenPasses, BytesAppendedMeanwhileAreScannedByTheNextPass) {
  TempDir dir;
  dir.Write("GAME.DAT",
            ByteBuilder().Append(Filler(100)).Append(WaveOfSize(1000)).Append(Filler(100)).Build());
  const std::string output = OutputWithAChangeAtTheFirstQuestion(dir, [&dir] {
    std::ofstream append(dir / "GAME.DAT", std::ios::binary | std::ios::app);
    WriteBytes(append, WaveOfSize(500));
  });
  EXPECT_EQ(output, "ZEPHRAN 5.0 beta 2\nGAME.DAT  \n\b-\b " +
                        WaveReport("1000 (000003E8h)", "100 (00000064h)") + "\b\\\b " +
                        WaveReport("500 (000001F4h)", "1200 (000004B0h)") + "\b|\b \n");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"GAME.DAT"});
}

TEST(FileChangesBetweenPasses, BytesRewrittenInPlaceWhileTheQuestionWaitsAreReadAfresh) {
  const auto game = [](std::size_t secondAt) {
    return ByteBuilder()
        .Append(Filler(100))
        .Append(WaveOfSize(512))
        .PadTo(secondAt, 'x')
        .Append(WaveOfSize(512))
        .PadTo(30000, 'x')
        .Build();
  };
  TempDir dir;
  dir.Write("GAME.DAT", game(5000));
  const std::string output = OutputWithAChangeAtTheFirstQuestion(dir, [&dir, &game] {
    // The same size, the second wave moved: opened for writing in place, not replaced.
    std::fstream rewrite(dir / "GAME.DAT", std::ios::binary | std::ios::in | std::ios::out);
    WriteBytes(rewrite, game(20000));
  });
  EXPECT_EQ(output, "ZEPHRAN 5.0 beta 2\nGAME.DAT  \n\b-\b " +
                        WaveReport("512 (00000200h)", "100 (00000064h)") + "\b\\\b " +
                        WaveReport("512 (00000200h)", "20000 (00004E20h)") + "\b|\b \n");
}

}  // namespace
}  // namespace zephran::testing
