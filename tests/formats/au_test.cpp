/*
 * Checks how MeasureAu sizes a sound from its header: data offset plus stored data size, or
 * nothing when the header does not hold up or the sum exceeds the room given. Each table row pairs
 * a fixture with a size written out by hand; the fixture supplies both the bytes to read and,
 * through Found, the header fields expected back. The room is passed apart from the bytes, so a
 * test can claim more room than there are bytes.
 */
#include "formats/au.h"

#include <gtest/gtest.h>

#include <ostream>

#include "support/au_fixture.h"
#include "support/byte_builder.h"
#include "support/reader_over.h"

namespace zephran {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of AuFind
// and outside the unnamed one; failed comparisons then show the fields by name.
void PrintTo(const AuFind& find, std::ostream* out) {
  *out << "{size " << find.Size << ", offset " << find.Header.DataOffset << ", data "
       << find.Header.DataSize << ", encoding " << find.Header.Encoding << ", rate "
       << find.Header.SampleRate << ", channels " << find.Header.Channels << '}';
}

namespace testing {
namespace {

std::vector<std::uint8_t> Then(const std::vector<std::uint8_t>& bytes,
                               const std::vector<std::uint8_t>& more) {
  return ByteBuilder().Append(bytes).Append(more).Build();
}

// Its 20 bytes set the limits in the tables: a stored size of 110 for 100 data bytes still fits,
// 121 does not.
const std::vector<std::uint8_t> Junk = ByteBuilder().Ascii("junk after the sound").Build();

// The find of `sound`: its header fields as the fixture writes them, and `size`.
AuFind Found(const AuFixture& sound, std::int64_t size) {
  // Stands in only when the fixture stores no data size of its own, since the header then carries
  // the real length.
  const auto dataSize = static_cast<std::uint32_t>(sound.DataBytes);
  return {.Size = size,
          .Header = {.DataOffset = sound.DataOffset,
                     .DataSize = sound.StoredDataSize.value_or(dataSize),
                     .Encoding = sound.Encoding,
                     .SampleRate = sound.SampleRate,
                     .Channels = sound.Channels}};
}

struct MeasureCase {
  const char* Name;
  AuFixture Sound;
  std::optional<std::int64_t> Size;  // nullopt when the hit is dropped
};

// The sound with junk after it, in a scanned file that ends after the junk.
void CheckWithJunk(const MeasureCase& row) {
  SCOPED_TRACE(row.Name);
  const auto bytes = Then(row.Sound.Build(), Junk);
  const std::optional<AuFind> expected =
      row.Size ? std::optional(Found(row.Sound, *row.Size)) : std::nullopt;
  // The room counts the junk too, so a stored size may exceed the sound's own data and still be
  // accepted.
  EXPECT_EQ(MeasureAu(ReaderOver(bytes), static_cast<std::int64_t>(bytes.size())), expected);
}

TEST(MeasureAu, SizeIsDataOffsetPlusDataSize) {
  // The default fixture has its data at 32 and 100 bytes of it, hence 132; a stored size of 10
  // gives 32 + 10 = 42, whatever follows.
  const MeasureCase cases[] = {
      {"eight bytes of annotation, as real files have", {}, 132},
      {"a bare header without annotation", {.DataOffset = 24}, 124},
      {"a text annotation", {.DataOffset = 40, .Annotation = {'b', 'e', 'l', 'l'}}, 140},
      {"no sound data", {.DataBytes = 0}, 32},
      {"16-bit stereo at 44,100 Hz",
       {.DataBytes = 400, .Encoding = 3, .SampleRate = 44100, .Channels = 2},
       432},
      {"encoding, rate and channels are not judged",
       {.Encoding = 0, .SampleRate = 0, .Channels = 0},
       132},
      {"a data size shorter than the data that follow", {.StoredDataSize = 10}, 42},
      {"a data size that runs into the junk", {.StoredDataSize = 110}, 142},
  };
  for (const MeasureCase& row : cases) CheckWithJunk(row);
}

TEST(MeasureAu, DropsAHeaderThatDoesNotHoldUp) {
  // The header takes 24 bytes, so 23 is the largest offset to refuse. In the last row 32 + 121 =
  // 153, one more than the 152 bytes there are.
  const MeasureCase cases[] = {
      {"data offset 23, inside the header", {.DataOffset = 23}, std::nullopt},
      {"data offset 0", {.DataOffset = 0}, std::nullopt},
      {"a data size past the end of the file", {.StoredDataSize = 100 + 20 + 1}, std::nullopt},
  };
  for (const MeasureCase& row : cases) CheckWithJunk(row);
}

TEST(MeasureAu, FitsWhenItEndsExactlyAtTheEndOfTheFile) {
  const AuFixture sound;
  const auto bytes = sound.Build();
  const auto room = static_cast<std::int64_t>(bytes.size());
  EXPECT_EQ(MeasureAu(ReaderOver(bytes), room), Found(sound, room));
  EXPECT_EQ(MeasureAu(ReaderOver(bytes), room - 1), std::nullopt);
}

TEST(MeasureAu, ShortHeaderReadDropsTheHit) {
  auto bytes = AuFixture{.DataBytes = 0}.Build();
  // One byte short of a header. The room of 1000 is ample, so only the short read can cause the
  // drop.
  bytes.resize(23);
  EXPECT_EQ(MeasureAu(ReaderOver(bytes), 1000), std::nullopt);
}

// Only the header is read: the data would lie beyond the bytes in memory.
TEST(MeasureAu, LargeDataSizesAreMeasuredWithoutWrappingAndTheUnknownOneIsDropped) {
  // Far above any offset plus 32-bit size used here, so a drop in this much room comes from the
  // size value itself.
  constexpr std::int64_t Huge = std::int64_t{1} << 40;
  struct LargeCase {
    const char* Name;
    std::uint32_t DataSize;
    std::int64_t Room;
    std::optional<std::int64_t> Size;
  };
  const LargeCase cases[] = {
      {"the largest known size", 0xFFFFFFFE, Huge, 32 + std::int64_t{0xFFFFFFFE}},
      {"the largest known size, one byte short of room", 0xFFFFFFFE, 32 + 0xFFFFFFFE - 1,
       std::nullopt},
      {"the unknown size, in all the room there is", 0xFFFFFFFF, Huge, std::nullopt},
  };
  for (const LargeCase& row : cases) {
    SCOPED_TRACE(row.Name);
    const AuFixture sound{.DataBytes = 0, .StoredDataSize = row.DataSize};
    const auto header = sound.Build();
    const std::optional<AuFind> expected =
        row.Size ? std::optional(Found(sound, *row.Size)) : std::nullopt;
    EXPECT_EQ(MeasureAu(ReaderOver(header), row.Room), expected);
  }
}

}  // namespace
}  // namespace testing
}  // namespace zephran
