/*
 * Runs ScanFile over in-memory files and compares the whole console output, spinner steps
 * included, and the list of signature hits. RecordingScan puts RecordHit in place of the real hit
 * handling; it logs slot and position in RecordedHits, or passes the hit to an action a test has
 * put in SlotActions. The HitOutcome returned decides whether the scan steps on, ends the file or
 * ends the run. Actions are plain function pointers, so they share their state through file-level
 * variables, which RecordingScan resets. The last two tests use the real recognisers instead.
 */
#include "scan/scan_file.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "run/signature_table.h"
#include "support/byte_builder.h"
#include "support/fakes.h"
#include "support/planted.h"
#include "support/slot_hit.h"

namespace zephran::testing {
namespace {

// Hits in the order they were handed over, each with a slot number counted from 1 and the cursor
// at the hit. Actions log slot 0, as they are not told which slot they stand in for.
std::vector<SlotHit> RecordedHits;

// What a test does at a hit of a slot in place of recording it.
using SlotAction = HitOutcome (*)(FileScan&);
// Indexed from 0, unlike the recorded numbers: SlotActions[13] belongs to the slot recorded as 14,
// which finds "RIFF".
std::array<SlotAction, SignatureSlotCount> SlotActions{};

// Records the hit and drops it with a step of one byte, unless the slot has an action.
HitOutcome RecordHit(RunState&, FileScan& scan, std::size_t slot) {
  if (SlotActions[slot] != nullptr) return SlotActions[slot](scan);
  RecordedHits.push_back({static_cast<int>(slot) + 1, scan.ScanCursor});
  // The smallest step, so that a signature overlapping this one is still found: after a hit at 10
  // on "10CHN" the scan goes on from 11 and reports the next one at 12.
  return StepOn(1);
}

// The SourceFile's bytes, reachable from the test recognisers below.
MemoryFileData* Source = nullptr;

// Cuts the file under scan to 200 bytes, or to 10 / to the cursor, and steps on by 4.
template <std::int64_t NewSize>
HitOutcome ShrinkFile(FileScan& scan) {
  RecordedHits.push_back({0, scan.ScanCursor});
  // Changes the file while ScanFile has it open, so the next pass meets a new size. Source must
  // have been set by RecordingScan::Add.
  Source->Bytes.resize(NewSize);
  // From a hit at 100 this puts the cursor at 104, the position the three new sizes are chosen
  // around.
  return StepOn(4);
}

HitOutcome StepFarBeyondTheEnd(FileScan& scan) {
  RecordedHits.push_back({0, scan.ScanCursor});
  // From the hit at 900 in a 1000-byte file this asks for position 100900.
  return StepOn(100000);
}

HitOutcome EndFileAtHit(FileScan& scan) {
  RecordedHits.push_back({0, scan.ScanCursor});
  return EndThisFile();
}

HitOutcome EndRunAtHit(FileScan& scan) {
  RecordedHits.push_back({0, scan.ScanCursor});
  // The 7 has to come back as the return value of ScanFile.
  return EndTheRun(7);
}

// Every step starts with a backspace that takes back the sign before it. The signs repeat after
// four, so phase 4 looks like phase 0; phase must not be negative.
std::string Spin(int phase) {
  static const char* const Steps[] = {"\b-", "\b\\", "\b|", "\b/"};
  return Steps[phase % 4];
}
// `count` spinner steps from `phase` on.
std::string Spins(int phase, int count) {
  std::string steps;
  for (int i = 0; i < count; ++i) steps += Spin(phase + i);
  return steps;
}
// Written when a hit interrupts a pass: it blanks the spinner sign before the hit is handled. The
// end of the file writes the same two characters and a line feed.
constexpr std::string_view Erase = "\b ";
constexpr std::string_view EndOfFileLine = "\b \n";

// A run whose slots all call RecordHit, scanning GAME.DAT.
struct RecordingScan {
  // Clears what an earlier test left in the shared variables. A test therefore has to set its
  // SlotActions after creating this object, or they are lost.
  RecordingScan() {
    RecordedHits.clear();
    SlotActions = {};
    Fake.Run.RunHit = &RecordHit;
  }
  ~RecordingScan() {
    // The pointer came from Fake.Files, a member that is destroyed right after this body, so it
    // must not outlive it.
    Source = nullptr;
    SlotActions = {};
  }

