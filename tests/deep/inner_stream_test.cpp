/*
 * Checks how a compressed stream at the start of a file is recognised, inflated and verified, for
 * zip entries, gzip members and zlib streams. Fixtures build the streams in memory, sound or with
 * one field spoiled, and Inflate runs them through InflateStreamAt while its sink gathers the
 * output. Unrelated bytes follow nearly every stream, so its end must be found from the stream
 * itself and not from the end of the file. The last test checks the zlib header rule by itself,
 * over every pair of bytes.
 */
#include "deep/inner_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/byte_builder.h"
#include "support/deflate_fixture.h"
#include "support/reader_over.h"

namespace zephran::testing {
namespace {

// Gives 3004 bytes: four letters and 3000 bytes of a pattern that repeats every 251. The false
// sizes and the budgets in the tables below are chosen around this length, so they must change
// with it.
std::vector<std::uint8_t> Sound() {
  ByteBuilder bytes;
  bytes.Ascii("RIFF");
  for (int i = 0; i < 3000; ++i) bytes.U8(static_cast<std::uint8_t>(i * 7 % 251));
  return bytes.Build();
}

const std::vector<std::uint8_t> Tail = ByteBuilder().Ascii("tail bytes after the stream").Build();

// Takes the first vector by value, so the stream in the caller's row stays as it was and its size
// can still be compared with the end found.
std::vector<std::uint8_t> Then(std::vector<std::uint8_t> bytes,
                               const std::vector<std::uint8_t>& more) {
  bytes.insert(bytes.end(), more.begin(), more.end());
  return bytes;
}

struct Outcome {
  InnerStream Stream;
  std::vector<std::uint8_t> Inflated;
};

// The default budget is the largest 64-bit value, which amounts to no limit. Each call has an
// Inflater of its own, so a failed stream cannot affect the next row.
Outcome Inflate(const std::vector<std::uint8_t>& file, std::uint64_t budget = ~std::uint64_t{0}) {
  Inflater inflater;
  Outcome outcome;
  outcome.Stream = InflateStreamAt(
      inflater, ReaderOver(file), static_cast<std::int64_t>(file.size()),
      [&](std::span<const std::uint8_t> bytes) {
        outcome.Inflated.insert(outcome.Inflated.end(), bytes.begin(), bytes.end());
        // Tells the inflation to go on; a sink that returns false ends it.
        return true;
      },
      budget);
  return outcome;
}

struct StreamCase {
  std::string Name;
  std::vector<std::uint8_t> Stream;  // followed by Tail in the file
  Container Kind;
  // The name of the entry, expected for zip only: the gzip row that stores a file name still
  // expects none. The table of bad streams does not check it, nor Kind.
  std::optional<std::string> Member;
};

TEST(InflateStreamAt, InflatesEachContainerToItsCheckedEnd) {
  // Cmf 0x28 has 2 in its high four bits, which means a window of 2^(2+8) = 1024 bytes. The gzip
  // row with first bytes 1E 8C must be taken as gzip although the standard signature is 1F 8B.
  const StreamCase cases[] = {
      {"zip entry, sizes in the local header", ZipEntryFixture{.Content = Sound()}.Build(),
       Container::Zip, "sound/theme.wav"},
      {"zip entry, sizes in a data descriptor",
       ZipEntryFixture{.Content = Sound(), .DataDescriptor = true}.Build(), Container::Zip,
       "sound/theme.wav"},
      {"zip entry, a descriptor without its signature",
       ZipEntryFixture{.Content = Sound(), .DataDescriptor = true, .DescriptorSignature = false}
           .Build(),
       Container::Zip, "sound/theme.wav"},
      {"zip entry of nothing", ZipEntryFixture{.Name = "empty"}.Build(), Container::Zip, "empty"},
      {"gzip member", GzipMemberFixture{.Content = Sound()}.Build(), Container::Gzip, std::nullopt},
      {"gzip member with name, comment, extra field and header CRC",
       GzipMemberFixture{.Content = Sound(),
                         .FileName = "theme.wav",
                         .Comment = "music",
                         .Extra = {1, 2, 3},
                         .HeaderCrc = true}
           .Build(),
       Container::Gzip, std::nullopt},
      {"gzip member as one family of game archives writes it",
       GzipMemberFixture{.Content = Sound(), .FirstByte = 0x1E, .SecondByte = 0x8C}.Build(),
       Container::Gzip, std::nullopt},
      {"zlib stream", ZlibStreamFixture{.Content = Sound()}.Build(), Container::Zlib, std::nullopt},
      {"zlib stream with a 1 KiB window",
       ZlibStreamFixture{.Content = Sound(), .Cmf = 0x28}.Build(), Container::Zlib, std::nullopt},
  };
  for (const StreamCase& row : cases) {
    SCOPED_TRACE(row.Name);
    const Outcome outcome = Inflate(Then(row.Stream, Tail));
    // Stops at a failed verdict, as the header, end and size checked below describe an inflated
    // stream.
    ASSERT_EQ(outcome.Stream.Verdict, StreamVerdict::Inflated);
    EXPECT_EQ(outcome.Stream.Header.Kind, row.Kind);
    EXPECT_EQ(outcome.Stream.Header.Member, row.Member);
    // The end must lie just past the trailer. A zip descriptor without its signature is four bytes
    // shorter, so mistaking one form for the other would move the end.
    EXPECT_EQ(outcome.Stream.End, static_cast<std::int64_t>(row.Stream.size()));
    // The row is found by its name, so renaming it in the table means changing this line too.
    const bool empty = row.Name == "zip entry of nothing";
    EXPECT_EQ(outcome.Inflated, empty ? std::vector<std::uint8_t>{} : Sound());
    EXPECT_EQ(outcome.Stream.Size, outcome.Inflated.size());
  }
}

TEST(InflateStreamAt, AStreamThatDoesNotCheckOutIsNoStream) {
  const ZipEntryFixture zip{.Content = Sound()};
  const std::vector<std::uint8_t> cutZlib = [] {
    auto bytes = ZlibStreamFixture{.Content = Sound()}.Build();
    bytes.resize(bytes.size() / 2);
    return bytes;
  }();
  // With a first byte of 0x78, Flg 0x9D gives 30877, which leaves 1 when divided by 31. Flg 0xBB
  // gives 30907 = 31 * 997, so there only the dictionary bit is at fault. Cmf 0x88 would mean 2^16
  // bytes, past deflate's 32 KiB. In the last row 78 9C is a valid header, but the FF after it
  // announces a reserved block type.
  const StreamCase cases[] = {
      {"zip: a CRC that does not match",
       ZipEntryFixture{.Content = Sound(), .StoredCrc = 1}.Build(), Container::Zip, std::nullopt},
      {"zip: a local header that lies about the compressed size",
       ZipEntryFixture{.Content = Sound(), .StoredCompressedSize = 10}.Build(), Container::Zip,
       std::nullopt},
      {"zip: a local header that lies about the inflated size",
       ZipEntryFixture{.Content = Sound(), .StoredInflatedSize = 3001}.Build(), Container::Zip,
       std::nullopt},
      {"zip: a stored entry, which the plain scan sees",
       ZipEntryFixture{.Content = Sound(), .Method = 0}.Build(), Container::Zip, std::nullopt},
      {"zip: an encrypted entry", ZipEntryFixture{.Content = Sound(), .Flags = 1}.Build(),
       Container::Zip, std::nullopt},
      {"gzip: a CRC that does not match",
       GzipMemberFixture{.Content = Sound(), .StoredCrc = 7}.Build(), Container::Gzip,
       std::nullopt},
      {"gzip: a length that does not match",
       GzipMemberFixture{.Content = Sound(), .StoredSize = 2999}.Build(), Container::Gzip,
       std::nullopt},
      {"gzip: reserved flags", GzipMemberFixture{.Content = Sound(), .ReservedFlags = 0x20}.Build(),
       Container::Gzip, std::nullopt},
      {"zlib: an Adler-32 that does not match",
       ZlibStreamFixture{.Content = Sound(), .StoredAdler = 3}.Build(), Container::Zlib,
       std::nullopt},
      {"zlib: check bits wrong", ZlibStreamFixture{.Content = Sound(), .Flg = 0x9D}.Build(),
       Container::Zlib, std::nullopt},
      {"zlib: a preset dictionary", ZlibStreamFixture{.Content = Sound(), .Flg = 0xBB}.Build(),
       Container::Zlib, std::nullopt},
      {"zlib: a window of 64 KiB", ZlibStreamFixture{.Content = Sound(), .Cmf = 0x88}.Build(),
       Container::Zlib, std::nullopt},
      {"zlib: cut off by the end of the file", cutZlib, Container::Zlib, std::nullopt},
      {"false zlib header before random bytes",
       ByteBuilder().U8(0x78).U8(0x9C).Ascii("\xff\xfe\xfd not deflate at all").Build(),
       Container::Zlib, std::nullopt},
  };
  for (const StreamCase& row : cases) {
    SCOPED_TRACE(row.Name);
    // This row gets no tail: the file has to end inside the stream. With a tail, foreign bytes
    // would stand in for the missing half and the row would test something else.
    const bool cut = row.Name.find("cut off") != std::string::npos;
    const Outcome outcome = Inflate(cut ? row.Stream : Then(row.Stream, Tail));
    EXPECT_EQ(outcome.Stream.Verdict, StreamVerdict::NoStream);
  }
}

TEST(InflateStreamAt, StreamsPastTheLimitsAreNotLookedInto) {
  const std::vector<std::uint8_t> zeros(2'000'000, 0);  // deflates about 1,000 to 1
  struct LimitCase {
    std::string Name;
    std::vector<std::uint8_t> Stream;
    std::uint64_t Budget;
    StreamVerdict Verdict;
  };
  // The budget is inclusive: the sound has 3004 bytes, so 2999 is too little and 3004 is just
  // enough.
  const LimitCase cases[] = {
      {"two million zero bytes: more than 1,000 times their compressed size",
       ZlibStreamFixture{.Content = zeros}.Build(), ~std::uint64_t{0}, StreamVerdict::TooLarge},
      {"a zip entry whose header says so is not inflated",
       ZipEntryFixture{.Content = zeros}.Build(), ~std::uint64_t{0}, StreamVerdict::TooLarge},
      {"a sound within the ratio", ZlibStreamFixture{.Content = Sound()}.Build(), ~std::uint64_t{0},
       StreamVerdict::Inflated},
      {"a sound beyond what the outermost file may still give",
       ZlibStreamFixture{.Content = Sound()}.Build(), 2999, StreamVerdict::TooLarge},
      {"a sound just within it", ZlibStreamFixture{.Content = Sound()}.Build(), 3004,
       StreamVerdict::Inflated},
  };
  for (const LimitCase& row : cases) {
    SCOPED_TRACE(row.Name);
    // Only the verdict is compared; how much reached the sink before a limit struck is left open.
    EXPECT_EQ(Inflate(Then(row.Stream, Tail), row.Budget).Stream.Verdict, row.Verdict);
  }
}

// The stream is valid and the budget unlimited, so the sink is the only cause of failure. It has a
// verdict of its own, which lets a caller tell an output that failed from data that is no stream.
TEST(InflateStreamAt, ASinkThatFailsEndsTheStream) {
  Inflater inflater;
  const auto file = Then(ZlibStreamFixture{.Content = Sound()}.Build(), Tail);
  const InnerStream stream = InflateStreamAt(
      inflater, ReaderOver(file), static_cast<std::int64_t>(file.size()),
      [](std::span<const std::uint8_t>) { return false; }, ~std::uint64_t{0});
  EXPECT_EQ(stream.Verdict, StreamVerdict::SinkFailed);
}

TEST(BeginsZlibHeader, TakesEveryDeflateWindowWithRightCheckBitsAndNoDictionary) {
  int headers = 0;
  for (int cmf = 0; cmf < 256; ++cmf) {
    for (int flg = 0; flg < 256; ++flg) {
      // The low four bits must name deflate (8), the high four a window of at most 32 KiB (7), and
      // bit 0x20, the preset dictionary, must be clear. Both bytes, read with the high one first,
      // must divide by 31: 78 9C is 30876 = 31 * 996.
      const bool expected =
          (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (flg & 0x20) == 0 && (cmf * 256 + flg) % 31 == 0;
      EXPECT_EQ(BeginsZlibHeader(static_cast<std::uint8_t>(cmf), static_cast<std::uint8_t>(flg)),
                expected);
      headers += expected;
    }
  }
  // These are the only four second bytes that the rule allows after 0x78, one for each value of
  // the two top bits. Written out, they check the rule without relying on the formula above.
  for (const int flg : {0x01, 0x5E, 0x9C, 0xDA})
    EXPECT_TRUE(BeginsZlibHeader(0x78, static_cast<std::uint8_t>(flg)));
  // If the formula were false for every pair, a function that refuses everything would agree with
  // it; this count rules that out.
  EXPECT_GT(headers, 0);
}

}  // namespace
}  // namespace zephran::testing
