// Ctrl-C (SIGINT) while the save question waits and while a large copy runs, with standard
// input and output on pipes (the program writes "^C" itself) and on a real terminal (the
// terminal echoes it): exit code 255, one "^C" and a line end, the default colour back, and a
// partly written output file kept as it stands.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>

#include <filesystem>
#include <fstream>

#include "faults/child_process.h"
#include "faults/fault_injection.h"
#include "support/e2e.h"
#include "support/pty_driver.h"
#include "support/text_count.h"

namespace zephran::testing {
namespace {

namespace fs = std::filesystem;

constexpr int BreakExitCode = 255;
constexpr std::uintmax_t BigWaveSize = std::uintmax_t{3} << 30;
// The copy is broken off once this much of it has been written.
constexpr std::uintmax_t WrittenBeforeTheBreak = 1 << 20;
constexpr std::string_view DefaultForeground = "\x1b[39m";

struct BreakCase {
  const char* Name;
  bool DuringCopy;  // else while the question waits
};
const BreakCase BreakCases[] = {{"at the question", false}, {"during the copy", true}};

// The header of the sparse 3 GiB wave; the rest of it is zero bytes.
std::vector<std::uint8_t> BigWaveHeader() {
  return ByteBuilder()
      .Ascii("RIFF")
      .Le32(static_cast<std::uint32_t>(BigWaveSize - 8))
      .Ascii("WAVE")
      .Build();
}

// A small wave, or the big one, whose copy takes seconds.
void WriteGame(const TempDir& dir, bool big) {
  if (!big) {
    dir.Write("GAME.DAT", WaveOfSize(1000));
    return;
  }
  dir.Write("GAME.DAT", BigWaveHeader());
  fs::resize_file(dir / "GAME.DAT", BigWaveSize);
}

std::string ReportUpToTheQuestion(bool big) {
  return std::string("ZEPHRAN 5.0 beta 2\nGAME.DAT  \n\b-\b \n") +
         "Найден Windows waveform digitized sound\n" +
         (big ? "Размер: 3221225472 (C0000000h)\n" : "Размер: 1000 (000003E8h)\n") +
         "Смещение от начала файла: 0 (00000000h)\nИзволите записать (Y/N/A/S)? ";
}

std::uintmax_t SizeOf(const fs::path& path) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  return error ? 0 : size;
}

// The copy stopped part way, and what it wrote is the start of the wave: its header, then the
// zero bytes of the sparse file.
void ExpectPartialCopyKept(const TempDir& dir) {
  const fs::path copy = dir / "mus_0.wav";
  const std::uintmax_t size = SizeOf(copy);
  EXPECT_GE(size, WrittenBeforeTheBreak);
  EXPECT_LT(size, BigWaveSize);
  std::ifstream in(copy, std::ios::binary);
  std::vector<char> block(1 << 20);
  std::uintmax_t offset = 0;
  std::uintmax_t wrongBytes = 0;
  const std::vector<std::uint8_t> header = BigWaveHeader();
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    for (std::streamsize i = 0; i < in.gcount(); ++i, ++offset) {
      const std::uint8_t expected = offset < header.size() ? header[offset] : 0;
      if (static_cast<std::uint8_t>(block[static_cast<std::size_t>(i)]) != expected) ++wrongBytes;
    }
  }
  EXPECT_EQ(offset, size);
  EXPECT_EQ(wrongBytes, 0u);
}

TEST(BreakDuringRun, WithPipesThePrintedCaretCEndsTheOutputAndTheRunExits255) {
  for (const BreakCase& row : BreakCases) {
    SCOPED_TRACE(row.Name);
    TempDir dir;
    WriteGame(dir, row.DuringCopy);
    ChildProcess program(dir.Path(), {"GAME.DAT"});
    std::string expected = ReportUpToTheQuestion(row.DuringCopy);
    if (row.DuringCopy) {
      program.Type("y\n");
      ASSERT_TRUE(
          program.WaitUntil([&] { return SizeOf(dir / "mus_0.wav") >= WrittenBeforeTheBreak; }));
      expected += "y\nПишем в файл: mus_0.wav\n";
    } else {
      ASSERT_TRUE(program.WaitForOutput("(Y/N/A/S)? "));
    }
    program.Signal(SIGINT);
    EXPECT_EQ(program.WaitForExit(), BreakExitCode);
    EXPECT_EQ(program.Output(), expected + "^C\n");
    if (row.DuringCopy) {
      ExpectPartialCopyKept(dir);
    } else {
      EXPECT_EQ(dir.Names(), std::vector<std::string>{"GAME.DAT"});
    }
  }
}

