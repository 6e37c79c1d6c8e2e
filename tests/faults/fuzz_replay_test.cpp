// The fuzz harnesses as ordinary tests: every invariant holds on the seed corpus, and on every
// input a fuzzer once failed on (kept under tests/faults/fuzz_regressions/<target>/ by the fuzz
// stage of CI), so that a fault found once stays fixed. And the checks themselves can fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "../../fuzz/seed_corpus.h"
#include "../../fuzz/targets.h"
#include "deep/inner_stream.h"
#include "support/reader_over.h"
#include "support/text_count.h"

namespace zephran::fuzzing {
namespace {

namespace fs = std::filesystem;

// Runs each seed through the harness it names and expects no complaint. The trace carries target
// and seed name, so a failure in the loop tells which input to replay.
TEST(FuzzSeeds, EveryHarnessHoldsOnItsSeedCorpus) {
  for (const SeedInput& seed : BuildSeedCorpus()) {
    SCOPED_TRACE(seed.Target + "/" + seed.Name);
    // Two layers of optional: the outer one is empty when no harness has that name, the inner one
    // is empty when the invariants held. The outer must be checked first, since the comparison
    // below dereferences it.
    const std::optional<Verdict> verdict = RunHarness(seed.Target, seed.Bytes);
    ASSERT_TRUE(verdict.has_value()) << "no such target";
    EXPECT_EQ(*verdict, std::nullopt);
  }
}

// The seeds start the fuzzers deep inside the recognisers: each of them is a real find.
TEST(FuzzSeeds, TheWholeRunSeedHoldsAFindOfEveryKind) {
  const auto seeds = BuildSeedCorpus();
  // The seed is looked up by name, so renaming it in the corpus must be matched here. The
  // assertion below stops the test before a missing seed's end iterator is dereferenced.
  const auto blob = std::find_if(seeds.begin(), seeds.end(), [](const SeedInput& seed) {
    return seed.Name == "every_kind_saved";
  });
  ASSERT_NE(blob, seeds.end());
  testing::FakeRun fake;
  // A whole-run seed is not a bare file: the answers and one more byte come first. Both must be
  // read off, in this order, before Rest() yields the bytes that stand for GAME.DAT.
  InputReader reader(blob->Bytes);
  (void)reader.Answers();
  (void)reader.Byte();
  fake.Files.Add("GAME.DAT", reader.Rest());
  ASSERT_EQ(RunZephran(fake.Run, std::vector<std::string>{"GAME.DAT"}), 0);
  // Three of these finds open with the same words "Найден MOD", so the channel count on the next
  // line, 8 or 10, is part of the text searched for.
  for (const char* kind :
       {"Найден стандартный MOD", "Найден MOD\nЧисло каналов: 8", "Найден MOD\nЧисло каналов: 10",
        "Найден MOD от TWILIGHT ZONE", "Найден S3M", "Найден STM", "Найден MTM",
        "Найден Windows waveform digitized sound", "Найден MIDI", "Найден Creative Voice (VOC)",
        "Найден XM"}) {
    EXPECT_NE(fake.Con.Output.find(kind), std::string::npos) << kind;
  }
}

// Works like the test above, but passes "/ALL" and also checks the target, because this seed
// belongs to a harness of its own.
TEST(FuzzSeeds, TheNewKindsSeedHoldsAFindOfEveryNewKind) {
  const auto seeds = BuildSeedCorpus();
  const auto blob = std::find_if(seeds.begin(), seeds.end(), [](const SeedInput& seed) {
    return seed.Name == "every_new_kind_saved";
  });
  ASSERT_NE(blob, seeds.end());
  EXPECT_EQ(blob->Target, "fuzz_whole_run_new_kinds");
  testing::FakeRun fake;
  InputReader reader(blob->Bytes);
  (void)reader.Answers();
  (void)reader.Byte();
  fake.Files.Add("GAME.DAT", reader.Rest());
  ASSERT_EQ(RunZephran(fake.Run, std::vector<std::string>{"GAME.DAT", "/ALL"}), 0);
  // The line end after "AIFF" matters: without it a report of AIFF-C would satisfy the search for
  // plain AIFF too.
  for (const char* kind : {"Найден Impulse Tracker (IT)", "Найден AIFF\n", "Найден AIFF-C",
                           "Найден IFF 8SVX", "Найден Sun/NeXT audio (AU)", "Найден Ogg Vorbis",
                           "Найден Ogg Opus", "Найден FLAC", "Найден MP3"}) {
    EXPECT_NE(fake.Con.Output.find(kind), std::string::npos) << kind;
  }
  // The list above is fixed, whereas this loop follows the kind table. A row appended after the
  // default slots fails here until the seed holds a find of it, even if nobody extends the list.
  for (std::size_t slot = DefaultSlotCount; slot < KindTable.size(); ++slot) {
    EXPECT_NE(fake.Con.Output.find(KindTable[slot].Kind), std::string::npos)
        << "add a find of " << KindTable[slot].Name
        << " to FindsOfTheKindsBeyondTheEight in fuzz/seed_corpus.h";
  }
}

// The deep seeds reach past the stream checks: each stream seed inflates, and the whole-run
// seed finds the wave of every stream in an inner file of its own.
TEST(FuzzSeeds, TheDeepSeedsInflateEveryStream) {
  std::size_t streams = 0;
  for (const auto& [name, stream] : seeds::DeepStreams()) {
    SCOPED_TRACE(name);
    // Counted here rather than written as a number, so that the expected count of inner files at
    // the end grows with DeepStreams().
    ++streams;
    Inflater inflater;
    // The callback ignores the bytes it is handed and returns true each time; the test looks at
    // the final verdict alone, not at what was inflated.
    const InnerStream inner = InflateStreamAt(
        inflater, testing::ReaderOver(stream), static_cast<std::int64_t>(stream.size()),
        [](std::span<const std::uint8_t>) { return true; }, ~std::uint64_t{0});
    EXPECT_EQ(inner.Verdict, StreamVerdict::Inflated);
  }
  const auto seeds = BuildSeedCorpus();
  const auto blob = std::find_if(seeds.begin(), seeds.end(), [](const SeedInput& seed) {
    return seed.Name == "every_stream_saved";
  });
  ASSERT_NE(blob, seeds.end());
  EXPECT_EQ(blob->Target, "fuzz_whole_run_deep");
  testing::FakeRun fake;
  InputReader reader(blob->Bytes);
  (void)reader.Answers();
  (void)reader.Byte();
  fake.Files.Add("GAME.DAT", reader.Rest());
  ASSERT_EQ(RunZephran(fake.Run, std::vector<std::string>{"GAME.DAT", "/DEEP"}), 0);
  // The zip inside the gzip member is one more inner file.
  EXPECT_EQ(testing::CountOf(fake.Con.Output, "\nGAME.DAT > "), streams + 1) << fake.Con.Output;
}

// Every recogniser of the kind table is fuzzed on its own, from seeds that are finds of it.
TEST(FuzzTargets, EveryRecogniserOfTheKindTableHasATargetAndSeeds) {
  const auto seeds = BuildSeedCorpus();
  for (std::size_t slot = 0; slot < KindTable.size(); ++slot) {
    const KindRow& row = KindTable[slot];
    SCOPED_TRACE(::testing::Message() << "slot " << slot + 1 << " (" << row.Name << ")");
    // Matches by the recogniser itself, through the projection, not by the kind's name. Rows that
    // share a recogniser are therefore served by the same target.
    const auto target =
        std::ranges::find(RecogniserTargets, row.Recognise, &RecogniserTarget::Recognise);
    ASSERT_NE(target, RecogniserTargets.end())
        << "add a target for the slot's recogniser to RecogniserTargets in fuzz/targets.h";
    // Seeds carry the full program name, prefix and kind joined, while the target table holds the
    // kind alone.
    const std::string program = std::string(RecogniserTargetPrefix) + std::string(target->Kind);
    EXPECT_TRUE(
        std::ranges::any_of(seeds, [&](const SeedInput& seed) { return seed.Target == program; }))
        << "add a find of " << row.Name << " to the seeds in fuzz/seed_corpus.h";
  }
  // The opposite direction: a target left behind after its row went away is caught here. An
  // unknown kind is turned into an empty list, so it fails the same way as a kind without slots.
  for (const RecogniserTarget& target : RecogniserTargets) {
    EXPECT_FALSE(SlotsOfKind(target.Kind).value_or(std::vector<int>{}).empty())
        << target.Kind << " fuzzes a recogniser no row names";
  }
}

// The values of the fuzz dictionary: the text between the quotes of each `name="value"` line,
// with its \xHH, \\ and \" escapes read.
std::vector<std::string> DictionaryValues(const std::string& path) {
  // A file that cannot be opened yields no lines and so an empty result, not an error; the caller
  // has to check the size.
  std::ifstream in(path);
  std::vector<std::string> values;
  for (std::string line; std::getline(in, line);) {
    const std::size_t open = line.find("=\"");
    // Comment lines, lines without an opening quote after the equals sign and lines that do not
    // end in a quote are passed over silently.
    if (line.starts_with("#") || open == std::string::npos || !line.ends_with("\"")) continue;
    // The 3 stands for the equals sign and the two quotes. For xm="ab" open is 2 and the size 7,
    // so the text starts at 4 and is 7 - 2 - 3 = 2 long.
    const std::string_view quoted(line.data() + open + 2, line.size() - open - 3);
    std::string value;
    for (std::size_t i = 0; i < quoted.size(); ++i) {
      // A backslash in last place has nothing to escape and is kept as it is.
      if (quoted[i] != '\\' || i + 1 == quoted.size()) {
        value += quoted[i];
      } else if (quoted[i + 1] == 'x' && i + 3 < quoted.size()) {
        // For \xff the two digits after the x are read in base 16 and give 255. Characters that
        // are no hex digits make stoi throw, which fails the test.
        value += static_cast<char>(std::stoi(std::string(quoted.substr(i + 2, 2)), nullptr, 16));
        // Skips three of the four characters of the escape; the loop's own increment takes the
        // fourth.
        i += 3;
      } else {
        // Drops the backslash and keeps the character after it, which covers both the escaped
        // quote and the escaped backslash.
        value += quoted[++i];
      }
    }
    values.push_back(value);
  }
  return values;
}

// The escaped form of a signature, as the dictionary spells it.
std::string DictionaryText(std::string_view bytes) {
  std::string text;
  for (const char byte : bytes) {
    // Plain char may be signed; without the cast a byte such as 0xFF could be negative and the
    // shift and mask below would index wrongly.
    const auto value = static_cast<unsigned char>(byte);
    // Quote and backslash are printable but go out in hex as well, so the text can stand between
    // quotes and DictionaryValues reads the same bytes back.
    if (value >= 0x20 && value < 0x7F && byte != '"' && byte != '\\') {
      text += byte;
    } else {
      constexpr char Digits[] = "0123456789abcdef";
      // One hex digit per half byte: 0xFB gives 15 and 11, hence \xfb.
      text += {'\\', 'x', Digits[value >> 4], Digits[value & 15]};
    }
  }
  return text;
}

// Used for the entry name in the hint below. The cast to unsigned char is needed because tolower
// is undefined for negative values other than EOF.
std::string Lowered(std::string_view name) {
  std::string lowered(name);
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lowered;
}

// The fuzzers start from every signature of the kind table.
TEST(FuzzDictionary, HoldsTheSignatureOfEverySlot) {
  const std::vector<std::string> values =
      DictionaryValues(std::string(ZEPHRAN_SOURCE_DIR) + "/fuzz/zephran.dict");
  // Stops at once when the dictionary is missing or hardly read, instead of reporting each
  // signature as absent.
  ASSERT_GT(values.size(), 17u);
  // Shows that hex escapes are decoded to bytes, on which the signature comparisons below depend.
  EXPECT_NE(std::ranges::find(values, std::string("\xff\xfb", 2)), values.end()) << "escapes";
  for (const KindRow& row : KindTable) {
    // The failure message spells out a complete dictionary line, escaped and ready to paste.
    EXPECT_NE(std::ranges::find(values, row.Signature), values.end())
        << "add " << Lowered(row.Name) << "=\"" << DictionaryText(row.Signature)
        << "\" to fuzz/zephran.dict";
  }
}

// The whole run of the kinds beyond the eight can ask for each of them by its switch.
TEST(FuzzTargets, TheNewKindsRunCanAskForEveryKindBeyondTheDefaultSlots) {
  for (std::size_t slot = DefaultSlotCount; slot < KindTable.size(); ++slot) {
    const KindRow& row = KindTable[slot];
    // One of a row's switches is enough; the hint proposes the first of them.
    EXPECT_TRUE(std::ranges::any_of(NewKindSwitchTexts,
                                    [&](std::string_view text) {
                                      return std::ranges::find(row.Switches, text) !=
                                             row.Switches.end();
                                    }))
        << "add " << row.Switches[0] << " to NewKindSwitchTexts in fuzz/input_layout.h";
  }
}

TEST(FuzzRegressions, EveryKeptInputPasses) {
  // Found relative to this source file's path as the compiler saw it, so the source tree must
  // still be in place when the test runs.
  const fs::path kept = fs::path(__FILE__).parent_path() / "fuzz_regressions";
  if (!fs::is_directory(kept)) GTEST_SKIP() << "no input kept yet in " << kept;
  // The directory name is the target name handed to RunHarness. Each entry here must be a
  // directory, since iterating over a plain file throws.
  for (const fs::directory_entry& target : fs::directory_iterator(kept)) {
    for (const fs::directory_entry& input : fs::directory_iterator(target.path())) {
      SCOPED_TRACE(input.path().string());
      // Binary mode and the stream buffer iterators keep each byte, white space and line ends
      // included; a replay needs the exact input.
      std::ifstream in(input.path(), std::ios::binary);
      const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
      const std::optional<Verdict> verdict = RunHarness(target.path().filename().string(), bytes);
      ASSERT_TRUE(verdict.has_value()) << "no such target";
      EXPECT_EQ(*verdict, std::nullopt);
    }
  }
}

TEST(TerminalHazard, FindsControlsEscapesC1AndBytesThatAreNoUtf8) {
  struct Row {
    const char* Name;
    std::string Text;
    // Byte offset where the first hazard begins, or npos. For a multi-byte sequence it is the
    // offset of its lead byte: "x" followed by C2 9B gives 1, not 2.
    std::size_t Hazard;
  };
  const std::size_t none = std::string::npos;
  const Row rows[] = {
      {"BEL, BS, LF and CR", "a\a\b\n\rb", none},
      {"Cyrillic and box drawing", "Найден ░▒▓ ←", none},
      {"no-break space", "\u00A0", none},
      {"ESC", "ab\x1b[2J", 2},
      {"tab", "\t", 0},
      {"DEL", "x\x7f", 1},
      {"C1 CSI in UTF-8", "x\xc2\x9b", 1},
      {"lone continuation byte", "\x9b", 0},
      {"cut-off sequence", "ab\xd0", 2},
      {"overlong form", "\xe0\x80\xaf", 0},
      {"surrogate", "\xed\xa0\x80", 0},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(FindTerminalHazard(row.Text), row.Hazard);
  }
}

TEST(SavedCopyCheck, AcceptsOnlyTheAnnouncedRange) {
  const std::vector<std::uint8_t> source = {1, 2, 3, 4, 5, 6, 7, 8};
  // Size 4 from offset 2 selects 3, 4, 5, 6 in the source. The copies below differ from that by
  // one changed byte, one byte too many and two too few.
  const AnnouncedSave save{.Name = "mus_0.wav", .Size = 4, .Start = 2};
  EXPECT_EQ(CheckSavedCopy(save, std::vector<std::uint8_t>{3, 4, 5, 6}, source), std::nullopt);
  EXPECT_NE(CheckSavedCopy(save, std::vector<std::uint8_t>{3, 4, 0, 6}, source), std::nullopt);
  EXPECT_NE(CheckSavedCopy(save, std::vector<std::uint8_t>{3, 4, 5, 6, 7}, source), std::nullopt);
  EXPECT_NE(CheckSavedCopy(save, std::vector<std::uint8_t>{3, 4}, source), std::nullopt);
  // After a reported error a short copy is accepted: the same two bytes that were refused above
  // now pass.
  AnnouncedSave failed = save;
  failed.EndedInError = true;
  EXPECT_EQ(CheckSavedCopy(failed, std::vector<std::uint8_t>{3, 4}, source), std::nullopt);
}

// With "/DEEP" the saves before the first inner file are held to the scanned file's bytes, the
// later ones to their announced size.
TEST(SavedCopyCheck, HoldsDeepSavesToTheFileUntilTheFirstInnerFile) {
  const std::vector<std::uint8_t> source = {1, 2, 3, 4, 5, 6, 7, 8};
  // The "FUZZ.DAT > @3" line is the border. The second save announces offset 0, where the source
  // holds 1, 2, 3, yet 9, 9, 9 passes, because past the border the length alone is compared.
  const std::string report =
      "\nНайден MIDI\nРазмер: 4 (00000004h)\nСмещение от начала файла: 2 (00000002h)\n"
      "Изволите записать (Y/N/A/S)? y\nПишем в файл: mus_0.mid\n"
      "\nFUZZ.DAT > @3  \n"
      "\nНайден MIDI\nРазмер: 3 (00000003h)\nСмещение от начала файла: 0 (00000000h)\n"
      "Изволите записать (Y/N/A/S)? y\nПишем в файл: mus_1.mid\n";
  struct Case {
    const char* Name;
    std::vector<std::uint8_t> First, Second;
    bool Holds;
  };
  const Case cases[] = {
      {"both as announced", {3, 4, 5, 6}, {9, 9, 9}, true},
      {"the outer save differs from the file", {3, 4, 0, 6}, {9, 9, 9}, false},
      {"the inner save is cut short", {3, 4, 5, 6}, {9, 9}, false},
      {"the inner save is too long", {3, 4, 5, 6}, {9, 9, 9, 9}, false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.Name);
    testing::FakeRun fake;
    // No program runs here: the report and the two files are planted, so the check can be shown
    // outputs that contradict each other.
    fake.Con.Output = report;
    fake.Files.Add("mus_0.mid", row.First);
    fake.Files.Add("mus_1.mid", row.Second);
    // Compares two truth values, so a check that wrongly passes fails the test just as one that
    // wrongly complains.
    EXPECT_EQ(CheckDeepSavedCopies(fake, source) == std::nullopt, row.Holds);
  }
}

TEST(SavedCopyCheck, FindsTheSavesTheOutputAnnounces) {
  // The first save is followed by a bell and an error line, which is what sets EndedInError.
  const std::string output =
      "\nНайден MIDI\nРазмер: 14 (0000000Eh)\nСмещение от начала файла: 3 (00000003h)\n"
      "Изволите записать (Y/N/A/S)? y\nПишем в файл: mus_0.mid\n\aОшибка чтения\n"
      "\nНайден XM\nНазвание: \nПишем в файл: mus_9.xm\n";
  const std::vector<AnnouncedSave> saves = FindAnnouncedSaves(output);
  ASSERT_EQ(saves.size(), 1u);  // the second name stands in a title line, not after a report
  EXPECT_EQ(saves[0].Name, "mus_0.mid");
  EXPECT_EQ(saves[0].Size, 14);
  EXPECT_EQ(saves[0].Start, 3);
  EXPECT_TRUE(saves[0].EndedInError);
}

}  // namespace
}  // namespace zephran::fuzzing