  // Returns the stored file so that a test can make its reads fail or check afterwards that it was
  // closed. Source follows the file added last.
  MemoryFileData& Add(std::vector<std::uint8_t> bytes) {
    MemoryFileData& data = Fake.Files.Add("GAME.DAT", std::move(bytes));
    Source = &data;
    return data;
  }
  // Scans GAME.DAT and returns what was written.
  std::string Scan() {
    // Drops the exit code; tests that need it call ScanFile themselves. The output builds up in
    // Fake, so a second scan would return the text of both.
    ScanFile(Fake.Run, "GAME.DAT");
    return Fake.Con.Output;
  }

  FakeRun Fake;
};

// One spinner step per chunk of 32,768 bytes; a look-ahead of up to 32 bytes past a full chunk
// is read with it and raises no read error, however short it is.
TEST(ScanFile, DrawsOneSpinnerStepPerChunk) {
  struct Row {
    const char* Name;
    std::size_t Size;
    int Chunks;
  };
  // Look-ahead bytes are not used up by the chunk they are read with. At 32769 bytes the last byte
  // is read as look-ahead of the first chunk and then again as a second chunk of one byte, which
  // makes two steps.
  const Row rows[] = {
      {"one byte", 1, 1},
      {"one byte short of a chunk", 32767, 1},
      {"exactly one chunk, no look-ahead", 32768, 1},
      {"one byte more: a look-ahead of 1", 32769, 2},
      {"a look-ahead of 31", 32799, 2},
      {"a chunk and a full look-ahead", 32800, 2},
      {"look-ahead capped at 32", 32801, 2},
      {"two full chunks", 65536, 2},
      {"three chunks", 65537, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    RecordingScan scan;
    const MemoryFileData& data = scan.Add(std::vector<std::uint8_t>(row.Size));
    EXPECT_EQ(scan.Scan(), "GAME.DAT  \n" + Spins(0, row.Chunks) + std::string(EndOfFileLine));
    EXPECT_TRUE(RecordedHits.empty());
    EXPECT_EQ(data.OpenFiles, 0) << "closed at the end";
  }
}

TEST(ScanFile, EmptyFileGetsHeaderAndASpaceOnlyEndOfFileLine) {
  RecordingScan scan;
  scan.Add({});
  // With no chunk to read there is no spinner step, yet the end line still starts with the
  // backspace and space.
  EXPECT_EQ(scan.Scan(), "GAME.DAT  \n\b \n");
}

TEST(ScanFile, HeaderInYellowAndRecogniserInLightCyan) {
  RecordingScan scan;
  scan.Fake.Con.ShowColours = true;
  scan.Add(Planted(100, {{10, "RIFF"}}));
  // The <11> and <saved> marks stand side by side because RecordHit writes nothing between them; a
  // real recogniser's text would go there. The spinner itself is drawn without a colour change.
  EXPECT_EQ(scan.Scan(), "<14>GAME.DAT  \n<saved>\b-\b <11><saved>\b\\\b \n");
  EXPECT_EQ(RecordedHits, (std::vector<SlotHit>{{14, 10}}));
}

TEST(ScanFile, FindsSignaturesAtChunkBoundariesAndNeverPastTheEnd) {
  struct Row {
    const char* Name;
    std::size_t Size;
    std::size_t At;
    std::string Text;
    std::vector<SlotHit> Hits;
  };
  // A signature belongs to the chunk that holds its first byte, and the look-ahead supplies the
  // rest. The 17 characters of "Extended Module: " at 32767 need 16 bytes past the chunk, well
  // within the 32. Rows planting "RIF" put it in the file's last three bytes, where a match would
  // need a byte that does not exist.
  const Row rows[] = {
      {"first byte is the last byte of a full chunk", 40000, 32767, "RIFF", {{14, 32767}}},
      {"first byte opens the second chunk", 40000, 32768, "RIFF", {{14, 32768}}},
      {"longest signature across the boundary", 40000, 32767, "Extended Module: ", {{17, 32767}}},
      {"runs past a short look-ahead at the end", 32770, 32767, "RIF", {}},
      {"cut off by the end of the file", 1000, 997, "RIF", {}},
      {"the last bytes of the file", 1000, 996, "RIFF", {{14, 996}}},
      {"the very first bytes", 1000, 0, "RIFF", {{14, 0}}},
      {"ends exactly at the end of a one-chunk file", 32768, 32764, "RIFF", {{14, 32764}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    RecordingScan scan;
    scan.Add(Planted(row.Size, {{row.At, row.Text}}));
    scan.Scan();
    EXPECT_EQ(RecordedHits, row.Hits);
  }
}

TEST(ScanFile, SignatureInTheLookAheadIsHandledWithinTheFirstChunk) {
  RecordingScan scan;
  // The hit's step of one moves the cursor to 32768, which leaves 7232 bytes, less than one chunk.
  scan.Add(Planted(40000, {{32767, "RIFF"}}));
  // One spinner step before the hit; the next pass from 32768 is one chunk.
  EXPECT_EQ(scan.Scan(),
            "GAME.DAT  \n" + Spin(0) + std::string(Erase) + Spin(1) + std::string(EndOfFileLine));
}

TEST(ScanFile, HandsOverTheHitAtTheLowestPositionOfAnySlot) {
  struct Row {
    const char* Name;
    std::vector<std::pair<std::size_t, std::string>> Texts;
    std::vector<SlotHit> Hits;
  };
  // Position decides, not slot number: slot 17 at 5 comes before slot 2 at 100. In "MMTM" the
  // match starts at the second M, so a failed start must not swallow the letter after it.
  const Row rows[] = {
      {"wave before a module tag", {{16, "RIFF"}, {1000, "M.K."}}, {{14, 16}, {3, 1000}}},
      {"module tag before a wave", {{16, "M.K."}, {1000, "RIFF"}}, {{3, 16}, {14, 1000}}},
      {"three slots, highest first",
       {{5, "Extended Module: "}, {100, "SCRM"}, {200, "MThd"}},
       {{17, 5}, {2, 100}, {15, 200}}},
      {"three slots, mixed",
       {{5, "MThd"}, {50, "!Scream!"}, {70, "Creative Voice File"}},
       {{15, 5}, {1, 50}, {16, 70}}},
      {"MTM right after another M", {{10, "MMTM"}}, {{7, 11}}},
      {"overlapping tags", {{10, "10CHN"}}, {{5, 10}, {4, 12}}},
      {"the same signature twice", {{10, "RIFF"}, {20, "RIFF"}}, {{14, 10}, {14, 20}}},
      {"hits in different chunks", {{100, "M.K."}, {40000, "RIFF"}}, {{3, 100}, {14, 40000}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    RecordingScan scan;
    scan.Add(Planted(50000, row.Texts));
    scan.Scan();
    EXPECT_EQ(RecordedHits, row.Hits);
  }
}

TEST(ScanFile, DisabledSlotsAreNotSearched) {
  RecordingScan scan;
  // An empty signature switches a slot off, so the "MThd" at 20 goes unreported.
  for (SignatureSlot& slot : scan.Fake.Run.Table) slot.Signature.clear();
  scan.Fake.Run.Table[13].Signature = "RIFF";
  scan.Fake.Run.Table[2].Row = nullptr;  // text but no row: takes no part either
  scan.Add(Planted(1000, {{10, "M.K."}, {20, "MThd"}, {30, "RIFF"}}));
  scan.Scan();
  EXPECT_EQ(RecordedHits, (std::vector<SlotHit>{{14, 30}}));
}

TEST(ScanFile, EveryHitRestartsThePassAndTheSpinnerRunsOn) {
  RecordingScan scan;
  scan.Add(Planted(40000, {{10, "RIFF"}, {20, "SCRM"}, {35000, "MThd"}}));
  // The phase carries on over hits instead of starting again at 0. The pass that begins at 21 has
  // to read on into a second chunk to reach 35000, hence two steps before its erase; the last pass
  // covers what is left with one.
  EXPECT_EQ(scan.Scan(), "GAME.DAT  \n" + Spin(0) + std::string(Erase) +  // RIFF at 10
                             Spin(1) + std::string(Erase) +               // SCRM at 20
                             Spin(2) + Spin(3) + std::string(Erase) +  // MThd in the second chunk
                             Spin(4) + std::string(EndOfFileLine));
  EXPECT_EQ(RecordedHits, (std::vector<SlotHit>{{14, 10}, {2, 20}, {15, 35000}}));
}

TEST(ScanFile, SpinnerStartsAgainForEveryFile) {
  RecordingScan scan;
  scan.Add(Planted(70000, {}));
  scan.Fake.Files.Add("NEXT.DAT", std::vector<std::uint8_t>(10));
  // 70000 bytes take three chunks, so a phase kept in the shared run would start NEXT.DAT at 3
  // instead of 0.
  ScanFile(scan.Fake.Run, "GAME.DAT");
  ScanFile(scan.Fake.Run, "NEXT.DAT");
  EXPECT_EQ(scan.Fake.Con.Output, "GAME.DAT  \n" + Spins(0, 3) + std::string(EndOfFileLine) +
                                      "NEXT.DAT  \n" + Spin(0) + std::string(EndOfFileLine));
}

// A cursor left beyond the end of the file would end it with "критическая ошибка".
TEST(ScanFile, CursorBeyondTheEndIsClampedAndTheFileEndsNormally) {
  RecordingScan scan;
  SlotActions[13] = &StepFarBeyondTheEnd;
  scan.Add(Planted(1000, {{900, "RIFF"}}));
  // The clamped cursor sits exactly at the end, so there is no second spinner step, only the
  // normal end line.
  EXPECT_EQ(scan.Scan(),
            "GAME.DAT  \n" + Spin(0) + std::string(Erase) + std::string(EndOfFileLine));
}

// What became of a hit decides how the scan goes on: the file's end line after "end this file",
// nothing more after "end the run", whose exit code ScanFile hands up.
TEST(ScanFile, AHitThatEndsTheFileOrTheRunEndsItThere) {
  struct Row {
    const char* Name;
    SlotAction Action;
    std::string Tail;  // what follows the erased spinner of the hit at 100
    std::optional<int> ExitCode;
  };
  const Row rows[] = {
      {"end this file", &EndFileAtHit, std::string(EndOfFileLine), std::nullopt},
      {"end the run", &EndRunAtHit, "", 7},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    RecordingScan scan;
    SlotActions[13] = row.Action;
    // The "MThd" at 200 is in the chunk already read when the hit at 100 is handled, so this also
    // shows that matches in the buffer are abandoned.
    const MemoryFileData& data = scan.Add(Planted(70000, {{100, "RIFF"}, {200, "MThd"}}));
    EXPECT_EQ(ScanFile(scan.Fake.Run, "GAME.DAT"), row.ExitCode);
    EXPECT_EQ(scan.Fake.Con.Output, "GAME.DAT  \n" + Spin(0) + std::string(Erase) + row.Tail);
    EXPECT_EQ(RecordedHits, (std::vector<SlotHit>{{0, 100}})) << "the MThd behind is never hit";
    EXPECT_EQ(data.OpenFiles, 0) << "closed on every way out";
  }
}

TEST(ScanFile, FileCutBelowTheCursorBetweenPassesIsACriticalError) {
  struct Row {
    const char* Name;
    SlotAction Shrink;
    std::string Tail;  // what follows the erased spinner of the hit at 100
  };
  // With the cursor at 104, a size of 10 is an error, 104 is a normal end with nothing left to
  // read, and 200 leaves one more chunk and so one more step. The error line replaces the end
  // line.
  const Row rows[] = {
      {"cut below the cursor", &ShrinkFile<10>, "\aкритическая ошибка\n"},
      {"cut to the cursor exactly", &ShrinkFile<104>, std::string(EndOfFileLine)},
      {"cut behind the cursor", &ShrinkFile<200>, Spin(1) + std::string(EndOfFileLine)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    RecordingScan scan;
    SlotActions[13] = row.Shrink;
    const MemoryFileData& data = scan.Add(Planted(1000, {{100, "RIFF"}}));
    EXPECT_EQ(scan.Scan(), "GAME.DAT  \n" + Spin(0) + std::string(Erase) + row.Tail);
    EXPECT_EQ(data.OpenFiles, 0) << "closed on every way out";
  }
}

TEST(ScanFile, ReadErrorEndsTheFileWithoutEndOfFileLine) {
  struct Row {
    const char* Name;
    std::int64_t FailFrom;
    int ChunksBefore;  // spinner steps drawn, the failing chunk's included
  };
  // A chunk's step is drawn before its bytes are read, so the failing chunk is counted. Offset
  // 32790 lies in the look-ahead of the first chunk, 32768 to 32799, and so fails after one step
  // although it belongs to the second chunk.
  const Row rows[] = {
      {"in the first chunk", 0, 1},
      {"in the look-ahead of the first chunk", 32790, 1},
      {"in a later chunk", 40000, 2},
      {"in the last chunk", 69999, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    RecordingScan scan;
    MemoryFileData& data = scan.Add(Planted(70000, {}));
    data.FailReadsFrom = row.FailFrom;
    EXPECT_EQ(scan.Scan(), "GAME.DAT  \n" + Spins(0, row.ChunksBefore) + "\aОшибка чтения\n");
    EXPECT_EQ(data.OpenFiles, 0) << "closed after the read error";
  }
}

TEST(ScanFile, RealityFcIsRefusedOnlyUnderThatExactPath) {
  struct Row {
    const char* Path;
    bool Refused;
  };
  // The whole path is compared, with case: a directory in front or small letters make it an
  // ordinary file.
  const Row rows[] = {{"REALITY.FC", true}, {"dir/REALITY.FC", false}, {"reality.fc", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Path);
    RecordingScan scan;
    MemoryFileData& data = scan.Fake.Files.Add(row.Path, std::vector<std::uint8_t>(5));
    ScanFile(scan.Fake.Run, row.Path);
    if (row.Refused) {
      EXPECT_EQ(scan.Fake.Con.Output,
                "Для выдирания музонов из этой программы используй утилиту 2ND_S3M.COM\n");
      // The refusal comes before any read, and the message stands alone without header or end
      // line.
      EXPECT_EQ(data.ReadCount, 0);
    } else {
      EXPECT_EQ(scan.Fake.Con.Output,
                std::string(row.Path) + "  \n" + Spin(0) + std::string(EndOfFileLine));
    }
  }
}

TEST(ScanFile, FileThatCannotBeOpenedIsReportedWithItsPath) {
  struct Row {
    const char* Name;
    std::string Path;
    std::string Shown;
  };
  // A missing file and an unreadable one get the same message. In the last row the escape and the
  // line feed each become one question mark, which keeps the message on one line and the
  // terminal's colours unchanged.
  const Row rows[] = {
      {"unreadable", "LOCKED.DAT", "LOCKED.DAT"},
      {"gone", "GONE.DAT", "GONE.DAT"},
      {"control characters shown as ?", "BAD\x1b[31m\n.DAT", "BAD?[31m?.DAT"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    FakeRun fake;
    if (row.Path != "GONE.DAT") fake.Files.Add(row.Path, {}).Readable = false;
    ScanFile(fake.Run, row.Path);
    EXPECT_EQ(fake.Con.Output, "\aНе могу открыть файл " + row.Shown + "\n");
  }
}

TEST(ScanFile, HeaderLineShowsControlCharactersAsQuestionMarks) {
  FakeRun fake;
  fake.Files.Add("A\x07\x7f.DAT", {});
  // Only the displayed name is altered; the file is still looked up under its real one, or the
  // open would fail and no header would appear.
  ScanFile(fake.Run, "A\x07\x7f.DAT");
  EXPECT_EQ(fake.Con.Output, "A??.DAT  \n\b \n");
}

// "RIFF" in the last 7 bytes: the wave recogniser cannot read its length field, drops the hit
// with its step and the scan goes on to the "CHN" behind it.
TEST(ScanFileWithRecognisers, ShortHeaderReadDropsTheHitAndTheScanGoesOn) {
  FakeRun fake;
  // There is no RecordingScan here to do this, so hits of earlier tests would still be in the
  // list.
  RecordedHits.clear();
  fake.Run.RunHit = [](RunState& run, FileScan& scan, std::size_t slot) {
    // Index 3 is the slot recorded as 4, which finds "CHN". It is only logged, while the other
    // slots run their real recognisers.
    return slot == 3 ? RecordHit(run, scan, slot) : RunSlotRow(run, scan, slot);
  };
  // "RIFF" takes 93 to 96, which leaves three bytes for a four-byte length field. The recogniser's
  // step must not go past 97, or the "CHN" there would be missed.
  fake.Files.Add("GAME.DAT", Planted(100, {{93, "RIFFCHN"}}));
  ScanFile(fake.Run, "GAME.DAT");
  EXPECT_EQ(fake.Con.Output,
            "GAME.DAT  \n"
            "\b-\b "   // the hit at 93, dropped without a word
            "\b\\\b "  // the hit at 97
            "\b|\b \n");
  EXPECT_EQ(RecordedHits, (std::vector<SlotHit>{{4, 97}}));
}

TEST(ScanFileWithRecognisers, SavingOverTheFileUnderScanEndsInACriticalError) {
  FakeRun fake;
  // The length field of 4 covers "WAVE"; with the 8 bytes before it that makes the 12 bytes
  // reported below. The file has the very name the save will choose.
  const auto wave = ByteBuilder().Ascii("RIFF").Le32(4).Ascii("WAVE").Build();
  fake.Files.Add("mus_0.wav", wave);
  // The first answer agrees to save, the second to overwrite.
  fake.Con.Answers = {"y", "y"};
  ScanFile(fake.Run, "mus_0.wav");
  // Overwriting empties the file before its bytes are copied, so the copy ends in a read error.
  // The scan then finds its cursor beyond a file of size 0 and reports the critical error.
  EXPECT_EQ(fake.Con.Output,
            "mus_0.wav  \n"
            "\b-\b \n"
            "Найден Windows waveform digitized sound\n"
            "Размер: 12 (0000000Ch)\n"
            "Смещение от начала файла: 0 (00000000h)\n"
            "Изволите записать (Y/N/A/S)? y\n"
            "Пишем в файл: mus_0.wav\n"
            "\aФайл с таким именем уже существует. Перезаписать? (Y/N)\n"
            "y\n"
            "\aОшибка чтения\n"
            "\aкритическая ошибка\n");
  EXPECT_EQ(fake.Files.Contents("mus_0.wav"), std::vector<std::uint8_t>{});
  // The counter moves on even though the save failed.
  EXPECT_EQ(fake.Run.OutputCounter, 1);
}

}  // namespace
}  // namespace zephran::testing
