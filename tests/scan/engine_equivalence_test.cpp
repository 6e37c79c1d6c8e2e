// The fast scan gives exactly what the plain chunked scan gives: the same console bytes, the
// same recogniser calls with the same cursors and header bytes, the same files and save state.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "support/engine_harness.h"
#include "support/hostile_inputs.h"
#include "support/midi_fixture.h"
#include "support/mod_fixture.h"
#include "support/mtm_fixture.h"
#include "support/s3m_fixture.h"
#include "support/slot_hit.h"
#include "support/stm_fixture.h"
#include "support/voc_fixture.h"
#include "support/xm_fixture.h"

namespace zephran::testing {
namespace {

using namespace std::literals;

constexpr std::size_t Chunk = ScanChunkSize;

// CursorIn is the cursor as the recogniser was called, which is where the signature was found,
// whatever step the call returned.
std::vector<SlotHit> HitsOf(const Outcome& outcome) {
  std::vector<SlotHit> hits;
  for (const Call& call : outcome.Calls) hits.push_back({call.Slot, call.CursorIn});
  return hits;
}

// Every slot drops its hits with a step of 4 bytes.
std::map<int, Behaviour> AllStep(std::int64_t step = 4) {
  // A slot left out of this map runs its real recogniser, so tests that want real behaviour pass
  // {} to OneFile instead of this default.
  std::map<int, Behaviour> slots;
  for (int slot = 1; slot <= static_cast<int>(SignatureSlotCount); ++slot) slots[slot] = Step(step);
  return slots;
}

Scenario OneFile(std::string name, std::vector<std::uint8_t> bytes,
                 std::map<int, Behaviour> slots = AllStep()) {
  Scenario scenario;
  scenario.Name = std::move(name);
  scenario.Files = {{"GAME.DAT", std::move(bytes)}};
  scenario.Slots = std::move(slots);
  return scenario;
}

// A RIFF file whose length field makes it `size` bytes long.
std::vector<std::uint8_t> Wave(std::uint32_t size) {
  // The RIFF length field counts the bytes after the first eight, hence size - 8, and 12 bytes are
  // header. A size below 12 would wrap round in the unsigned subtraction; Wave(12) is a header
  // without data.
  ByteBuilder wave;
  wave.Ascii("RIFF").Le32(size - 8).Ascii("WAVE");
  wave.Fill(size - 12, 'w');
  return wave.Build();
}

struct CraftedCase {
  Scenario Scan;
  std::vector<SlotHit> Hits;  // the hits the chunked scan makes, in order; empty: none expected
};

// ExpectSameAsReference compares the two engines and returns the outcome of the reference.
// Comparing that with hits worked out by hand as well catches what equality alone cannot: both
// engines missing the same signature.
void ExpectBothAgree(const CraftedCase& row) {
  SCOPED_TRACE(row.Scan.Name);
  for (const WindowShape& window : {DefaultWindow, SmallWindow}) {
    const Outcome reference = ExpectSameAsReference(row.Scan, window);
    EXPECT_EQ(HitsOf(reference), row.Hits) << window.Name;
  }
}

TEST(EngineEquivalence, HitsAtChunkEdgesAndInTheLookAhead) {
  const std::string riff = Signature(14);
  const std::string xm = Signature(17);
  // The edge cases turn on one byte. The 17 bytes of slot 17's text at Chunk - 1 have a single
  // byte in the chunk and 16 in the look-ahead, and still count as a hit of that chunk, while RIFF
  // at Chunk + 10 lies wholly in the look-ahead and is left to the next one. A text cut off by the
  // end of the file is no hit.
  const CraftedCase rows[] = {
      {OneFile("empty file", {})},
      {OneFile("one byte short of a chunk", Planted(Chunk - 1, {}))},
      {OneFile("exactly one chunk", Planted(Chunk, {{Chunk - 4, riff}})), {{14, Chunk - 4}}},
      {OneFile("a look-ahead of one byte", Planted(Chunk + 1, {{Chunk - 3, riff}})),
       {{14, Chunk - 3}}},
      {OneFile("signature from the last byte of a full chunk into the look-ahead",
               Planted(70000, {{Chunk - 1, xm}})),
       {{17, Chunk - 1}}},
      {OneFile("signature starting in the look-ahead belongs to the next chunk",
               Planted(Chunk + 32, {{Chunk + 10, riff}})),
       {{14, Chunk + 10}}},
      {OneFile("signature cut off by the end of the file",
               Planted(40000, {{40000 - 3, riff.substr(0, 3)}}))},
      {OneFile("signature ending at the last byte", Planted(40000, {{40000 - 4, riff}})),
       {{14, 40000 - 4}}},
      {OneFile("signature cut off by the end of a short look-ahead",
               Planted(Chunk + 2, {{Chunk - 1, riff.substr(0, 3)}}))},
      {OneFile("hits in consecutive chunks restart the pass each time",
               Planted(5 * Chunk + 7, {{10, riff}, {Chunk + 5, xm}, {4 * Chunk + 3, riff}})),
       {{14, 10}, {17, Chunk + 5}, {14, 4 * Chunk + 3}}},
      {OneFile("a hit just past a window's half",
               Planted(300000, {{65728 - 2, riff}, {131456 - 1, xm}, {200000, riff}})),
       {{14, 65728 - 2}, {17, 131456 - 1}, {14, 200000}}},
  };
  for (const CraftedCase& row : rows) ExpectBothAgree(row);
}

TEST(EngineEquivalence, EarliestHitOfAnySlotInAChunkComesFirstInEveryOrder) {
  const std::vector<int> slots = {3, 14, 15};  // "M.K.", "RIFF", "MThd"
  // next_permutation returns false when it wraps round to ascending order, so starting from sorted
  // slots goes through all six orders; an unsorted start would leave some out.
  std::vector<int> order = slots;
  do {
    std::vector<std::pair<std::size_t, std::string>> texts;
    std::vector<SlotHit> hits;
    for (std::size_t i = 0; i < order.size(); ++i) {
      texts.emplace_back(100 + 9000 * i, Signature(order[i]));
      hits.push_back({order[i], static_cast<std::int64_t>(100 + 9000 * i)});
    }
    std::string name = "slots";
    for (int slot : order) name.append(" ").append(std::to_string(slot));
    ExpectBothAgree({OneFile(name, Planted(40000, texts)), hits});
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST(EngineEquivalence, DenseOverlappingSignatures) {
  std::string mtm;
  for (int i = 0; i < 3000; ++i) mtm += "MT";
  // M, then 3000 times MT, then M makes 6002 bytes in which MTM starts at every odd offset from 1
  // to 5999, each match sharing its last M with the next. A step of one from the hit at 1 leads to
  // the one at 3, giving 3000 calls; a step of three leads to 4 and so to the hit at 5, giving
  // 1500.
  const std::vector<std::uint8_t> dense = Planted(6002, {{0, "M" + mtm + "M"}});
  ByteBuilder everyEightBytes;
  for (int i = 0; i < 30000; ++i) {
    // Cutting each text to four bytes leaves slots 1, 16 and 17 as near misses, since theirs are
    // longer. Slots 4, 6 and 7 have only three bytes, so their entries are seven bytes long and
    // shift what follows.
    everyEightBytes.Ascii(Signature(1 + i % 17).substr(0, 4)).Fill(4, 'M');
  }
  const CraftedCase rows[] = {
      {OneFile("MMTMTM with a step of one", dense, {{7, Step(1)}})},
      {OneFile("MMTMTM with a step of three", dense, {{7, Step(3)}})},
      {OneFile("MMTMTM with the real recogniser", dense, {})},
      {OneFile("a signature every eight bytes across many windows", everyEightBytes.Build())},
      {OneFile("a signature every eight bytes, real recognisers", everyEightBytes.Build(), {})},
  };
  for (const CraftedCase& row : rows) {
    SCOPED_TRACE(row.Scan.Name);
    for (const WindowShape& window : {DefaultWindow, SmallWindow}) {
      // Equal results mean little if hardly anything was hit, so the number of calls is bounded
      // from below.
      EXPECT_GT(ExpectSameAsReference(row.Scan, window).Calls.size(), 1000u);
    }
  }
}

TEST(EngineEquivalence, AnswersAcrossFilesWithRealWaves) {
  ByteBuilder game;
  game.Fill(100).Append(Wave(5000)).Fill(Chunk).Append(Wave(70000)).Fill(10).Append(Wave(20));
  const std::vector<std::uint8_t> next = ByteBuilder().Append(Wave(40)).Fill(50).Build();
  const Scenario base = [&] {
    Scenario scenario;
    scenario.Files = {{"GAME.DAT", game.Build()}, {"NEXT.DAT", next}};
    scenario.Paths = {"GAME.DAT", "MISSING.DAT", "NEXT.DAT"};
    return scenario;
  }();
  // MISSING.DAT is among the paths but not among the files, so it adds no hit, and the last entry
  // is the wave at the start of NEXT.DAT. The hits are the same for each set of answers: an answer
  // decides on saving, not on which waves are found.
  const std::vector<SlotHit> allHits = {
      {14, 100}, {14, 100 + 5000 + Chunk}, {14, 100 + 5000 + Chunk + 70010}, {14, 0}};
  struct Row {
    const char* Name;
    std::vector<std::string> Answers;
    std::vector<SlotHit> Hits;
  };
  const Row rows[] = {
      {"yes, no, yes", {"y", "n", "y"}, allHits},
      {"all", {"a"}, allHits},
      {"skip the rest at once", {"s"}, allHits},
      {"yes, then skip", {"y", "s"}, allHits},
      {"end of input", {}, allHits},
  };
  for (const Row& row : rows) {
    Scenario scenario = base;
    scenario.Name = row.Name;
    scenario.Answers = row.Answers;
    ExpectBothAgree({scenario, row.Hits});
  }
}

TEST(EngineEquivalence, SavesThatTouchTheFileUnderScan) {
  Scenario overScanned;
  overScanned.Name = "saving over the file under scan";
  // The scanned file bears the name the first save will use, so the copy is written under the name
  // of the very file being read.
  overScanned.Files = {{"mus_0.wav", ByteBuilder().Append(Wave(12)).Append(Wave(12)).Build()}};
  overScanned.Answers = {"y", "y"};

  // The probe offers its saves with the extension .dat, and the file is renamed below to match, so
  // that a save meets the file under scan between two reads. The offset of -10 from the first hit
  // at 10 reaches back to byte 0.
  Scenario probeSaves =
      OneFile("a save between two reads of one recogniser",
              Planted(90000, {{10, "RIFF"}, {50000, "RIFF"}}), {{14, Probe(-10, 8, 4, ".dat")}});
  probeSaves.Files[0].Name = "mus_0.dat";
  probeSaves.Answers = {"y", "y", "y"};

  Scenario fullDisk = OneFile("the disk fills during a copy", Wave(90000), {});
  fullDisk.Answers = {"a"};
  fullDisk.OutputsFailWritesFrom = 40000;

  Scenario noRoom = OneFile("the output file cannot be created", Wave(100), {});
  noRoom.Answers = {"y"};
  noRoom.FailCreate = true;

  for (const Scenario& scenario : {overScanned, probeSaves, fullDisk, noRoom}) {
    SCOPED_TRACE(scenario.Name);
    for (const WindowShape& window : {DefaultWindow, SmallWindow}) {
      EXPECT_FALSE(ExpectSameAsReference(scenario, window).Calls.empty());
    }
  }
}

// A MIDI header whose first chunk lies at `firstChunk` (at most 263 bytes on).
std::vector<std::uint8_t> MidiHeaderTo(std::size_t firstChunk) {
  // The length field counts from behind its own eight bytes: MidiHeaderTo(200) writes 192, which
  // leads from a header at 100 to a chunk at 300. A distance below 8 would wrap round.
  return ByteBuilder().Ascii("MThd").Be32(static_cast<std::uint32_t>(firstChunk - 8)).Build();
}

std::vector<std::uint8_t> EmptyTracks(std::size_t count) {
  ByteBuilder tracks;
  // Each track is eight bytes, an id and a length of 0; XXXX is no track id and ends the chain.
  for (std::size_t i = 0; i < count; ++i) tracks.Ascii("MTrk").Be32(0);
  return tracks.Ascii("XXXX").Build();
}

TEST(EngineEquivalence, FilesRewrittenWhileAQuestionWaits) {
  ByteBuilder waves;
  waves.Fill(100, 'x').Append(Wave(512)).PadTo(5000, 'x').Append(Wave(512)).PadTo(40000, 'x');
  ByteBuilder rewritten;
  // Both versions are 40000 bytes long, so the size does not give the change away. The wave at
  // 5000 is gone and one at 20000 has come, so the scan must drop what it had read before the
  // question.
  rewritten.Fill(100, 'x').Append(Wave(512)).PadTo(20000, 'x').Append(Wave(300));
  rewritten.PadTo(40000, 'x');
  // Two headers whose track chains join at 300; the chain is cut short while the first
  // question waits.
  ByteBuilder chains;
  chains.Fill(100, 'x').Append(MidiHeaderTo(200)).PadTo(200, 'x').Append(MidiHeaderTo(100));
  chains.PadTo(300, 'x').Append(EmptyTracks(40)).PadTo(3000, 'x');
  std::vector<std::uint8_t> cut = chains.Build();
  // Overwrites the id of the 21st track, at 300 + 8 * 20 = 460, so that 20 tracks are left. The
  // header at 200 leads to the same chain as the one at 100; a walk remembered from before the
  // question would still count 40.
  std::copy_n("XXXX", 4, cut.begin() + 300 + 8 * 20);
  struct Row {
    const char* Name;
    std::vector<std::uint8_t> Before;
    std::vector<std::uint8_t> During;
    std::vector<std::string> Answers;
    std::vector<SlotHit> Hits;
  };
  const Row rows[] = {
      {"a wave gone and another written, declined",
       waves.Build(),
       rewritten.Build(),
       {"n"},
       {{14, 100}, {14, 20000}}},
      {"a wave gone and another written, saved",
       waves.Build(),
       rewritten.Build(),
       {"n", "y"},
       {{14, 100}, {14, 20000}}},
      {"a chain cut short", chains.Build(), cut, {"n", "y"}, {{15, 100}, {15, 200}}},
  };
  for (const Row& row : rows) {
    // Written long before, the rewrite gives the file new times; written just before the run,
    // its times stay as they were, and only their nearness to the scan's first read tells.
    for (const bool justBefore : {false, true}) {
      SCOPED_TRACE(justBefore ? "written just before the run" : "written long before the run");
      Scenario scenario = OneFile(row.Name, row.Before, {});
      scenario.Files[0].RewrittenAtQuestion = {1, row.During};
      scenario.Files[0].WrittenJustBeforeTheRun = justBefore;
      scenario.Answers = row.Answers;
      ExpectBothAgree({scenario, row.Hits});
    }
  }
}

TEST(EngineEquivalence, FilesThatShrinkOrGrowBetweenPasses) {
  const std::vector<std::uint8_t> bytes =
      Planted(200000, {{100, "RIFF"}, {40000, "MThd"}, {150000, "RIFF"}});
  const std::vector<std::uint8_t> moreSignatures = Planted(50000, {{0, "MThd"}, {49996, "RIFF"}});
  struct Row {
    const char* Name;
    Behaviour AtFirstWave;
    std::vector<SlotHit> Hits;
  };
  // Sizes are given relative to the cursor at the first hit, 100: 39902 cuts the file to 40002
  // bytes, two bytes into MThd at 40000, and 39904 to 40004, just behind it. Growth adds the 50000
  // bytes at 200000, so their RIFF at 49996 is met at 249996.
  const Row rows[] = {
      {"cut below the cursor", ResizeSource(-10, 4), {{14, 100}}},
      {"cut to the cursor", ResizeSource(4, 4), {{14, 100}}},
      {"cut before the next signature", ResizeSource(39890, 4), {{14, 100}}},
      {"cut inside the next signature", ResizeSource(39902, 4), {{14, 100}}},
      {"cut just after the next signature", ResizeSource(39904, 4), {{14, 100}, {15, 40000}}},
      {"grown with more signatures",
       AppendToSource(moreSignatures, 4),
       {{14, 100}, {15, 40000}, {14, 150000}, {15, 200000}, {14, 249996}}},
  };
  for (const Row& row : rows) {
    Scenario scenario = OneFile(row.Name, bytes, AllStep());
    // Only the first wave resizes the file; later hits of the slot step on.
    scenario.Slots[14] = [first = row.AtFirstWave](RunState& run, FileScan& scan,
                                                   Harness& harness) {
      return scan.ScanCursor == 100 ? first(run, scan, harness) : StepOn(4);
    };
    ExpectBothAgree({scenario, row.Hits});
  }
}

TEST(EngineEquivalence, ReadFaultsAndFilesThatChangeDuringARead) {
  const std::vector<std::uint8_t> hits = Planted(100000, {{100, "RIFF"}, {Chunk + 5, "MThd"}});
  const std::vector<std::uint8_t> none = Planted(100000, {});
  struct Row {
    const char* Name;
    const std::vector<std::uint8_t>& Bytes;
    std::optional<std::int64_t> FailReadsFrom;
    std::optional<std::size_t> ResizeAtFirstScanRead;
    std::vector<SlotHit> Hits;
  };
  // A chunk counts together with its look-ahead, so an error at Chunk + 20 hides even the RIFF at
  // 100. Errors further on show only when a pass gets there, after the hits before them. A cut to
  // 40000 bytes still keeps both signatures; one to 102 leaves half of the first.
  const Row rows[] = {
      {"fault in the first chunk", hits, 50, {}, {}},
      {"fault in the first chunk's look-ahead", hits, Chunk + 20, {}, {}},
      {"fault in the look-ahead, no hit before it", none, Chunk + 20, {}, {}},
      {"fault right after the look-ahead, no hit before it", none, Chunk + 32, {}, {}},
      {"fault beyond a later pass's first chunk",
       hits,
       2 * Chunk + 100,
       {},
       {{14, 100}, {15, Chunk + 5}}},
      {"fault in the last chunk", hits, 99999, {}, {{14, 100}, {15, Chunk + 5}}},
      {"file cut during the first chunk read", hits, {}, 40000, {{14, 100}, {15, Chunk + 5}}},
      {"file cut to within the first signature", hits, {}, 102, {}},
      {"file cut inside the look-ahead, no hit before it", none, {}, Chunk + 5, {}},
      {"file grown during the first chunk read", hits, {}, 300000, {{14, 100}, {15, Chunk + 5}}},
  };
  for (const Row& row : rows) {
    Scenario scenario = OneFile(row.Name, row.Bytes);
    scenario.Files[0].FailReadsFrom = row.FailReadsFrom;
    scenario.Files[0].ResizeAtFirstScanRead = row.ResizeAtFirstScanRead;
    ExpectBothAgree({scenario, row.Hits});
  }
}

// Files larger than the default window, so that the stretches after the first are read ahead
// while the one before is searched, with either window: a read ahead that fails or meets a
// file cut, grown or rewritten meanwhile is reported, or not, exactly as the chunked scan does.
TEST(EngineEquivalence, ReadsAheadThatFailOrMeetAChangedFile) {
  constexpr std::size_t MiB = std::size_t{1} << 20;
  constexpr std::size_t Size = 3 * MiB + 12345;
  // With the hits between whole MiB marks, an error or cut can be placed before both, between them
  // or inside the second. Cutting to MiB + MiB / 5 = 1258291 comes before WaveAt, 1572867, and
  // leaves no hit; 2 * MiB + 5 comes between it and MidiAt, 2621447, and leaves one.
  constexpr std::size_t WaveAt = 3 * MiB / 2 + 3;
  constexpr std::size_t MidiAt = 5 * MiB / 2 + 7;
  const std::vector<std::uint8_t> bytes = Planted(Size, {{WaveAt, "RIFF"}, {MidiAt, "MThd"}});
  const std::vector<SlotHit> both = {{14, WaveAt}, {15, MidiAt}};
  using Resize = ScenarioFile::ResizeAtRead;
  struct Row {
    const char* Name;
    std::optional<std::int64_t> FailReadsFrom;
    std::optional<Resize> ResizeBeforeRead;
    std::vector<SlotHit> Hits;
  };
  const Row rows[] = {
      {"no fault", {}, {}, both},
      {"fault where the first read ahead begins", MiB, {}, {}},
      {"fault inside a read ahead, after a hit", 2 * MiB + 100, {}, {{14, WaveAt}}},
      {"fault just behind a hit's look-ahead", WaveAt + ScanBufferSize, {}, {{14, WaveAt}}},
      {"file cut inside the first read ahead", {}, Resize{3, MiB + MiB / 5}, {}},
      {"file cut between the hits", {}, Resize{3, 2 * MiB + 5}, {{14, WaveAt}}},
      {"file cut inside the second signature", {}, Resize{3, MidiAt + 2}, {{14, WaveAt}}},
      {"file grown", {}, Resize{3, 4 * MiB}, both},
  };
  for (const Row& row : rows) {
    Scenario scenario = OneFile(row.Name, bytes);
    scenario.Files[0].FailReadsFrom = row.FailReadsFrom;
    scenario.Files[0].ResizeBeforeRead = row.ResizeBeforeRead;
    ExpectBothAgree({scenario, row.Hits});
  }
}

// Saving drops the window and a read ahead with it: bytes another program wrote meanwhile,
// where the next stretch was being read, are seen.
TEST(EngineEquivalence, ASaveDiscardsTheReadAhead) {
  constexpr std::int64_t Ahead = (std::int64_t{1} << 20) + 300000;
  // This is 1572864, half of the file's 3 << 20 bytes. The new MThd goes to 100 + 1348576 =
  // 1348676, before it, so it must be the second hit; a search of bytes read ahead before the
  // rewrite would go straight to Later.
  constexpr std::int64_t Later = 3 << 19;
  Scenario scenario = OneFile("a signature written ahead of the window, then a save",
                              Planted(3 << 20, {{100, "RIFF"}, {Later, "RIFF"}}));
  scenario.Slots[14] = FirstTimeOnly(RewriteThenOffer(Ahead, "MThd"));
  scenario.Answers = {"y"};
  ExpectBothAgree({scenario, {{14, 100}, {15, 100 + Ahead}, {14, Later}}});
}

TEST(EngineEquivalence, RecognisersThatReadAnywhereAndMoveTheCursorAnyWay) {
  const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> planted =
        Planted(400000, {{1200, "RIFF"}, {70000, "MThd"}, {70010, "RIFF"}, {300000, "MThd"}});
    for (std::size_t i = 0; i < planted.size(); i += 7) {
      // Marks every seventh byte with its place, so that a read from a wrong offset gives other
      // bytes: offset 700 gets 100 and offset 2100 gets 300 - 256 = 44. Only zero bytes are
      // changed, which keeps the planted signatures whole.
      if (planted[i] == 0) planted[i] = static_cast<std::uint8_t>(i / 7);
    }
    return planted;
  }();
  struct Row {
    const char* Name;
    Behaviour Wave;
    Behaviour Midi;
    std::size_t Calls;  // at least
  };
  // The call counts are lower bounds, since a step can pass over a signature: 16 bytes on from
  // MThd at 70000 is 70016, behind the RIFF at 70010. A step of 1 << 40 ends the file after its
  // first hit.
  const Row rows[] = {
      {"reads before the signature", Probe(-1080, 8, 4), Probe(-5000, 64, 3), 4},
      {"reads far ahead and past the end", Probe(200000, 16, 4), Probe(3 << 20, 4, 4), 4},
      {"reads across the window's end", Probe(60000, 9000, 1), Probe(30000, 40000, 16), 2},
      {"jumps back once", JumpBackOnce(69000), Step(17), 4},
      {"steps far beyond the end", Step(std::int64_t{1} << 40), Step(1), 1},
  };
  for (const Row& row : rows) {
    Scenario scenario = OneFile(row.Name, bytes, {{14, row.Wave}, {15, row.Midi}});
    scenario.Answers = {"n", "y", "n", "y"};
    SCOPED_TRACE(scenario.Name);
    for (const WindowShape& window : {DefaultWindow, SmallWindow}) {
      EXPECT_GE(ExpectSameAsReference(scenario, window).Calls.size(), row.Calls);
    }
  }
}

TEST(EngineEquivalence, RealFindsOfEveryKind) {
  ByteBuilder gallery;
  // Pads only forward: if the pieces so far already reach past the offset, the next one simply
  // follows them. The filler letters M, C and E begin signatures and so give near misses.
  auto padTo = [&](std::size_t offset, std::uint8_t value) {
    if (gallery.Size() < offset) gallery.PadTo(offset, value);
  };
  gallery.Fill(300, 'x').Append(ModFixture{}.Build());
  padTo(Chunk - 700, 'M');
  gallery.Append(S3mFixture{}.Build());
  gallery.Fill(50).Append(StmFixture{}.Build()).Append(MtmFixture{}.Build());
  padTo(3 * Chunk - 2, 'C');
  gallery.Append(MidiFixture{}.Build()).Append(VocFixture{}.Build());
  gallery.Append(XmFixture{}.Build()).Append(Wave(3000)).Fill(700000, 'E');
  gallery.Append(XmFixture{}.Build()).Append(ModFixture{}.Build());
  for (const std::vector<std::string>& answers :
       std::vector<std::vector<std::string>>{{"y", "n", "y", "s"}, {"a"}, {}}) {
    Scenario scenario;
    scenario.Name = "answers " + std::to_string(answers.size());
    scenario.Files = {{"GAME.DAT", gallery.Build()}};
    scenario.Answers = answers;
    SCOPED_TRACE(scenario.Name);
    for (const WindowShape& window : {DefaultWindow, SmallWindow}) {
      EXPECT_GE(ExpectSameAsReference(scenario, window).Calls.size(), 8u);
    }
  }
}

// Walks that share work across hits and within one: the results stay those of walking every
// field afresh, also when a question comes between hits.
TEST(EngineEquivalence, CraftedChainsAndRunsOfHeaders) {
  ByteBuilder mixed;
  mixed.Fill(100, 'x').Append(MidiChainOfHeaders(300, false)).Fill(5000, 'x');
  mixed.Append(MidiChainOfHeaders(200, true)).Fill(3, 'x');
  mixed.Append(VocHeadersIntoOneChain(40, 3000)).Fill(100, 'x');
  mixed.Append(SlidingXmInstruments(300, 1000)).Fill(40000, 'x');
  for (const std::vector<std::string>& answers :
       std::vector<std::vector<std::string>>{{}, {"n", "n", "s"}, {"y", "n", "y", "n"}}) {
    Scenario scenario = OneFile("answers " + std::to_string(answers.size()), mixed.Build(), {});
    scenario.Answers = answers;
    SCOPED_TRACE(scenario.Name);
    for (const WindowShape& window : {DefaultWindow, SmallWindow}) {
      EXPECT_GE(ExpectSameAsReference(scenario, window).Calls.size(), 500u);
    }
  }
}

// ---- Seeded random files ----

// Bytes that make near misses likely: the first bytes of the signatures and their neighbours.
constexpr std::string_view NearMissBytes = "MMTThdRIFFCHN10123456SCRM!Scream!E.KZ x\0"sv;

struct RandomCase {
  Scenario Scan;
  WindowShape Window;
};

// Builds a whole scenario from one seed. Each draw moves the generator on, so adding, dropping or
// reordering a draw changes what is drawn after it. The same seed may give another case with
// another compiler or standard library, as the language fixes neither the distribution's method
// nor the order in which arguments are evaluated.
RandomCase MakeRandomCase(std::uint32_t seed) {
  std::mt19937 random(seed);
  auto below = [&](std::size_t n) {
    return static_cast<std::size_t>(std::uniform_int_distribution<std::size_t>(0, n - 1)(random));
  };
  // Sizes around chunk and window edges, and a few plain ones.
  const std::size_t sizes[] = {below(200), Chunk * (1 + below(3)) + below(80) - 40,
                               65728 + below(100) - 50, 10000 + below(300000)};
  // The size can be 0, from below(200), so the code after this guards its use of below(size) and
  // of the first bytes. Sizes built from Chunk lie between 40 bytes short of an edge and 39 past
  // it.
  const std::size_t size = sizes[below(4)];
  std::vector<std::uint8_t> bytes(size);
  for (auto& byte : bytes) {
    byte = below(3) == 0 ? static_cast<std::uint8_t>(NearMissBytes[below(NearMissBytes.size())])
                         : static_cast<std::uint8_t>(below(256));
  }
  const std::size_t planted = below(60);
  for (std::size_t i = 0; i < planted && size > 0; ++i) {
    const std::string text = Signature(1 + static_cast<int>(below(SignatureSlotCount)));
    std::size_t at = below(size);
    // About half of the texts go to the end of a chunk: within the first chunk, a text of four
    // bytes starts between Chunk - 4, ending exactly on the edge, and Chunk - 1, with three bytes
    // beyond it. The start may fall past the end of the file; the bound in the loop below then
    // writes nothing.
    if (below(2) == 0) at = (at / Chunk) * Chunk + Chunk - 1 - below(text.size());  // on an edge
    for (std::size_t k = 0; k < text.size() && at + k < size; ++k) {
      bytes[at + k] = static_cast<std::uint8_t>(text[k]);
    }
  }
  // The random bytes can put MZ, the mark of a DOS executable, at the start by chance; the small m
  // prevents that.
  if (size >= 2 && bytes[0] == 'M' && bytes[1] == 'Z') bytes[0] = 'm';

  Scenario scenario;
  scenario.Name = "seed " + std::to_string(seed);
  scenario.Files = {{"GAME.DAT", std::move(bytes)}};
  for (int slot = 1; slot <= static_cast<int>(SignatureSlotCount); ++slot) {
    const std::int64_t steps[] = {1, 3, 4, 16, 17};
    const std::int64_t offsets[] = {-1100, -30, 0, 4, 20000, 70000, 1 << 21};
    // Of the eight values, two keep the real recogniser, two give a plain step, two a probe, one a
    // jump back and one a change of the file's size.
    switch (below(8)) {
      case 0:
      case 1:
        break;  // the real recogniser
      case 2:
      case 3:
        scenario.Slots[slot] = Step(steps[below(5)]);
        break;
      case 4:
      case 5:
        scenario.Slots[slot] = Probe(offsets[below(7)], 1 + below(64), steps[below(5)]);
        break;
      case 6:
        scenario.Slots[slot] = JumpBackOnce(static_cast<std::int64_t>(below(40000)));
        break;
      default:
        scenario.Slots[slot] = FirstTimeOnly(
            below(2) == 0 ? ResizeSource(static_cast<std::int64_t>(below(60000)) - 100, 4)
                          : AppendToSource(Planted(1000, {{500, "RIFF"}}), 4));
        break;
    }
    if (below(6) == 0) scenario.Disabled.push_back(slot);
  }
  const char* answers[] = {"y", "n", "a", "s", ""};
  for (std::size_t i = below(6); i > 0; --i) scenario.Answers.push_back(answers[below(5)]);
  if (below(6) == 0 && size > 0) scenario.Files[0].FailReadsFrom = below(size);
  if (below(8) == 0) scenario.OutputsFailWritesFrom = below(70000);
  return {scenario, below(2) == 0 ? DefaultWindow : SmallWindow};
}

TEST(EngineEquivalence, SeededRandomFilesWithPlantedSignatures) {
  constexpr std::uint32_t Cases = 250;
  std::size_t calls = 0;
  for (std::uint32_t seed = 1; seed <= Cases; ++seed) {
    const RandomCase row = MakeRandomCase(seed);
    SCOPED_TRACE(row.Scan.Name);
    calls += ExpectSameAsReference(row.Scan, row.Window).Calls.size();
    if (::testing::Test::HasFailure()) break;  // one seed to look at is enough
  }
  // That is more than 1250 calls over the 250 seeds, above five a seed on average.
  EXPECT_GT(calls, Cases * 5) << "the generator plants too few signatures to test anything";
}

}  // namespace
}  // namespace zephran::testing
