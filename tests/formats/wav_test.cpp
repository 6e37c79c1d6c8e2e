#include "formats/wav.h"

#include <gtest/gtest.h>

#include "support/byte_builder.h"
#include "support/fakes.h"
#include "support/reader_over.h"
#include "support/recognise.h"
#include "support/wav_fixture.h"

namespace zephran::testing {
namespace {

struct MeasureCase {
  const char* Name;
  std::uint32_t ChunkLength;
  std::int64_t Room;
  std::optional<std::int64_t> Expected;
};

TEST(MeasureWav, SizeIsChunkLengthPlusHeaderWhenItFits) {
  const MeasureCase cases[] = {
      {"empty chunk is the bare header", 0, 8, 8},
      {"ends exactly at the end of the file", 100, 108, 108},
      {"one byte past the end", 101, 108, std::nullopt},
      {"all bits set fits a file large enough", 0xFFFFFFFFu, std::int64_t{1} << 40, 4294967303},
      {"all bits set in a small file", 0xFFFFFFFFu, 1000, std::nullopt},
  };
  for (const MeasureCase& row : cases) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(MeasureWav(row.ChunkLength, row.Room), row.Expected);
  }
}

// A wave of the fixture's chunks: "fmt " (8 + 16 bytes) and "data" (8 + 100 bytes), after the
// 12 bytes of "RIFF", length and form type: 144 bytes, with the data chunk's header at 36.
constexpr std::uint32_t HeaderAloneLength = 4 + 24 + 8;  // what a writer leaves before the data
constexpr std::int64_t WholeWave = 144;

RiffChunk OddList() { return {.Id = "LIST", .Data = std::vector<std::uint8_t>(9, 'i')}; }

struct MendCase {
  const char* Name;
  WaveFixture Wave;
  std::size_t Tail;  // bytes of the scanned file after the wave
  std::optional<std::int64_t> Expected;
};

// The RIFF length decides, except where a writer left it short of the data chunk: when the
// form is "WAVE" and the data chunk begins inside the RIFF length but ends beyond it, within
// the file, the find ends with the data chunk.
TEST(MeasureWave, DataChunkThatEndsBeyondTheRiffLengthEndsTheFind) {
  const RiffChunk data = {.Data = std::vector<std::uint8_t>(100, 0x80)};
  const RiffChunk longData = {.Data = data.Data, .StoredLength = 200};
  const MendCase cases[] = {
      {"RIFF length right", {}, 20, WholeWave},
      {"RIFF length of the header alone", {.StoredRiffLength = HeaderAloneLength}, 0, WholeWave},
      {"RIFF length 4 short", {.StoredRiffLength = 132}, 0, WholeWave},
      {"bytes after the data chunk are left out", {.StoredRiffLength = 132}, 30, WholeWave},
      {"RIFF length beyond the data is kept", {.StoredRiffLength = 300}, 200, 308},
      {"data running past the file leaves the RIFF length",
       {.Chunks = {WaveFormat{}.Chunk(), longData}, .StoredRiffLength = HeaderAloneLength},
       50,
       HeaderAloneLength + 8},
      {"another form type",
       {.FormType = "AVI ", .StoredRiffLength = HeaderAloneLength},
       0,
       HeaderAloneLength + 8},
      {"data chunk header after the RIFF length", {.StoredRiffLength = 28}, 0, 36},
      {"data chunk header across the RIFF length's end", {.StoredRiffLength = 32}, 0, 40},
      {"a chunk before the data that runs past the RIFF length",
       {.Chunks = {WaveFormat{}.Chunk(), OddList(), data}, .StoredRiffLength = HeaderAloneLength},
       0,
       HeaderAloneLength + 8},
      {"a padded odd chunk before the data",
       {.Chunks = {WaveFormat{}.Chunk(), OddList(), data},
        .StoredRiffLength = HeaderAloneLength + 18},
       0,
       WholeWave + 18},
      {"RIFF length beyond the file", {.StoredRiffLength = 1000}, 0, std::nullopt},
  };
  for (const MendCase& row : cases) {
    SCOPED_TRACE(row.Name);
    const std::vector<std::uint8_t> bytes =
        ByteBuilder().Append(row.Wave.Build()).Fill(row.Tail, 'x').Build();
    EXPECT_EQ(MeasureWave(ReaderOver(bytes), std::int64_t(bytes.size())), row.Expected);
  }
}

// The bytes a writer left: the RIFF length of the header alone, the sound in the data chunk
// to the end of the file. The find and its saved copy are the whole file.
TEST(RecogniseWav, WaveWithTheRiffLengthOfItsHeaderIsFoundWhole) {
  const std::vector<std::uint8_t> wave = WaveFixture{.StoredRiffLength = HeaderAloneLength}.Build();
  FakeRun fake;
  fake.Open(ByteBuilder().Fill(10, 'x').Append(wave).Build(), 10);
  fake.Con.Answers = {"y"};
  RunRecogniser(fake.Run, fake.Scan, RecogniseWav);
  EXPECT_NE(fake.Con.Output.find("Размер: 144 (00000090h)"), std::string::npos) << fake.Con.Output;
  EXPECT_EQ(fake.Files.Contents("mus_0.wav"), wave);
}

TEST(RecogniseWav, ReportsAndOffersAWaveInsideAFile) {
  FakeRun fake;
  fake.Open(ByteBuilder().Fill(100, 'x').Append(BuildWave(10)).Fill(5).Build(), 100);
  fake.Con.Answers = {"n"};
  RunRecogniser(fake.Run, fake.Scan, RecogniseWav);
  EXPECT_EQ(fake.Con.Output,
            "\nНайден Windows waveform digitized sound\n"
            "Размер: 22 (00000016h)\n"
            "Смещение от начала файла: 100 (00000064h)\n"
            "Изволите записать (Y/N/A/S)? n\n");
  EXPECT_EQ(fake.Scan.ScanCursor, 104);
}

}  // namespace
}  // namespace zephran::testing
