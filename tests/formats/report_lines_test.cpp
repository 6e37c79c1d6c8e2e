// The report of the kinds beyond the eight, as the glue shows their finds: the kind line the
// content decides, the title line in the title's own encoding, the output name's extension.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/kind_table.h"
#include "support/au_fixture.h"
#include "support/byte_builder.h"
#include "support/fakes.h"
#include "support/flac_fixture.h"
#include "support/iff_fixture.h"
#include "support/it_fixture.h"
#include "support/mp3_fixture.h"
#include "support/ogg_fixture.h"
#include "support/recognise.h"

namespace zephran::testing {
namespace {

// Returns the serialised stream alone, with nothing before or after it, so the whole vector is the
// find.
std::vector<std::uint8_t> Ogg(OggStreamFixture stream) { return Serialise(PagesOf(stream)).Bytes; }

// The tag comes first and three frames follow it. A row expects the tag to be saved along with the
// audio, since the output is compared with these bytes whole.
std::vector<std::uint8_t> TaggedMp3(Id3v2Fixture tag) {
  return ByteBuilder().Append(tag.Build()).Append(Frames(MpegFrame{}, 3)).Build();
}

// Each row goes through a full run: its bytes are opened as the scanned file, the recogniser is
// called, the question is answered with "y", and then both the console text and the saved file are
// checked.
TEST(NewKindReport, ShowsTheKindLineAndTitleOfTheFindAndSavesItUnderItsExtension) {
  struct Row {
    const char* Name;
    // Tagged and untagged MP3 have separate recognisers, so the row names the function to call;
    // the one for IFF serves AIFF, AIFF-C and 8SVX alike.
    KindRecogniser Recognise;
    // Both the input and the expected output: its length gives the size in the report, and its
    // bytes must equal the saved file.
    std::vector<std::uint8_t> Find;
    std::string KindLine;
    std::string TitleLine;  // empty: none
    std::string SavedAs;
  };
  // Titles are expected as UTF-8 whatever form they are stored in. "Orbit" is 5 characters, so 21
  // spaces fill its 26-byte field, and the escape character 1Bh is shown as "?". Rows that expect
  // "demo" rely on the fixtures' default title.
  const Row rows[] = {
      {"IT, its 26-byte title field", RecogniseIt, ItFixture{.Title = "Orbit"}.Build(),
       "Найден Impulse Tracker (IT)", "Название: Orbit" + std::string(21, ' ') + "\n", "mus_0.it"},
      {"AIFF with NAME", RecogniseIff,
       IffFixture{.Chunks = {AiffComm(), Name("Ping"), Ssnd()}}.Build(), "Найден AIFF",
       "Название: Ping\n", "mus_0.aiff"},
      {"AIFF without NAME", RecogniseIff, IffFixture{}.Build(), "Найден AIFF", "", "mus_0.aiff"},
      {"AIFF-C", RecogniseIff, AifcFixture().Build(), "Найден AIFF-C", "", "mus_0.aifc"},
      {"8SVX", RecogniseIff, Svx8Fixture().Build(), "Найден IFF 8SVX", "Название: demo\n",
       "mus_0.8svx"},
      {"AU", RecogniseAu, AuFixture{}.Build(), "Найден Sun/NeXT audio (AU)", "", "mus_0.au"},
      {"Ogg Vorbis, a UTF-8 title", RecogniseOgg, Ogg({.Title = "Ночь"}), "Найден Ogg Vorbis",
       "Название: Ночь\n", "mus_0.ogg"},
      {"Ogg Vorbis, a title with a control character", RecogniseOgg, Ogg({.Title = "a\x1B[2Jb"}),
       "Найден Ogg Vorbis", "Название: a?[2Jb\n", "mus_0.ogg"},
      {"Ogg Vorbis without a title", RecogniseOgg, Ogg({.Title = std::nullopt}),
       "Найден Ogg Vorbis", "", "mus_0.ogg"},
      {"Ogg Opus", RecogniseOgg, Ogg({.Codec = OggFixtureCodec::Opus}), "Найден Ogg Opus",
       "Название: demo\n", "mus_0.opus"},
      {"Ogg FLAC", RecogniseOgg, Ogg({.Codec = OggFixtureCodec::Flac}), "Найден Ogg FLAC",
       "Название: demo\n", "mus_0.oga"},
      {"Ogg Speex", RecogniseOgg, Ogg({.Codec = OggFixtureCodec::Speex}), "Найден Ogg Speex",
       "Название: demo\n", "mus_0.spx"},
      {"Ogg Theora", RecogniseOgg, Ogg({.Codec = OggFixtureCodec::Theora}), "Найден Ogg Theora",
       "Название: demo\n", "mus_0.ogv"},
      {"Ogg of another codec", RecogniseOgg, Ogg({.Codec = OggFixtureCodec::Unknown}), "Найден Ogg",
       "", "mus_0.ogg"},
      {"FLAC", RecogniseFlac, FlacFixture{.Title = "Звук"}.Bytes(), "Найден FLAC",
       "Название: Звук\n", "mus_0.flac"},
      {"MP3 with a UTF-16 title", RecogniseTaggedMp3,
       TaggedMp3({.Frames = {Id3Text("TIT2", Id3TextForm::Utf16LeWithBom, U"Звук ♪")}}),
       "Найден MP3", "Название: Звук ♪\n", "mus_0.mp3"},
      {"MP3 with a Latin-1 title", RecogniseTaggedMp3, TaggedMp3({}), "Найден MP3",
       "Название: demo\n", "mus_0.mp3"},
      {"MP3 without a tag", RecogniseUntaggedMp3, Frames(MpegFrame{}, 4), "Найден MP3", "",
       "mus_0.mp3"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    // A new run for each row keeps earlier saved files out of the way, so every row can expect the
    // name mus_0.
    FakeRun fake;
    fake.Open(row.Find);
    fake.Con.Answers = {"y"};
    RunRecogniser(fake.Run, fake.Scan, row.Recognise);
    const std::string size = std::to_string(row.Find.size());
    // The comparison stops at the bracket before the hexadecimal size, leaving the rest of the
    // report open. With no title line the size must follow the kind line at once, so an unexpected
    // title fails the row.
    EXPECT_TRUE(fake.Con.Output.starts_with("\n" + row.KindLine + "\n" + row.TitleLine +
                                            "Размер: " + size + " ("))
        << fake.Con.Output;
    // Equal contents show that the measured size reaches the last byte, and finding them under
    // this name shows the extension.
    EXPECT_EQ(fake.Files.Contents(row.SavedAs), row.Find);
  }
}

}  // namespace
}  // namespace zephran::testing
