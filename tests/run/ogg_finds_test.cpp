// Ogg files in a run: files stored back to back are found one by one, each saved as it was
// stored; the later streams of a multiplexed group begin with pages that are hits of their own,
// and lie inside the group's find, so they are dropped at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/entry.h"
#include "support/byte_builder.h"
#include "support/fakes.h"
#include "support/ogg_fixture.h"
#include "support/text_count.h"

namespace zephran::testing {
namespace {

constexpr std::size_t Lead = 37;  // filler before the first file

std::vector<std::uint8_t> OggFile(const std::vector<OggPage>& pages) {
  return Serialise(pages).Bytes;
}

int FindsIn(const std::string& output) { return static_cast<int>(CountOf(output, "\nНайден")); }

// Runs "/OGG" over one file, answering every question `answer`.
FakeRun RunOver(const std::vector<std::uint8_t>& bytes, const char* answer, int questions) {
  FakeRun fake;
  fake.Files.Add("GAME.DAT", bytes);
  fake.Con.Answers.assign(static_cast<std::size_t>(questions), answer);
  const std::vector<std::string> arguments = {"GAME.DAT", "/OGG"};
  EXPECT_EQ(RunZephran(fake.Run, arguments), 0);
  return fake;
}

// Three files as a game archive stores them: a Vorbis song of several pages, an Opus sound and
// a short Vorbis effect, each with its own serial number, with nothing between them.
TEST(OggFinds, FilesStoredBackToBackAreFoundOneByOneEachByteExact) {
  const std::vector<std::vector<std::uint8_t>> files = {
      OggFile(PagesOf({.Serial = 0x1234, .Title = "song", .AudioPackets = 12})),
      OggFile(PagesOf({.Serial = 0x77, .Codec = OggFixtureCodec::Opus, .Title = "voice"})),
      OggFile(PagesOf({.Serial = 0x1234, .Title = std::nullopt, .AudioPackets = 1})),
  };
  ByteBuilder archive;
  archive.Fill(Lead, 'x');
  for (const auto& file : files) archive.Append(file);
  const FakeRun fake = RunOver(archive.Ascii("end of archive").Build(), "y", 3);
  EXPECT_EQ(FindsIn(fake.Con.Output), 3) << fake.Con.Output;
  EXPECT_EQ(fake.Files.Contents("mus_0.ogg"), files[0]);
  EXPECT_EQ(fake.Files.Contents("mus_1.opus"), files[1]);
  EXPECT_EQ(fake.Files.Contents("mus_2.ogg"), files[2]);
}

// A video with its sound track: the audio stream's first page is a valid start of a stream by
// itself, and lies inside the group's find. Saved or not, the find claims it; a stream stored
// right after the group is found.
TEST(OggFinds, LaterStreamsOfAMultiplexedGroupAreNoFindsOfTheirOwn) {
  const std::vector<std::uint8_t> video = OggFile(Multiplex({
      {.Serial = 10, .Codec = OggFixtureCodec::Theora, .Title = "film", .AudioPackets = 3},
      {.Serial = 11, .Codec = OggFixtureCodec::Vorbis, .Title = "track", .AudioPackets = 6},
  }));
  const std::vector<std::uint8_t> after = OggFile(PagesOf({.Serial = 12}));
  const std::vector<std::uint8_t> bytes =
      ByteBuilder().Fill(Lead, 'x').Append(video).Append(after).Build();
  for (const char* answer : {"y", "n"}) {
    SCOPED_TRACE(answer);
    const FakeRun fake = RunOver(bytes, answer, 3);
    EXPECT_EQ(FindsIn(fake.Con.Output), 2) << fake.Con.Output;
    EXPECT_NE(fake.Con.Output.find("Найден Ogg Theora"), std::string::npos);
    EXPECT_NE(fake.Con.Output.find(std::to_string(Lead + video.size())), std::string::npos)
        << "the stream after the group, at its offset";
    if (std::string(answer) == "y") {
      EXPECT_EQ(fake.Files.Contents("mus_0.ogv"), video);
      EXPECT_EQ(fake.Files.Contents("mus_1.ogg"), after);
    }
  }
}

}  // namespace
}  // namespace zephran::testing
