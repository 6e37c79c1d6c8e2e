/*
 * Tests how a FORM found inside a larger file is measured. MeasureIff takes a reader that starts
 * at the hit and the room left from there, and gives the size, kind and optional title, or nothing
 * when the hit is dropped. Forms are built in memory by IffFixture, placed in tables of rows and
 * run through Measure and Check. The tests after the tables cover reads that fall short, a
 * ChainMemo shared by overlapping hits and sizes above 32 bits, and the last one checks the texts
 * and extensions of the three kinds.
 */
#include "formats/iff.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/byte_builder.h"
#include "support/iff_fixture.h"
#include "support/reader_over.h"

namespace zephran {

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of IffFind. Moved into testing, it would no longer be found and a failed comparison would lose
// this readable form.
void PrintTo(const IffFind& find, std::ostream* out) {
  *out << "{size " << find.Size << ", " << IffKindLine(find.Form) << ", title ";
  // An empty title prints as a pair of quotes and an absent one as none, because the title tests
  // tell the two apart. The bytes are copied by range, so zero bytes in a title do not end it.
  if (find.Title) {
    *out << '"' << std::string(find.Title->begin(), find.Title->end()) << '"';
  } else {
    *out << "none";
  }
  *out << '}';
}

namespace testing {
namespace {

// Treats the vector as the rest of a file whose hit is at offset 0, so the room is the whole
// vector. No memo is passed: the chunks are walked afresh on each call.
std::optional<IffFind> Measure(const std::vector<std::uint8_t>& bytes) {
  return MeasureIff(ReaderOver(bytes), static_cast<std::int64_t>(bytes.size()));
}

std::vector<std::uint8_t> Then(const std::vector<std::uint8_t>& bytes,
                               const std::vector<std::uint8_t>& more) {
  return ByteBuilder().Append(bytes).Append(more).Build();
}

// Takes count bytes off the end; the argument is a copy, so the caller's form stays whole. The
// count must not exceed the size, or the unsigned subtraction wraps to a huge length.
std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t count) {
  bytes.resize(bytes.size() - count);
  return bytes;
}

std::int64_t SizeOf(const std::vector<std::uint8_t>& bytes) {
  return static_cast<std::int64_t>(bytes.size());
}

// Holds the characters without a terminator. A literal passed here ends at its first zero byte, so
// titles with zeros inside are written as byte lists instead.
std::vector<std::uint8_t> Text(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// With these bytes behind a form, a size that ran to the end of the file instead of the end of the
// form would come out 20 too large.
const std::vector<std::uint8_t> Junk = ByteBuilder().Ascii("junk after the sound").Build();

// Takes the size from the built bytes, so it fits only forms whose stored length agrees with what
// was built. Rows that store another FORM length and still expect a find spell out the IffFind
// themselves.
IffFind Found(const std::vector<std::uint8_t>& form, IffForm kind,
              std::optional<std::vector<std::uint8_t>> title = std::nullopt) {
  return {.Size = SizeOf(form), .Form = kind, .Title = std::move(title)};
}

// Expected without a value means that the hit has to be dropped.
struct MeasureCase {
  const char* Name;
  std::vector<std::uint8_t> File;
  std::optional<IffFind> Expected;
};

// All rows fail at the same source line, so the trace with the row's name is what tells them
// apart. EXPECT_EQ lets the remaining rows run after a failure.
void Check(const MeasureCase& row) {
  SCOPED_TRACE(row.Name);
  EXPECT_EQ(Measure(row.File), row.Expected);
}

TEST(MeasureIff, EachSoundFormIsMeasuredToItsFormLength) {
  const auto aiff = IffFixture{}.Build();
  const auto aifc = AifcFixture().Build();
  const auto svx = Svx8Fixture().Build();
  // The numbers agree with each other: 50 frames of 2 channels at 2 bytes give the 200 bytes of
  // sound data.
  const auto stereo = IffFixture{.Chunks = {AiffComm(50, 2, 16, 44100), Ssnd(200)}}.Build();
  // In the last row the default form has 154 bytes but stores a FORM length of 200. The find must
  // be 8 + 200 = 208 bytes, which the 100 bytes added behind it leave room for.
  const MeasureCase cases[] = {
      {"AIFF with data after it", Then(aiff, Junk), Found(aiff, IffForm::Aiff)},
      {"AIFF that is the whole file", aiff, Found(aiff, IffForm::Aiff)},
      {"16-bit stereo AIFF", Then(stereo, Junk), Found(stereo, IffForm::Aiff)},
      {"AIFF-C with its version chunk", Then(aifc, Junk), Found(aifc, IffForm::AiffC)},
      {"8SVX with its name", Then(svx, Junk), Found(svx, IffForm::Svx8, Text("demo"))},
      {"the size comes from the FORM length, not from the chunks",
       Then(IffFixture{.StoredFormLength = 200}.Build(), std::vector<std::uint8_t>(100, 1)),
       IffFind{.Size = 208, .Form = IffForm::Aiff}},
  };
  for (const MeasureCase& row : cases) Check(row);
}

// Chunks start at even offsets. The name "Bel" takes 8 + 3 bytes from offset 12 and ends at 23, so
// COMM is at 24; a walk without the pad would read its header one byte too early and miss it.
TEST(MeasureIff, OddLengthsArePaddedToEven) {
  // A name of odd length before the common chunk: the walk finds COMM only after the pad byte.
  const auto oddName = IffFixture{.Chunks = {Name("Bel"), AiffComm(), Ssnd()}}.Build();
  // Odd sample data last, its pad byte in the file but not in the FORM length.
  const IffFixture oddLast{.Chunks = {AiffComm(99), Ssnd(99)},
                           .StoredFormLength = 4 + 26 + 8 + 107};
  // The stored length is 145, so the form ends at 153 and its pad byte makes 154. Without the pad
  // the file has just 153 bytes, and the size must then be 153 instead of a drop for the one
  // absent byte.
  const auto withPad = oddLast.Build();
  const auto withoutPad = Cut(withPad, 1);
  const MeasureCase cases[] = {
      {"an odd chunk is followed by its pad byte", Then(oddName, Junk),
       Found(oddName, IffForm::Aiff, Text("Bel"))},
      {"an odd FORM length is rounded up over the pad byte", Then(withPad, Junk),
       Found(withPad, IffForm::Aiff)},
      {"an odd form at the very end of the file without its pad byte", withoutPad,
       Found(withoutPad, IffForm::Aiff)},
  };
  for (const MeasureCase& row : cases) Check(row);
}

TEST(MeasureIff, OtherFormTypesAndFormsWithoutTheirChunkAreDropped) {
  // AIFF and AIFF-C need COMM, 8SVX needs VHDR, and one does not stand in for the other. COMM
  // takes 8 + 18 bytes: a FORM length of 4 + 8 + 108 ends just before it, and one of 4 + 8 + 17
  // ends one byte inside its data. The bytes are in the file in both rows, so it is the form's end
  // that counts, not the file's.
  const MeasureCase cases[] = {
      {"a picture, though it holds a COMM chunk",
       Then(IffFixture{.FormType = "ILBM"}.Build(), Junk), std::nullopt},
      {"a form type in lower case", Then(IffFixture{.FormType = "aiff"}.Build(), Junk),
       std::nullopt},
      {"AIFF without COMM", Then(IffFixture{.Chunks = {Ssnd()}}.Build(), Junk), std::nullopt},
      {"AIFF with only a voice header", Then(IffFixture{.Chunks = {Vhdr(), Ssnd()}}.Build(), Junk),
       std::nullopt},
      {"AIFF-C without COMM",
       Then(IffFixture{.FormType = "AIFC", .Chunks = {AifcFver(), Ssnd()}}.Build(), Junk),
       std::nullopt},
      {"8SVX with a common chunk but no voice header",
       Then(IffFixture{.FormType = "8SVX", .Chunks = {AiffComm(), Body()}}.Build(), Junk),
       std::nullopt},
      {"a form of no chunks", Then(IffFixture{.Chunks = {}}.Build(), Junk), std::nullopt},
      {"COMM after the end of the FORM length",
       Then(IffFixture{.Chunks = {Ssnd(), AiffComm()}, .StoredFormLength = 4 + 8 + 108}.Build(),
            Junk),
       std::nullopt},
      {"COMM whose data run past the end of the FORM length",
       Then(IffFixture{.Chunks = {AiffComm()}, .StoredFormLength = 4 + 8 + 17}.Build(), Junk),
       std::nullopt},
      {"a FORM length too short for the form type",
       Then(IffFixture{.StoredFormLength = 3}.Build(), Junk), std::nullopt},
  };
  for (const MeasureCase& row : cases) Check(row);
}

TEST(MeasureIff, AFormThatRunsPastTheEndOfTheFileIsDropped) {
  const auto aiff = IffFixture{}.Build();
  // The even row stores 152, so the form ends at 160 in a file of 159 bytes. The odd row stores
  // 151 and ends at 159 in a file of 158. An odd form may lack its pad byte at the end of the
  // file, but no byte of its stored length.
  const MeasureCase cases[] = {
      {"one byte of the last chunk missing", Cut(aiff, 1), std::nullopt},
      {"a FORM length of all bits set", ByteBuilder().Append(aiff).PutBe32At(4, 0xFFFFFFFF).Build(),
       std::nullopt},
      {"an even FORM length one byte past the end",
       Then(IffFixture{.StoredFormLength = 4 + 26 + 116 + 6}.Build(), Text("12345")), std::nullopt},
      {"an odd FORM length one byte past the end",
       Then(IffFixture{.StoredFormLength = 4 + 26 + 116 + 5}.Build(), Text("1234")), std::nullopt},
  };
  for (const MeasureCase& row : cases) Check(row);
}

TEST(MeasureIff, DropsTheHitWhenAReadFallsShort) {
  const auto aiff = IffFixture{}.Build();
  const auto named = IffFixture{.Chunks = {AiffComm(), Ssnd(), Name("a name")}}.Build();
  // Keeps the bytes that can be read apart from the size the file is said to have, so that a form
  // can pass the check against the room and still fail in a later read.
  struct ShortCase {
    const char* Name;
    std::vector<std::uint8_t> Readable;  // the bytes the reader can give
    std::int64_t Room;                   // what the scanned file's size says
  };
  // The readable parts end after 11 bytes, inside the form type; after 16, halfway through the
  // first chunk header; and 3 bytes before the end of the name. In the last row COMM has been
  // found by then, yet the hit is dropped whole instead of being returned without a title.
  const ShortCase cases[] = {
      {"the file ends inside the form type", Cut(aiff, aiff.size() - 11), 11},
      {"a chunk header cannot be read", Cut(aiff, aiff.size() - 16), SizeOf(aiff)},
      {"the name's text cannot be read", Cut(named, 3), SizeOf(named)},
  };
  for (const ShortCase& row : cases) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(MeasureIff(ReaderOver(row.Readable), row.Room), std::nullopt);
  }
}

TEST(MeasureIff, TheTitleIsTheFirstNameChunkInsideTheForm) {
  const std::string longName(IffTitleMaxWidth + 10, 'n');
  const auto noName = IffFixture{}.Build();
  const auto nameLast = IffFixture{.Chunks = {AiffComm(), Ssnd(), Name("last")}}.Build();
  const auto twoNames = IffFixture{.Chunks = {Name("first"), Name("second"), AiffComm()}}.Build();
  const auto empty = IffFixture{.Chunks = {Name(""), AiffComm(), Ssnd()}}.Build();
  const auto tooLong = IffFixture{.Chunks = {Name(longName), AiffComm()}}.Build();
  // The data are given as bytes because Name takes text, where a literal would end at the zero.
  const auto zeros = IffFixture{.Chunks = {{.Id = "NAME", .Data = {'a', 0, 'b'}}, AiffComm()}};
  const auto zerosBytes = zeros.Build();
  // The name's data run past the FORM length: the walk ends there, with COMM already found.
  const auto outside =
      IffFixture{.Chunks = {AiffComm(), Name("outside")}, .StoredFormLength = 4 + 26 + 8 + 3}
          .Build();
  // No NAME chunk gives no title, while an empty one gives a title of no bytes. In the last row
  // the FORM length is 4 + 26 + 8 + 3 = 41, so the size is 8 + 41 and one pad byte, 50, although
  // the name's data go on behind it.
  const MeasureCase cases[] = {
      {"no NAME chunk, no title", Then(noName, Junk), Found(noName, IffForm::Aiff)},
      {"NAME after the sound data", Then(nameLast, Junk),
       Found(nameLast, IffForm::Aiff, Text("last"))},
      {"the first of two names", Then(twoNames, Junk),
       Found(twoNames, IffForm::Aiff, Text("first"))},
      {"an empty name is an empty title", Then(empty, Junk),
       Found(empty, IffForm::Aiff, std::vector<std::uint8_t>{})},
      {"a long name is cut to the title width", Then(tooLong, Junk),
       Found(tooLong, IffForm::Aiff, Text(longName.substr(0, IffTitleMaxWidth)))},
      {"zero bytes in the name are kept", Then(zerosBytes, Junk),
       Found(zerosBytes, IffForm::Aiff, std::vector<std::uint8_t>{'a', 0, 'b'})},
      {"a name cut off by the FORM length is no title", Then(outside, Junk),
       IffFind{.Size = 4 + 26 + 8 + 3 + 8 + 1, .Form = IffForm::Aiff}},
  };
  for (const MeasureCase& row : cases) Check(row);
}

// The walk goes as far as the FORM length, up to its bound: a common chunk or a name after
// thousands of other chunks is found, one past the form's end or the bound is not.
TEST(MeasureIff, TheChunkWalkGoesToTheEndOfTheFormUpToItsBound) {
  // Puts COMM behind the given number of chunks without data, 8 bytes each, so COMM is chunk
  // number count + 1 of the walk.
  const auto afterEmptyChunks = [](std::int64_t count) {
    IffFixture fixture{
        .Chunks = std::vector<IffChunk>(static_cast<std::size_t>(count), IffChunk{.Id = "APPL"})};
    fixture.Chunks.push_back(AiffComm());
    return fixture.Build();
  };
  // COMM is the last chunk that the bound still admits here; the row with one more empty chunk
  // must be dropped.
  const auto lastWithin = afterEmptyChunks(IffMaxChunksMeasured - 1);
  constexpr int Many = 5000;
  const std::vector<IffChunk> empty(Many, IffChunk{.Id = "APPL"});
  IffFixture late{.Chunks = empty};
  late.Chunks.push_back(AiffComm());
  IffFixture named{.Chunks = empty};
  // COMM goes in front here, so the walk has to carry on for the title after it has what the kind
  // requires.
  named.Chunks.insert(named.Chunks.begin(), AiffComm());
  named.Chunks.push_back(Name("far"));
  const std::vector<std::uint8_t> lateBytes = late.Build();
  IffFixture outside = late;
  // The form now ends right behind COMM's header, 4 + 40,000 + 8 = 40,012 bytes after the length
  // field. Finding the id is not enough: the data must lie inside the form as well.
  outside.StoredFormLength = static_cast<std::uint32_t>(4 + Many * 8 + 8);  // COMM's header only
  const std::vector<std::uint8_t> namedBytes = named.Build();
  const MeasureCase cases[] = {
      {"COMM after 5,000 chunks", lateBytes, Found(lateBytes, IffForm::Aiff)},
      {"NAME after 5,000 chunks", namedBytes, Found(namedBytes, IffForm::Aiff, Text("far"))},
      {"COMM cut off by the FORM length", Then(outside.Build(), Junk), std::nullopt},
      {"COMM as the last chunk within the bound", lastWithin, Found(lastWithin, IffForm::Aiff)},
      {"COMM one chunk beyond the bound", afterEmptyChunks(IffMaxChunksMeasured), std::nullopt},
  };
  for (const MeasureCase& row : cases) Check(row);
}

// Crafted forms inside forms: 20-byte chunks, each holding a "FORM" header whose form runs to
// the end of the file, where the one common chunk is. Every hit walks the chunks of all the
// forms after it; with the memo, each steps at most IffChunksPerJump chunks before it joins the
// runs remembered and jumps, with the same finds.
TEST(MeasureIff, HitsOnFormsThatShareTheirChunksCrossThemInJumps) {
  constexpr std::size_t Forms = 3000;
  constexpr std::size_t Unit = 20;  // "APPL", length 12, then "FORM", its length, "AIFF"
  // Of this form just the COMM chunk is used: the first 12 bytes, "FORM", length and type, are
  // left off, which is the 12 subtracted from the size.
  const std::vector<std::uint8_t> comm = IffFixture{.Chunks = {AiffComm()}}.Build();
  const std::size_t size = Forms * Unit + comm.size() - 12;
  ByteBuilder file;
  for (std::size_t form = 0; form < Forms; ++form) {
    // The hit is the "FORM" inside the data of an "APPL" chunk. Its own 12 bytes end where the
    // next 20-byte unit starts, so its walk falls into step with the walks of the other hits.
    const std::size_t hit = form * Unit + 8;
    file.Ascii("APPL").Be32(12).Ascii("FORM").Be32(static_cast<std::uint32_t>(size - hit - 8));
    file.Ascii("AIFF");
  }
  const std::vector<std::uint8_t> bytes =
      file.Append(std::vector<std::uint8_t>(comm.begin() + 12, comm.end())).Build();
  ASSERT_EQ(bytes.size(), size);
  // One memo serves all hits, and From(hit) ties each walk to its place in the file. The readers
  // start at 0 for each hit, so without that offset the same chunk would have a different position
  // in each walk.
  ChainMemo memo;
  std::size_t reads = 0;
  // The added Forms pays for the first walk, which has nothing to jump over and steps on 2,999
  // "APPL" chunks and COMM. Walked afresh, the hits together would take about 4.5 million steps.
  const std::size_t budget = Forms * (4 + 2 * IffChunksPerJump) + Forms;
  for (std::size_t form = 0; form < Forms; ++form) {
    const auto hit = static_cast<std::int64_t>(form * Unit + 8);
    const std::vector<std::uint8_t> rest(bytes.begin() + hit, bytes.end());
    const std::optional<IffFind> find =
        MeasureIff(BudgetedReaderOver(rest, budget, reads), SizeOf(rest), memo.From(hit));
    ASSERT_TRUE(find) << form;
    EXPECT_EQ(find->Size, SizeOf(rest)) << form;
  }
  EXPECT_EQ(Measure(std::vector<std::uint8_t>(bytes.begin() + 8, bytes.end()))->Size,
            SizeOf(bytes) - 8)
      << "the same without the memo";
}

TEST(MeasureIff, SizesBeyondFourGibibytesDoNotWrap) {
  // COMM, then sound data whose length reaches the end of a FORM length of all bits set; only
  // the two chunk headers are read.
  constexpr std::uint32_t AllBits = 0xFFFFFFFF;
  const auto header =
      IffFixture{.Chunks = {AiffComm(), {.Id = "SSND", .StoredLength = AllBits - 4 - 26 - 8}},
                 .StoredFormLength = AllBits}
          .Build();
  // The stored length is odd, so the size is 4,294,967,295 + 8 + 1 = 4,294,967,304, which would
  // wrap to 8 in 32 bits.
  constexpr std::int64_t Size = std::int64_t{AllBits} + 8 + 1;
  EXPECT_EQ(MeasureIff(ReaderOver(header), Size), (IffFind{.Size = Size, .Form = IffForm::Aiff}));
  // One byte less than Size would lack just the pad byte, which is allowed at the end of a file.
  // Two less cuts into the form itself.
  EXPECT_EQ(MeasureIff(ReaderOver(header), Size - 2), std::nullopt);
}

TEST(IffKindLine, EachFormHasItsKindAndExtension) {
  struct KindCase {
    IffForm Form;
    std::string_view Kind;
    std::string_view Extension;
  };
  // The texts are compared whole, so a change of wording in IffKindLine has to be made here too.
  const KindCase cases[] = {
      {IffForm::Aiff, "Найден AIFF", ".aiff"},
      {IffForm::AiffC, "Найден AIFF-C", ".aifc"},
      {IffForm::Svx8, "Найден IFF 8SVX", ".8svx"},
  };
  for (const KindCase& row : cases) {
    SCOPED_TRACE(row.Kind);
    EXPECT_EQ(IffKindLine(row.Form), row.Kind);
    EXPECT_EQ(IffExtension(row.Form), row.Extension);
  }
}

}  // namespace
}  // namespace testing
}  // namespace zephran
