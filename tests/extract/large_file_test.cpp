// Finds beyond 4 GiB, in a file that holds zero bytes except where a test plants some.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "formats/wav.h"
#include "support/byte_builder.h"
#include "support/fakes.h"
#include "support/recognise.h"
#include "support/wav_fixture.h"

namespace zephran::testing {
namespace {

constexpr std::int64_t GiB = std::int64_t{1} << 30;

class SparseFile final : public File {
 public:
  SparseFile(std::int64_t size, std::int64_t plantedAt, std::vector<std::uint8_t> planted)
      : Size_(size), PlantedAt_(plantedAt), Planted_(std::move(planted)) {}

  std::int64_t Size() override { return Size_; }
  std::size_t ReadAt(std::int64_t position, std::span<std::uint8_t> into) override {
    if (position < 0 || position >= Size_) return 0;
    const auto count =
        static_cast<std::size_t>(std::min<std::int64_t>(Size_ - position, into.size()));
    std::fill_n(into.begin(), count, 0);
    for (std::size_t i = 0; i < Planted_.size(); ++i) {
      const std::int64_t at = PlantedAt_ + static_cast<std::int64_t>(i);
      if (at >= position && at < position + static_cast<std::int64_t>(count)) {
        into[static_cast<std::size_t>(at - position)] = Planted_[i];
      }
    }
    return count;
  }
  std::size_t WriteAt(std::int64_t, std::span<const std::uint8_t>) override { return 0; }

 private:
  std::int64_t Size_;
  std::int64_t PlantedAt_;
  std::vector<std::uint8_t> Planted_;
};

TEST(LargeFiles, WaveBeyondFourGibIsReportedAndCopiedFromItsTruePosition) {
  constexpr std::int64_t Start = 5000000000;
  const auto wave = BuildWave(40);
  FakeRun fake;
  fake.Run.SourceFile = std::make_unique<SparseFile>(6 * GiB, Start, wave);
  fake.Run.FileSizeSnapshot = 6 * GiB;
  fake.Run.ScanCursor = Start;
  fake.Con.Answers = {"y"};
  RunRecogniser(fake.Run, RecogniseWav);
  EXPECT_EQ(fake.Con.Output,
            "\nНайден Windows waveform digitized sound\n"
            "Размер: 52 (00000034h)\n"
            "Смещение от начала файла: 5000000000 (12A05F200h)\n"
            "Изволите записать (Y/N/A/S)? y\n"
            "Пишем в файл: mus_0.wav\n");
  EXPECT_EQ(fake.Files.Contents("mus_0.wav"), wave);
  EXPECT_EQ(fake.Run.ScanCursor, Start + 4);
}

TEST(LargeFiles, WaveLongerThanTwoGibFitsAFileLargeEnough) {
  constexpr std::int64_t Start = GiB;
  const auto header = ByteBuilder().Ascii("RIFF").Le32(0xFFFFFFF0u).Ascii("WAVE").Build();
  FakeRun fake;
  fake.Run.SourceFile = std::make_unique<SparseFile>(6 * GiB, Start, header);
  fake.Run.FileSizeSnapshot = 6 * GiB;
  fake.Run.ScanCursor = Start;
  fake.Con.Answers = {"n"};
  RunRecogniser(fake.Run, RecogniseWav);
  EXPECT_EQ(fake.Con.Output,
            "\nНайден Windows waveform digitized sound\n"
            "Размер: 4294967288 (FFFFFFF8h)\n"
            "Смещение от начала файла: 1073741824 (40000000h)\n"
            "Изволите записать (Y/N/A/S)? n\n");
  EXPECT_EQ(fake.Run.ScanCursor, Start + 4);
}

}  // namespace
}  // namespace zephran::testing
