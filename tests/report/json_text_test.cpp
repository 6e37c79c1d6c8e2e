/*
 * Checks Base64, JsonString and JsonLine, partly against exact text and partly by a round trip.
 * For the round trip a line is built with JsonLine, ParseOne passes it to ParseJsonLines, and the
 * object that comes back is compared with the input. Exact text is used where a parsed object
 * would hide the difference, as with escapes, field order and the final newline. The last test
 * turns to the parser itself and feeds it lines it must refuse.
 */
#include "report/json_text.h"

#include <gtest/gtest.h>

#include <string>

#include "support/json_parse.h"

namespace zephran::testing {
namespace {

// The one object of a line, as the parser read it.
JsonObject ParseOne(const std::string& line) {
  const ParsedLines parsed = ParseJsonLines(line);
  // EXPECT and not ASSERT, because gtest's fatal checks need a function that returns void. A
  // failure is recorded and the function goes on.
  EXPECT_EQ(parsed.Error, "") << line;
  EXPECT_EQ(parsed.Objects.size(), 1u) << line;
  // Reached even after a failed parse, so an empty list must not be indexed; the caller then gets
  // an object without keys.
  return parsed.Objects.empty() ? JsonObject{} : parsed.Objects[0];
}

TEST(Base64, GivesTheStandardEncodingWithPadding) {
  struct Row {
    std::string Bytes;
    const char* Encoded;
  };
  // Lengths 0 to 6 cover each remainder by three: "f" leaves one byte and gets two "=", "fo"
  // leaves two and gets one, "foo" gets none. The last two rows reach the digits "+" and "/": 00
  // FF FE splits into the six-bit values 0, 15, 63, 62, thus "AP/+". That row gives its length
  // because a plain literal would end at the zero byte.
  const Row rows[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\0\xff\xfe", 3), "AP/+"},
      {"\xfb\xff", "+/8="},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Encoded);
    EXPECT_EQ(Base64(row.Bytes), row.Encoded);
  }
}

TEST(JsonString, EveryCharacterReadsBackAsItWas) {
  std::string text;
  for (int byte = 0; byte < 0x80; ++byte) text += static_cast<char>(byte);
  // Beyond ASCII: two C1 controls, the no-break space, the separators U+2028 and U+2029, a
  // character of four bytes, and U+FFFF, which is valid UTF-8 and so must not be replaced.
  text +=
      "Музон ёж \xc2\x85\xc2\x9b\xc2\xa0 \xe2\x80\xa8\xe2\x80\xa9 \xf0\x9f\x8e\xb5 \xef\xbf\xbf";
  const JsonObject object = ParseOne(JsonLine("t").String("text", text).Finish());
  EXPECT_EQ(object.at("text"), JsonText(text));
}

TEST(JsonString, NoByteOfTheLineCanDriveATerminalOrEndAJavaScriptString) {
  std::string text;
  for (int byte = 0; byte < 0x80; ++byte) text += static_cast<char>(byte);
  text += "\xc2\x80\xc2\x9b\xc2\x9f\xe2\x80\xa8\xe2\x80\xa9";
  const std::string line = JsonString(text);
  for (std::size_t i = 0; i < line.size(); ++i) {
    SCOPED_TRACE(i);
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and would count
    // as below 0x20.
    const auto byte = static_cast<unsigned char>(line[i]);
    EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << "a control byte";
    // U+0080 to U+009F are C2 80 to C2 9F in UTF-8, so C2 before a byte below A0 is a C1 control,
    // while C2 A0 is not.
    EXPECT_FALSE(byte == 0xC2 && i + 1 < line.size() &&
                 static_cast<unsigned char>(line[i + 1]) < 0xA0)
        << "a C1 control";
  }
  EXPECT_EQ(line.find("\xe2\x80\xa8"), std::string::npos);
  EXPECT_EQ(line.find("\xe2\x80\xa9"), std::string::npos);
  // The loop alone would also pass if the characters were dropped; these lines ask for their
  // escapes.
  EXPECT_NE(line.find("\\u001b"), std::string::npos);
  EXPECT_NE(line.find("\\u2028"), std::string::npos);
  EXPECT_NE(line.find("\\u009b"), std::string::npos);
}

TEST(JsonString, WritesTheShortEscapesWhereJsonHasThem) {
  EXPECT_EQ(JsonString("a\"b\\c\nd\re\tf\bg\fh/"), R"("a\"b\\c\nd\re\tf\bg\fh/")");
  // JSON demands an escape below 0x20 but not for 0x7F, which is escaped here all the same.
  EXPECT_EQ(JsonString(std::string("\0\x1f\x7f", 3)), R"("\u0000\u001f\u007f")");
}

TEST(JsonString, ReplacesEachByteThatIsNoUtf8) {
  struct Row {
    const char* Name;
    std::string Bytes;
    std::string ReadBack;
  };
  // Each bad byte gives one U+FFFD (EF BF BD), not each bad sequence: ED A0 80 reads back as three
  // of them, the cut off E2 82 as two. The first literal is split because "\xff" would take the
  // "b" as another hex digit.
  const Row rows[] = {
      {"lone byte",
       "a\xff"
       "b",
       "a\xef\xbf\xbd"
       "b"},
      {"overlong", "\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},
      {"surrogate", "\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"cut off", "\xe2\x82", "\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    const JsonObject object = ParseOne(JsonLine("t").String("s", row.Bytes).Finish());
    EXPECT_EQ(object.at("s"), JsonText(row.ReadBack));
  }
}

TEST(JsonLine, GivesBytesFromOutsideAsTextOrElseAsBase64UnderTheirOwnKey) {
  struct Row {
    const char* Name;
    std::string Bytes;
    bool AsText;
  };
  const Row rows[] = {
      {"ASCII", "GAME.DAT", true},
      {"Cyrillic", "музоны/ёж.dat", true},
      {"controls are still text", "a\x1b[2J\nb", true},
      {"empty", "", true},
      {"a byte that is no UTF-8", "evil\xff.dat", false},
      {"a code page 866 title", std::string("\x8c\xe3\xa7\xae\xad\0\0", 7), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    const JsonObject object =
        ParseOne(JsonLine("t").Text("path", "path_bytes", row.Bytes).Finish());
    if (row.AsText) {
      // Compares the whole object, so a "path_bytes" field beside "path" would fail too.
      EXPECT_EQ(object, (JsonObject{{"type", JsonText("t")}, {"path", JsonText(row.Bytes)}}));
    } else {
      // Fatal, so that the lookup by key below is not reached without the key.
      ASSERT_EQ(object.count("path"), 0u);
      ASSERT_EQ(object.count("path_bytes"), 1u);
      EXPECT_EQ(DecodeBase64(object.at("path_bytes").Text), row.Bytes);
    }
  }
}

TEST(JsonLine, KeepsTheFieldsInTheOrderAddedWithTypeFirst) {
  const std::string line = JsonLine("x")
                               .Number("n", -5)
                               .Boolean("yes", true)
                               .Boolean("no", false)
                               .Null("none")
                               .NumberOrNull("absent", std::nullopt)
                               .TextOrNull("t", "t_bytes", std::nullopt)
                               .NumberOrNull("big", std::int64_t{1} << 40)
                               .Finish();
  // A missing value is written as null, not left out; for TextOrNull the null goes under the first
  // key and "t_bytes" does not appear. The last number is 2 to the power 40, which would not fit
  // in 32 bits.
  EXPECT_EQ(line, R"({"type":"x","n":-5,"yes":true,"no":false,"none":null,"absent":null,"t":null,)"
                  R"("big":1099511627776})"
                  "\n");
  const JsonObject object = ParseOne(line);
  EXPECT_EQ(object.at("n"), JsonNumber(-5));
  EXPECT_EQ(object.at("yes"), JsonBool(true));
  EXPECT_EQ(object.at("none"), JsonNull());
  EXPECT_EQ(object.at("big"), JsonNumber(1099511627776));
}

// The checks above are only as strict as the parser that reads the lines back.
TEST(JsonLinesParser, RejectsWhatIsNotStrictFlatJsonLines) {
  struct Row {
    const char* Name;
    std::string Text;
  };
  // Some rows, such as the fraction and the nested object, are valid JSON; the parser refuses them
  // because it takes a narrower form.
  const Row rows[] = {
      {"a raw control byte in a string", "{\"a\":\"x\x1by\"}\n"},
      {"no line end after the last line", "{\"a\":1}"},
      {"a key twice", "{\"a\":1,\"a\":2}\n"},
      {"a fraction", "{\"a\":1.5}\n"},
      {"NaN", "{\"a\":NaN}\n"},
      {"no object", "[1]\n"},
      {"a nested object", "{\"a\":{}}\n"},
      {"an empty line", "{\"a\":1}\n\n"},
      {"bytes that are no UTF-8", "{\"a\":\"\xff\"}\n"},
      {"a lone surrogate escape", "{\"a\":\"\\ud800\"}\n"},
      {"bytes field that is no base64", "{\"path_bytes\":\"ab!c\"}\n"},
      {"two objects on one line", "{\"a\":1}{\"b\":2}\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_NE(ParseJsonLines(row.Text).Error, "");
  }
  // The counterpart: a parser that refused everything would pass all the rows above.
  EXPECT_EQ(ParseJsonLines("{\"a\":1}\n{\"b\":\"\\u00e9\"}\n").Error, "");
}

}  // namespace
}  // namespace zephran::testing
