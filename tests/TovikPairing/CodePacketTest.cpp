/*
 * Pins the JSON text of CodePacket in both directions: one outer member names the case and holds
 * an object of Base64 strings. Encoding is compared as exact text, while decoding accepts extra
 * members and another order but needs exactly one known case with well-formed values.
 */
#include "TovikPairing/CodePacket.h"

#include <gtest/gtest.h>

#include "PairingTestSupport.h"

using namespace TovikPairing;
using namespace PairingTest;

namespace {

CodePacket decode(std::string_view text) { return decodeCodePacket(bytesOf(text)); }

// Gives the word "decoded" on success and the message on a CodePacketError. An exception of
// another type escapes and fails the test.
std::string decodeError(std::string_view text) {
  try {
    decode(text);
  } catch (const CodePacketError& e) {
    return e.what();
  }
  return "decoded";
}

}  // namespace

TEST(CodePacketTest, EncodesEachCaseInItsWireForm) {
  const std::pair<CodePacket, const char*> cases[] = {
      {CodeHello{bytesOf("A")}, R"({"hello":{"_0":"QQ=="}})"},
      {CodeChallenge{bytesOf("S"), bytesOf("BB")}, R"({"challenge":{"key":"QkI=","salt":"Uw=="}})"},
      {CodeProof{bytesOf("MMM")}, R"({"proof":{"_0":"TU1N"}})"},
      {CodeFinished{bytesOf("P"), {}}, R"({"finished":{"payload":"","proof":"UA=="}})"},
  };
  for (const auto& [packet, json] : cases) {
    // Member order counts in this comparison: key comes before salt and payload before proof. An
    // empty payload is still written, as an empty string.
    EXPECT_EQ(encodeCodePacket(packet), json);
    EXPECT_EQ(decode(json), packet) << json;
  }
}

TEST(CodePacketTest, IgnoresMembersOfOtherNamesAndOrder) {
  EXPECT_EQ(decode(R"({"version":2,"hello":{"extra":true,"_0":"QQ=="}})"), CodePacket(CodeHello{bytesOf("A")}));
  EXPECT_EQ(decode(R"({"challenge":{"salt":"Uw==","key":"QkI="}})"),
            CodePacket(CodeChallenge{bytesOf("S"), bytesOf("BB")}));
}

TEST(CodePacketTest, NeedsExactlyOneCaseMember) {
  // These hold no case, two cases and one unknown name. The unknown name is not counted, so the
  // third text also has zero cases.
  for (const char* text : {"{}", R"({"hello":{"_0":"QQ=="},"proof":{"_0":"QQ=="}})", R"({"other":1})"})
    EXPECT_EQ(decodeError(text), "Invalid number of keys found, expected one.") << text;
}

TEST(CodePacketTest, RefusesMalformedValues) {
  for (const char* text : {
           R"({"hello":{"_0":"QQ="}})",              // padding short
           R"({"hello":{"_0":"Q*=="}})",             // outside the alphabet
           R"({"hello":{"_0":"QQ==\n"}})",           // line break
           R"({"hello":{"_0":1}})",                  // not a string
           R"({"hello":{}})",                        // missing key
           R"({"hello":"QQ=="})",                    // not an object
           R"({"challenge":{"salt":"Uw=="}})",       // one of two keys
           R"({"finished":{"proof":"UA==","payload":null}})",
           R"(["hello"])", "not json", "", "{\"hello\":{\"_0\":\"\xff\"}}",
       }) {
    // The message is left open here. The last text holds the byte 0xFF, which is never valid
    // UTF-8, and it too must end in a CodePacketError.
    EXPECT_NE(decodeError(text), "decoded") << text;
  }
}
