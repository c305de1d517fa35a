/*
 * Pins down how CodexJSON turns text into values and back: lookup, integer conversion, equality,
 * decoding limits and the exact bytes encode writes. Values are built by decode or a constructor
 * and compared with literals, so a change to escaping, number format or key order shows up here.
 * Bad input to decode and numbers that encode cannot write both end in CodexJSONError.
 */
#include "CodexJSON.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(CodexJSON, KeyLookupYieldsNullForExplicitNullMissingKeyAndNonObject) {
  CodexJSON obj = CodexJSON::decode(R"({"a":null,"b":1})");
  EXPECT_TRUE(obj["a"].isNull());
  EXPECT_TRUE(obj["zzz"].isNull());
  EXPECT_EQ(obj["b"], CodexJSON(1));
  // A string key does not index an array: "0" gives null, not the element 1.
  EXPECT_TRUE(CodexJSON::decode("[1,2]")["0"].isNull());
  EXPECT_TRUE(CodexJSON("text")["a"].isNull());
}

TEST(CodexJSON, IntAcceptsOnlyIntegralNumbersInSigned64BitRange) {
  struct Case {
    CodexJSON value;
    std::optional<int64_t> expected;
  };
  // Values such as 1e19 and infinity have to be turned away before any cast, because converting a
  // double outside the range of int64_t is undefined in C++. The lowest value, -2^63, is exact as
  // a double and stays in.
  const Case cases[] = {
      {CodexJSON(3), 3},
      {CodexJSON::decode("3.0"), 3},
      {CodexJSON(3.5), std::nullopt},
      {CodexJSON("3"), std::nullopt},
      {CodexJSON(true), std::nullopt},
      {CodexJSON(1e19), std::nullopt},
      {CodexJSON(9223372036854775808.0), std::nullopt},  // 2^63 itself is out
      {CodexJSON(-9223372036854775808.0), std::numeric_limits<int64_t>::min()},
      {CodexJSON(-0.0), 0},
      {CodexJSON(std::nan("")), std::nullopt},
      {CodexJSON(std::numeric_limits<double>::infinity()), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value.asInt(), c.expected);
}

TEST(CodexJSON, EqualityComparesCaseAndPayload) {
  // Member order in an object does not count, while element order in an array does.
  EXPECT_EQ(CodexJSON::decode(R"({"a":1,"b":[true,null]})"), CodexJSON::decode(R"({"b":[true,null],"a":1})"));
  EXPECT_NE(CodexJSON::decode("[1,2]"), CodexJSON::decode("[2,1]"));
  EXPECT_NE(CodexJSON(1), CodexJSON(true));
  EXPECT_NE(CodexJSON("1"), CodexJSON(1));
  EXPECT_EQ(CodexJSON(0.0), CodexJSON(-0.0));
  EXPECT_NE(CodexJSON(std::nan("")), CodexJSON(std::nan("")));
  EXPECT_EQ(CodexJSON(nullptr), CodexJSON());
  // "é" precomposed and decomposed are canonically equivalent texts.
  EXPECT_EQ(CodexJSON("caf\xC3\xA9"), CodexJSON("cafe\xCC\x81"));
  EXPECT_NE(CodexJSON("cafe"), CodexJSON("caf\xC3\xA9"));
}

TEST(CodexJSON, DecodesEachCaseAndBareScalars) {
  EXPECT_EQ(CodexJSON::decode("true").kind(), CodexJSON::Kind::boolean);
  EXPECT_EQ(CodexJSON::decode("1").kind(), CodexJSON::Kind::number);
  EXPECT_EQ(CodexJSON::decode(R"("true")").kind(), CodexJSON::Kind::string);
  EXPECT_EQ(CodexJSON::decode("null").kind(), CodexJSON::Kind::null);
  EXPECT_EQ(CodexJSON::decode("[]").kind(), CodexJSON::Kind::array);
  EXPECT_EQ(CodexJSON::decode(" {} ").kind(), CodexJSON::Kind::object);
  // The two escapes are a surrogate pair for the single code point U+1F600, so they must join into
  // one four-byte sequence.
  EXPECT_EQ(*CodexJSON::decode(R"("a\u00e9\ud83d\ude00")").stringValue(), "a\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(CodexJSON, DecodeRejectsMalformedText) {
  // "1 2" is a complete value followed by more text, and the two strings with raw bytes are well
  // quoted but not UTF-8.
  for (const char* bad : {"", "{", "[1,]", "tru", "{\"a\" 1}", "1 2", "\"\xff\"", "\"\xC3\"", "NaN", "'x'"}) {
    EXPECT_THROW(CodexJSON::decode(bad), CodexJSONError) << bad;
  }
}

TEST(CodexJSON, DecodeRefusesNestingBeyondTheLimit) {
  std::string ok(CodexJSON::maxDepth, '[');
  ok += std::string(CodexJSON::maxDepth, ']');
  EXPECT_NO_THROW(CodexJSON::decode(ok));
  // Nesting this deep must end in an exception, not in an exhausted stack.
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  EXPECT_THROW(CodexJSON::decode(deep), CodexJSONError);
}

TEST(CodexJSON, LargeIntegersRoundTripAsTheNearestDouble) {
  CodexJSON v = CodexJSON::decode("9007199254740993");  // 2^53 + 1
  // Doubles are 2 apart here, so 2^53 + 1 lies halfway between 2^53 and 2^53 + 2, and the tie goes
  // to the even significand, 2^53.
  EXPECT_EQ(*v.numberValue(), 9007199254740992.0);
  EXPECT_EQ(v.encode(), "9007199254740992");
}

TEST(CodexJSON, EncodesNumbersIntegralWithoutFractionOthersShortest) {
  struct Case {
    double number;
    const char* text;
  };
  // Negative zero loses its sign in the text, yet the read-back check holds because 0.0 == -0.0.
  // 1e300 is integral too but keeps its exponent.
  const Case cases[] = {{2, "2"}, {1.5, "1.5"}, {-0.0, "0"}, {0.1, "0.1"}, {-3, "-3"},
                        {1e300, "1e+300"}, {1e-7, "1e-07"}, {123456789012.0, "123456789012"}};
  for (const auto& c : cases) {
    EXPECT_EQ(CodexJSON(c.number).encode(), c.text);
    EXPECT_EQ(*CodexJSON::decode(CodexJSON(c.number).encode()).numberValue(), c.number);
  }
}

TEST(CodexJSON, EncodingANonFiniteNumberFails) {
  EXPECT_THROW(CodexJSON(std::nan("")).encode(), CodexJSONError);
  CodexJSON nested{{"a", CodexJSON::array({CodexJSON(std::numeric_limits<double>::infinity())})}};
  EXPECT_THROW(nested.encode(), CodexJSONError);
}

TEST(CodexJSON, EncodesStringsWithStandardEscapes) {
  CodexJSON s("a\"b\\c/d\n\t\x01\x7f\xC3\xA9");
  // The default form writes a slash as \/ and prettySorted leaves it bare. Both escape 0x01 but
  // pass 0x7f and the bytes of "é" through.
  EXPECT_EQ(s.encode(), "\"a\\\"b\\\\c\\/d\\n\\t\\u0001\x7f\xC3\xA9\"");
  EXPECT_EQ(s.encode(CodexJSON::prettySorted), "\"a\\\"b\\\\c/d\\n\\t\\u0001\x7f\xC3\xA9\"");
}

TEST(CodexJSON, OutputForms) {
  CodexJSON v = CodexJSON::decode(R"({"b":[1,{"d":"x/y"}],"a":{},"c":[]})");
  EXPECT_EQ(v.encode(CodexJSON::sorted), R"({"a":{},"b":[1,{"d":"x\/y"}],"c":[]})");
  EXPECT_EQ(v.encode(CodexJSON::prettySorted),
            "{\n"
            "  \"a\" : {},\n"
            "  \"b\" : [\n"
            "    1,\n"
            "    {\n"
            "      \"d\" : \"x/y\"\n"
            "    }\n"
            "  ],\n"
            "  \"c\" : []\n"
            "}");
}

TEST(CodexJSON, RoundTripsThroughText) {
  // The string under "u" begins with a NUL character, so it survives only if its length is carried
  // along instead of being found by a terminator.
  const char* text = R"({"arr":[1,-2.5,"s",null,true,false,{"k":[]}],"n":1e-300,"u":"\u0000x"})";
  CodexJSON v = CodexJSON::decode(text);
  EXPECT_EQ(CodexJSON::decode(v.encode()), v);
  EXPECT_EQ(CodexJSON::decode(v.encode(CodexJSON::prettySorted)), v);
}
