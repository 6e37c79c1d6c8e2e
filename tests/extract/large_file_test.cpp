// Finds beyond 4 GiB, in a file that holds zero bytes except where a test plants some.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/wav.h"
#include "support/byte_builder.h"
#include "support/fakes.h"
#include "support/recognise.h"
#include "support/sparse_file.h"
#include "support/wav_fixture.h"

namespace zephran::testing {
namespace {

// Held in 64 bits because 6 * GiB is 6442450944, which would overflow a 32-bit int.
constexpr std::int64_t GiB = std::int64_t{1} << 30;

TEST(LargeFiles, WaveBeyondFourGibIsReportedAndCopiedFromItsTruePosition) {
  // In hex this is 12A05F200h, nine digits. An offset cut to 32 bits would be 705032704, where the
  // file holds zeros, so both the report and the saved bytes would differ.
  constexpr std::int64_t Start = 5000000000;
  const auto wave = BuildWave(40);
  FakeRun fake;
  fake.Scan.SourceFile =
      std::make_unique<SparseFile>(6 * GiB, std::vector<SparseFile::Stretch>{{Start, wave}});
  fake.Scan.FileSizeSnapshot = 6 * GiB;
  fake.Scan.ScanCursor = Start;
  fake.Con.Answers = {"y"};
  RunRecogniser(fake.Run, fake.Scan, RecogniseWav);
  EXPECT_EQ(fake.Con.Output,
            "\nНайден Windows waveform digitized sound\n"
            "Размер: 52 (00000034h)\n"
            "Смещение от начала файла: 5000000000 (12A05F200h)\n"
            "Изволите записать (Y/N/A/S)? y\n"
            "Пишем в файл: mus_0.wav\n");
  EXPECT_EQ(fake.Files.Contents("mus_0.wav"), wave);
  // The scan goes on just past the four bytes of the RIFF tag, not past the whole wave.
  EXPECT_EQ(fake.Scan.ScanCursor, Start + 4);
}

TEST(LargeFiles, WaveLongerThanTwoGibFitsAFileLargeEnough) {
  constexpr std::int64_t Start = GiB;
  // The reported size is the length field plus 8: FFFFFFF0h + 8 = FFFFFFF8h. The wave then ends at
  // 1073741824 + 4294967288 = 5368709112, inside the 6 GiB file, though only these 12 bytes are
  // planted.
  const auto header = ByteBuilder().Ascii("RIFF").Le32(0xFFFFFFF0u).Ascii("WAVE").Build();
  FakeRun fake;
  fake.Scan.SourceFile =
      std::make_unique<SparseFile>(6 * GiB, std::vector<SparseFile::Stretch>{{Start, header}});
  fake.Scan.FileSizeSnapshot = 6 * GiB;
  fake.Scan.ScanCursor = Start;
  // A yes would copy almost 4 GiB.
  fake.Con.Answers = {"n"};
  RunRecogniser(fake.Run, fake.Scan, RecogniseWav);
  EXPECT_EQ(fake.Con.Output,
            "\nНайден Windows waveform digitized sound\n"
            "Размер: 4294967288 (FFFFFFF8h)\n"
            "Смещение от начала файла: 1073741824 (40000000h)\n"
            "Изволите записать (Y/N/A/S)? n\n");
  EXPECT_EQ(fake.Scan.ScanCursor, Start + 4);
}

}  // namespace
}  // namespace zephran::testing
