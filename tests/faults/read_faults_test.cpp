// Bytes that cannot be read (EIO) under a chunk of the scan, under a recogniser's header read
// and under the copy (block by block and inside the file system).
#include <gtest/gtest.h>

#include "faults/fault_injection.h"
#include "support/midi_fixture.h"
#include "support/xm_fixture.h"

namespace zephran::testing {
namespace {

constexpr std::string_view Banner = "ZEPHRAN 5.0 beta 2\n";

std::string WaveReport(std::string_view size, std::string_view start) {
  return "\nНайден Windows waveform digitized sound\nРазмер: " + std::string(size) +
         "\nСмещение от начала файла: " + std::string(start) + "\n";
}

struct ChunkFaultCase {
  const char* Name;
  std::int64_t BadFrom;
  std::string GameOutput;  // up to the failure, which ends this file without its end line
};

TEST(ChunkReadFault, ReportsTheReadErrorEndsTheFileAndGoesOnWithTheNext) {
  const ChunkFaultCase cases[] = {
      {"first chunk", 0, "GAME.DAT  \n\b-\aОшибка чтения\n"},
      // Past the look-ahead of the second chunk, inside the third.
      {"third chunk", 70000, "GAME.DAT  \n\b-\b\\\b|\aОшибка чтения\n"},
  };
  for (const ChunkFaultCase& row : cases) {
    SCOPED_TRACE(row.Name);
    FaultyRun run;
    run.Memory.Add("GAME.DAT", Filler(100000));
    run.Memory.Add("NEXT.DAT", Filler(10));
    run.Faults.BadRegions = {{.Path = "GAME.DAT", .From = row.BadFrom}};
    EXPECT_EQ(run.Start({"*.dat"}), 0);
    EXPECT_EQ(run.Con.Output, std::string(Banner) + row.GameOutput + "NEXT.DAT  \n\b-\b \n");
    EXPECT_EQ(NamesIn(run.Memory), (std::vector<std::string>{"GAME.DAT", "NEXT.DAT"}));
  }
}

struct HeaderFaultCase {
  const char* Name;
  std::vector<std::uint8_t> Find;
  std::int64_t BadFrom;             // in the find, far beyond the chunk that holds its signature
  std::string DroppedLines;         // what the recogniser printed before its read fell short
  std::string ChunksToTheBadBytes;  // the spinner steps of the pass that meets them
};

// A find whose header runs into bad bytes is dropped with the recogniser's step; the scan goes
// on, reports the wave behind it, and meets the bad bytes again only with its own chunk read.
TEST(RecogniserReadFault, DropsTheHitWithItsStepAndTheScanGoesOn) {
  constexpr std::int64_t FindAt = 100;
  const HeaderFaultCase cases[] = {
      {"MIDI: the chunk after a long track",
       MidiFixture{.Chunks = {{.DataBytes = 200000}, {.DataBytes = 100}}}.Build(), 14 + 8 + 200000,
       "", "\b|\b/\b-\b\\\b|\b/\b-"},
      {"XM: the first pattern header", XmFixture{.HeaderSize = 150000}.Build(), 60 + 150000,
       "\nНайден XM\nНазвание: demo" + std::string(16, ' ') + "\n", "\b|\b/\b-\b\\\b|"},
  };
  for (const HeaderFaultCase& row : cases) {
    SCOPED_TRACE(row.Name);
    FaultyRun run;
    run.Memory.Add(
        "GAME.DAT",
        ByteBuilder().Append(Filler(FindAt)).Append(WaveOfSize(40)).Append(row.Find).Build());
    run.Faults.BadRegions = {{.Path = "GAME.DAT", .From = FindAt + 40 + row.BadFrom}};
    run.Con.Answers = {"n"};
    EXPECT_EQ(run.Start({"GAME.DAT"}), 0);
    EXPECT_EQ(run.Con.Output, std::string(Banner) + "GAME.DAT  \n\b-\b " +
                                  WaveReport("40 (00000028h)", "100 (00000064h)") +
                                  "Изволите записать (Y/N/A/S)? n\n\b\\\b " + row.DroppedLines +
                                  row.ChunksToTheBadBytes + "\aОшибка чтения\n");
    EXPECT_EQ(NamesIn(run.Memory), std::vector<std::string>{"GAME.DAT"});
  }
}

struct CopyFaultCase {
  const char* Name;
  std::int64_t BadFrom;
  std::size_t BytesKept;
};

void ExpectCopyReadFault(const CopyFaultCase& row, const CopyPath& path,
                         const std::vector<std::uint8_t>& wave, std::int64_t waveAt) {
  FaultyRun run;
  run.Memory.CopiesInside = path.Inside;
  run.Memory.Add("GAME.DAT", ByteBuilder().Append(Filler(waveAt)).Append(wave).Build());
  run.Faults.BadRegions = {{.Path = "GAME.DAT", .From = row.BadFrom}};
  run.Con.Answers = {"y"};
  EXPECT_EQ(run.Start({"GAME.DAT"}), 0);
  EXPECT_EQ(run.Con.Output, std::string(Banner) + "GAME.DAT  \n\b-\b " +
                                WaveReport("70000 (00011170h)", "100 (00000064h)") +
                                "Изволите записать (Y/N/A/S)? y\n"
                                "Пишем в файл: mus_0.wav\n"
                                "\aОшибка чтения\n"
                                "\b \n");
  EXPECT_EQ(NamesIn(run.Memory), (std::vector<std::string>{"GAME.DAT", "mus_0.wav"}));
  EXPECT_EQ(run.Memory.Contents("mus_0.wav"), Slice(wave, 0, row.BytesKept));
}

TEST(CopyReadFault, KeepsExactlyTheCompleteBlocksAndEndsTheFile) {
  constexpr std::int64_t WaveAt = 100;
  const CopyFaultCase cases[] = {
      // Just past the look-ahead of the chunk that holds the signature.
      {"first block", 32850, 0},
      {"second block", WaveAt + 40000, 32768},
      {"last block", WaveAt + 69999, 65536},
  };
  const std::vector<std::uint8_t> wave = WaveOfSize(70000);
  for (const CopyFaultCase& row : cases) {
    for (const CopyPath& path : CopyPaths) {
      SCOPED_TRACE(std::string(row.Name) + ", " + path.Name);
      ExpectCopyReadFault(row, path, wave, WaveAt);
    }
  }
}

}  // namespace
}  // namespace zephran::testing
