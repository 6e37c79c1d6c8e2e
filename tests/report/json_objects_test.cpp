/*
 * Checks the builders of the JSON lines by parsing their output back and comparing the resulting
 * objects. The first test goes through the kinds of line one by one and pins down their exact
 * fields; the second feeds in names and titles that are not UTF-8 and expects them under other
 * keys in base64. Comparing parsed objects leaves the order of the fields open, so the one place
 * that matters, the type at the front, is checked on the raw text.
 */
#include "report/json_objects.h"

#include <gtest/gtest.h>

#include <string>

#include "support/json_parse.h"

namespace zephran::testing {
namespace {

// Whole objects are compared, so an added field fails as surely as a missing one. A packer, title
// or channel count that isn't known must be there as null rather than be left out, so a script
// finds the same keys in each line of a type.
TEST(JsonObjects, EachObjectHasItsTypeAndExactlyItsFields) {
  // The length of 14 keeps the two zero bytes after the twelve visible characters; without it the
  // string would end at the first. They are valid UTF-8, so the title is expected as text with
  // both zeros intact.
  const std::string title("Space Debris\0\0", 14);
  struct Row {
    const char* Name;
    std::string Line;
    JsonObject Expected;
  };
  // Offsets and byte counts must survive beyond 32 bits: 5 << 30 is 5368709120, and the end line
  // carries 6000000000 saved bytes.
  const Row rows[] = {
      {"file",
       JsonFileLine("games/GAME.DAT", 70536),
       {{"type", JsonText("file")},
        {"path", JsonText("games/GAME.DAT")},
        {"size", JsonNumber(70536)}}},
      {"executable with a packer",
       JsonExecutableLine("PKLITE"),
       {{"type", JsonText("executable")}, {"packer", JsonText("PKLITE")}}},
      {"executable without one",
       JsonExecutableLine(std::nullopt),
       {{"type", JsonText("executable")}, {"packer", JsonNull()}}},
      {"find with title and channels",
       JsonFindLine({.Path = "GAME.DAT",
                     .Kind = "MOD",
                     .Extension = ".mod",
                     .Offset = 4096,
                     .Size = 2108,
                     .Title = title,
                     .Channels = 8}),
       {{"type", JsonText("find")},
        {"path", JsonText("GAME.DAT")},
        {"kind", JsonText("MOD")},
        {"extension", JsonText(".mod")},
        {"offset", JsonNumber(4096)},
        {"size", JsonNumber(2108)},
        {"title", JsonText(title)},
        {"channels", JsonNumber(8)}}},
      {"find without either",
       JsonFindLine(
           {.Path = "GAME.DAT", .Kind = "WAV", .Extension = ".wav", .Offset = 0, .Size = 10008}),
       {{"type", JsonText("find")},
        {"path", JsonText("GAME.DAT")},
        {"kind", JsonText("WAV")},
        {"extension", JsonText(".wav")},
        {"offset", JsonNumber(0)},
        {"size", JsonNumber(10008)},
        {"title", JsonNull()},
        {"channels", JsonNull()}}},
      {"find beyond 4 GiB",
       JsonFindLine({.Path = "big.img",
                     .Kind = "XM",
                     .Extension = ".xm",
                     .Offset = std::int64_t{5} << 30,
                     .Size = 336}),
       {{"type", JsonText("find")},
        {"path", JsonText("big.img")},
        {"kind", JsonText("XM")},
        {"extension", JsonText(".xm")},
        {"offset", JsonNumber(std::int64_t{5} << 30)},
        {"size", JsonNumber(336)},
        {"title", JsonNull()},
        {"channels", JsonNull()}}},
      {"begin",
       JsonBeginLine("5.0 beta 2"),
       {{"type", JsonText("begin")},
        {"version", JsonText("5.0 beta 2")},
        {"format", JsonNumber(1)}}},
      {"overwrite question",
       JsonQuestionLine("overwrite", "mus_3.xm"),
       {{"type", JsonText("question")},
        {"about", JsonText("overwrite")},
        {"name", JsonText("mus_3.xm")}}},
      {"complete save",
       JsonSavedLine({.Name = "mus_0.wav",
                      .Complete = true,
                      .Path = "GAME.DAT",
                      .Offset = 435,
                      .Kind = "WAV"}),
       {{"type", JsonText("saved")},
        {"name", JsonText("mus_0.wav")},
        {"complete", JsonBool(true)},
        {"path", JsonText("GAME.DAT")},
        {"offset", JsonNumber(435)},
        {"kind", JsonText("WAV")}}},
      {"cut-short save",
       JsonSavedLine({.Name = "mus_12.s3m",
                      .Complete = false,
                      .Path = "big.img",
                      .Offset = std::int64_t{5} << 30,
                      .Kind = "S3M"}),
       {{"type", JsonText("saved")},
        {"name", JsonText("mus_12.s3m")},
        {"complete", JsonBool(false)},
        {"path", JsonText("big.img")},
        {"offset", JsonNumber(std::int64_t{5} << 30)},
        {"kind", JsonText("S3M")}}},
      {"error",
       JsonErrorLine("Ошибка чтения", "GAME.DAT"),
       {{"type", JsonText("error")},
        {"message", JsonText("Ошибка чтения")},
        {"path", JsonText("GAME.DAT")}}},
      {"end",
       JsonEndLine(255,
                   {.Files = 3, .Finds = 7, .Saved = 2, .BytesSaved = 6000000000, .Errors = 1}),
       {{"type", JsonText("end")},
        {"exit", JsonNumber(255)},
        {"files", JsonNumber(3)},
        {"finds", JsonNumber(7)},
        {"saved", JsonNumber(2)},
        {"bytes_saved", JsonNumber(6000000000)},
        {"errors", JsonNumber(1)}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    const ParsedLines parsed = ParseJsonLines(row.Line);
    // Stops here when the text doesn't parse, as the checks below index into the objects.
    ASSERT_EQ(parsed.Error, "") << row.Line;
    // A builder gives exactly one object per call.
    ASSERT_EQ(parsed.Objects.size(), 1u);
    EXPECT_EQ(parsed.Objects[0], row.Expected);
    // With a start position of 0, rfind can match only at the front, so this is a prefix test. It
    // is made on the raw line because the parsed object is looked up by key and no longer shows
    // which field came first.
    EXPECT_EQ(row.Line.rfind("{\"type\":", 0), 0u) << "type comes first";
  }
}

// The bytes move to a key of their own, path_bytes or title_bytes, and the plain key disappears,
// so a reader can tell from the key whether to decode. Each value is judged by itself: the kind
// and the message in the same objects are still text.
TEST(JsonObjects, PathsAndTitlesThatAreNoUtf8AreGivenInBase64) {
  // The byte FFh occurs in no UTF-8 text, so this one byte turns the whole path into base64, the
  // escape character included.
  const std::string path = "evil\x1b[2J\xff.dat";
  // Five letters and a zero byte; the length of 6 keeps that zero, which must come back from the
  // decoding too.
  const std::string title("\x8c\xe3\xa7\xae\xad\0", 6);  // "Музон" in code page 866
  // The four lines are simply joined, so each has to end its own line for the parser to find four
  // objects. The find comes last and is therefore object 3 below.
  const ParsedLines parsed = ParseJsonLines(
      JsonFileLine(path, 1) + JsonErrorLine("Не могу открыть файл", path) +
      JsonSavedLine({.Name = "mus_0.s3m", .Path = path, .Kind = "S3M"}) +
      JsonFindLine({.Path = path, .Kind = "S3M", .Extension = ".s3m", .Title = title}));
  ASSERT_EQ(parsed.Error, "");
  ASSERT_EQ(parsed.Objects.size(), 4u);
  for (const JsonObject& object : parsed.Objects) {
    SCOPED_TRACE(object.at("type").Text);
    // Both forms at once would leave it open which one counts, so the plain key must be gone.
    EXPECT_EQ(object.count("path"), 0u);
    ASSERT_EQ(object.count("path_bytes"), 1u);
    EXPECT_EQ(DecodeBase64(object.at("path_bytes").Text), path);
  }
  // Of the four lines only the find carries a title.
  const JsonObject& find = parsed.Objects[3];
  EXPECT_EQ(find.count("title"), 0u);
  ASSERT_EQ(find.count("title_bytes"), 1u);
  EXPECT_EQ(DecodeBase64(find.at("title_bytes").Text), title);
}

}  // namespace
}  // namespace zephran::testing