TEST(BreakDuringRun, OnATerminalTheEchoedCaretCIsFollowedByTheDefaultColourAndALineEnd) {
  for (const BreakCase& row : BreakCases) {
    SCOPED_TRACE(row.Name);
    TempDir dir;
    WriteGame(dir, row.DuringCopy);
    PtySession session(dir.Path(), {"GAME.DAT"});
    ASSERT_TRUE(session.WaitForOutput("(Y/N/A/S)? "));
    std::string tail = "(Y/N/A/S)? ";
    if (row.DuringCopy) {
      session.TypeLine("y");
      const auto deadline = std::chrono::steady_clock::now() + PtyDefaultTimeout;
      while (SizeOf(dir / "mus_0.wav") < WrittenBeforeTheBreak) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        // Reads what the terminal shows meanwhile, for a millisecond at a time.
        (void)session.WaitForScreen("text that never comes", std::chrono::milliseconds(1));
      }
      tail = OnTerminal("Пишем в файл: mus_0.wav\n");
      // A Ctrl-C pressed before the line has been read off the terminal would discard it.
      ASSERT_TRUE(session.WaitForScreen(tail));
    } else {
      ASSERT_TRUE(session.WaitUntilWaitingForInput());
    }
    session.PressCtrlC();
    EXPECT_EQ(session.WaitForExit(), BreakExitCode);
    const std::string& screen = session.Screen();
    EXPECT_EQ(CountOf(screen, "^C"), 1u) << screen;
    EXPECT_TRUE(screen.ends_with(tail + "^C" + std::string(DefaultForeground) + "\r\n")) << screen;
    if (row.DuringCopy) ExpectPartialCopyKept(dir);
  }
}

// The keyboard's Ctrl-C is echoed by the terminal even when the answers come from a pipe, so
// the program must not write a second "^C".
TEST(BreakDuringRun, WithPipedAnswersTheKeyboardCaretCIsShownOnce) {
  TempDir dir;
  WriteGame(dir, true);
  PtySession session(dir.Path(), {"GAME.DAT"}, {.PipedInput = "y\n"});
  const auto deadline = std::chrono::steady_clock::now() + PtyDefaultTimeout;
  while (SizeOf(dir / "mus_0.wav") < WrittenBeforeTheBreak) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    (void)session.WaitForScreen("text that never comes", std::chrono::milliseconds(1));
  }
  // A Ctrl-C pressed before the line has been read off the terminal would discard it.
  ASSERT_TRUE(session.WaitForScreen(OnTerminal("Пишем в файл: mus_0.wav\n")));
  session.PressCtrlC();
  EXPECT_EQ(session.WaitForExit(), BreakExitCode);
  const std::string& screen = session.Screen();
  EXPECT_EQ(CountOf(screen, "^C"), 1u) << screen;
  EXPECT_TRUE(screen.ends_with(OnTerminal("Пишем в файл: mus_0.wav\n") + "^C" +
                               std::string(DefaultForeground) + "\r\n"))
      << screen;
}

// A break sent with kill(1) is not echoed by the terminal: the program shows "^C" itself.
TEST(BreakDuringRun, OnATerminalASignalFromKillIsShownAsOneCaretC) {
  TempDir dir;
  WriteGame(dir, false);
  PtySession session(dir.Path(), {"GAME.DAT"});
  ASSERT_TRUE(session.WaitForOutput("(Y/N/A/S)? "));
  ASSERT_TRUE(session.WaitUntilWaitingForInput());
  session.SendSignal(SIGINT);
  EXPECT_EQ(session.WaitForExit(), BreakExitCode);
  const std::string& screen = session.Screen();
  EXPECT_EQ(CountOf(screen, "^C"), 1u) << screen;
  EXPECT_TRUE(screen.ends_with("(Y/N/A/S)? " + std::string(DefaultForeground) + "^C\r\n"))
      << screen;
}

