#include "CodexMCPLineReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records what the reader reports, overflows as the line "<overflow>".
struct Recorder {
  std::vector<std::string> events;
  CodexMCPLineReader reader{[this](std::string_view l) { events.emplace_back(l); },
                            [this] { events.emplace_back("<overflow>"); }};
};

}  // namespace

TEST(CodexMCPLineReader, ReassemblesLinesAcrossChunksAndSplitsChunks) {
  Recorder r;
  r.reader.feed("{\"a\"");
  r.reader.feed(":1}\n{\"b\":2}\n\n{\"c\"");
  r.reader.feed(":3}\n \n");
  r.reader.feed("{\"last\":");
  r.reader.feed("\"line\"}");
  EXPECT_EQ(r.events, (std::vector<std::string>{"{\"a\":1}", "{\"b\":2}", "{\"c\":3}", " "}));
  // The end of input ends the last line, line feed or not.
  r.reader.finish();
  EXPECT_EQ(r.events.back(), "{\"last\":\"line\"}");
  r.reader.finish();
  EXPECT_EQ(r.events.size(), 5u);
}

TEST(CodexMCPLineReader, DropsEachOversizedLineWithOneReport) {
  Recorder r;
  const std::string atLimit(CodexMCPLineReader::maxLineBytes, 'x');
  const std::string overLimit(CodexMCPLineReader::maxLineBytes + 1, 'y');
  r.reader.feed(atLimit + "\n");
  // The long line arrives in pieces, as the 8 KiB reads deliver it.
  const std::string stream = overLimit + "tail\n" + "next\r\n";
  for (size_t i = 0; i < stream.size(); i += 8192) r.reader.feed(std::string_view(stream).substr(i, 8192));
  ASSERT_EQ(r.events.size(), 3u);
  EXPECT_EQ(r.events[0], atLimit);
  EXPECT_EQ(r.events[1], "<overflow>");
  EXPECT_EQ(r.events[2], "next\r");  // carriage returns stay
  // An oversized last line stays dropped at the end of input.
  r.reader.feed(overLimit);
  r.reader.finish();
  EXPECT_EQ(r.events.back(), "<overflow>");
  EXPECT_EQ(r.events.size(), 4u);
}
