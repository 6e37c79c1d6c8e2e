#include "formats/wav.h"

#include <gtest/gtest.h>

#include "support/byte_builder.h"
#include "support/fakes.h"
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

TEST(RecogniseWav, ReportsAndOffersAWaveInsideAFile) {
  FakeRun fake;
  fake.Open(ByteBuilder().Fill(100, 'x').Append(BuildWave(10)).Fill(5).Build(), 100);
  fake.Con.Answers = {"n"};
  RunRecogniser(fake.Run, RecogniseWav);
  EXPECT_EQ(fake.Con.Output,
            "\nНайден Windows waveform digitized sound\n"
            "Размер: 22 (00000016h)\n"
            "Смещение от начала файла: 100 (00000064h)\n"
            "Изволите записать (Y/N/A/S)? n\n");
  EXPECT_EQ(fake.Run.ScanCursor, 104);
}

}  // namespace
}  // namespace zephran::testing