// SIGTERM and SIGHUP end the run as the signal would, after the default colour and with what
// was written kept: the shell sees which signal it was.
struct EndingSignalCase {
  const char* Name;
  int Signal;
};
const EndingSignalCase EndingSignalCases[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};

TEST(EndingSignals, AtTheQuestionOnATerminalTheDefaultColourComesBackAndTheSignalEndsTheRun) {
  for (const EndingSignalCase& row : EndingSignalCases) {
    SCOPED_TRACE(row.Name);
    TempDir dir;
    WriteGame(dir, false);
    PtySession session(dir.Path(), {"GAME.DAT"});
    ASSERT_TRUE(session.WaitForOutput("(Y/N/A/S)? "));
    ASSERT_TRUE(session.WaitUntilWaitingForInput());
    session.SendSignal(row.Signal);
    EXPECT_EQ(session.WaitForExit(), 128 + row.Signal);
    const std::string& screen = session.Screen();
    EXPECT_TRUE(screen.ends_with("(Y/N/A/S)? " + std::string(DefaultForeground))) << screen;
    EXPECT_EQ(CountOf(screen, "^C"), 0u) << screen;
  }
}

TEST(EndingSignals, DuringACopyThePartlyWrittenFileStaysAndTheSignalEndsTheRun) {
  for (const EndingSignalCase& row : EndingSignalCases) {
    SCOPED_TRACE(row.Name);
    TempDir dir;
    WriteGame(dir, true);
    ChildProcess program(dir.Path(), {"GAME.DAT"});
    program.Type("y\n");
    ASSERT_TRUE(
        program.WaitUntil([&] { return SizeOf(dir / "mus_0.wav") >= WrittenBeforeTheBreak; }));
    program.Signal(row.Signal);
    EXPECT_EQ(program.WaitForExit(), 128 + row.Signal);
    EXPECT_EQ(program.Output(), ReportUpToTheQuestion(true) + "y\nПишем в файл: mus_0.wav\n");
    ExpectPartialCopyKept(dir);
  }
}

// Standard output on a pipe that nobody reads (a pager on its first screen): the program
// waits for room, and a signal must end the run at once all the same, dropping what cannot
// be written.
TEST(EndingSignals, EndTheRunPromptlyWhileStandardOutputIsBlocked) {
  const struct {
    const char* Name;
    int Signal;
    int ExitCode;
  } rows[] = {{"Ctrl-C", SIGINT, BreakExitCode}, {"SIGTERM", SIGTERM, 128 + SIGTERM}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    TempDir dir;
    ByteBuilder finds;
    for (int i = 0; i < 3000; ++i) finds.Append(WaveOfSize(16));
    dir.Write("GAME.DAT", finds.Build());
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      dup2(output[1], STDOUT_FILENO);
      close(output[0]);
      close(output[1]);
      const int none = open("/dev/null", O_RDONLY);
      dup2(none, STDIN_FILENO);
      if (chdir(dir.Path().c_str()) != 0) _exit(127);
      execl(ZEPHRAN_BINARY, ZEPHRAN_BINARY, "GAME.DAT", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(output[1]);
    // Waits until the pipe has filled and stopped growing: the program then waits for room.
    const auto deadline = std::chrono::steady_clock::now() + ChildTimeout;
    int held = 0;
    for (int unchanged = 0; unchanged < 50 && std::chrono::steady_clock::now() < deadline;) {
      poll(nullptr, 0, 1);
      const int before = held;
      ioctl(output[0], FIONREAD, &held);
      unchanged = held == before && held >= (1 << 15) ? unchanged + 1 : 0;
    }
    EXPECT_GE(held, 1 << 15);
    kill(child, row.Signal);
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline + ChildTimeout) {
      poll(nullptr, 0, 1);
    }
    if (done != child) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "the signal did not end the run";
    } else {
      EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), row.ExitCode);
    }
    close(output[0]);
  }
}

}  // namespace
}  // namespace zephran::testing
