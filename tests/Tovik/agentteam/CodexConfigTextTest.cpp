/*
 * Checks the edits made to the text of a Codex TOML configuration, working on strings without
 * touching a file. Tovik's block is built and cut out again, an old probe table is removed, and
 * existing text is scanned for a server already named tovik. A last check parses the finished text
 * and compares the helper's path. Text that cannot be handled makes these functions throw, and the
 * tests compare the message.
 */
#include "CodexConfigText.h"
#include "BridgeText.h"
#include "CodexConnectionFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace CodexConnection;
using codextest::failureOf;
using codextest::kBlock;

TEST(CodexConfigText, BlockIsSevenLinesEachEndedByALineFeed) {
  EXPECT_EQ(tovikBlock("/opt/tovik/libexec/tovik/TovikCodexBridge"), kBlock);
}

TEST(CodexConfigText, QuotedPathIsAValidTomlBasicString) {
  struct Case {
    std::string path;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"/opt/a b/T", R"("/opt/a b/T")"},
      {"/opt/\"x\"/T", R"("/opt/\"x\"/T")"},
      {"/opt/back\\slash", R"("/opt/back\\slash")"},
      {"/opt/it's", R"("/opt/it's")"},
      {"/Users/zoë/Anwendungen/Tovik", "\"/Users/zoë/Anwendungen/Tovik\""},
      {"/opt/\t\n\r\b\f", R"("/opt/\t\n\r\b\f")"},
      {std::string("/opt/\x01\x1f\x7f", 8), R"("/opt/\u0001\u001f\u007f")"},
      {"/opt/\xC2\x85next", R"("/opt/\u0085next")"},  // C1 control NEL
      {"/opt/\xC2\xA0nbsp", "\"/opt/\xC2\xA0nbsp\""},  // not a control character
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodexConnection::quoted(c.path), c.written) << c.path;
    // Read back by a real TOML parser as exactly the path.
    EXPECT_NO_THROW(checkWrittenConfig(tovikBlock(c.path), &c.path)) << c.path;
  }
}

TEST(CodexConfigText, Utf8Check) {
  // The accepted text mixes characters of one, two and four bytes.
  EXPECT_TRUE(BridgeText::isValidUTF8("plain / zoë / \xF0\x9F\x98\x80"));
  EXPECT_FALSE(BridgeText::isValidUTF8("\xFF"));
  EXPECT_FALSE(BridgeText::isValidUTF8("\xC3"));              // cut short
  EXPECT_FALSE(BridgeText::isValidUTF8("\xC0\xAF"));          // overlong "/"
  EXPECT_FALSE(BridgeText::isValidUTF8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(BridgeText::isValidUTF8("\xF4\x90\x80\x80"));  // past U+10FFFF
}

TEST(CodexConfigText, CuttingTheBlock) {
  struct Case {
    const char* name;
    std::string text;
    std::string cut;
  };
  // The block without its last line feed, as when it ends a file that has no final line break.
  const std::string noEnd = kBlock.substr(0, kBlock.size() - 1);
  std::string crlfBlock;
  // Each line feed becomes a CRLF pair and other characters are copied, so the markers must be
  // found despite the extra carriage return.
  for (char c : kBlock) crlfBlock += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const std::vector<Case> cases = {
      {"no block", "model = \"o3\"\n", "model = \"o3\"\n"},
      {"at the end without a line feed", "model = \"o3\"\n" + noEnd, "model = \"o3\"\n"},
      {"followed by the user's text", "a = 1\n" + kBlock + "[profiles.x]\n", "a = 1\n[profiles.x]\n"},
      {"whole file", kBlock, ""},
      {"turned to CRLF", "a = 1\r\n" + crlfBlock + "b = 2\r\n", "a = 1\r\nb = 2\r\n"},
      {"two blocks: only the first", kBlock + kBlock, kBlock},
  };
  // Besides the block itself, its own line break has to go, while the text on both sides keeps its
  // bytes.
  for (const Case& c : cases) EXPECT_EQ(removingBlock(c.text), c.cut) << c.name;

  const std::string incomplete =
      "holds the start of Tovik's block but not its end line, # END TOVIK CODEX COORDINATOR";
  EXPECT_EQ(failureOf([] { removingBlock("# BEGIN TOVIK CODEX COORDINATOR\n[mcp_servers.tovik]\n"); }), incomplete);
  // An end line that stands before the start does not close the block. Pairing the two regardless
  // of order would give a range that runs backwards.
  EXPECT_EQ(failureOf([] {
              removingBlock("# END TOVIK CODEX COORDINATOR\n# BEGIN TOVIK CODEX COORDINATOR\n");
            }),
            incomplete);
}

TEST(CodexConfigText, ProbeTableIsCutOnlyWhenRecognised) {
  const std::string probe =
      "[mcp_servers.tovik_probe]  \n"
      "\n"
      "command = \"/usr/bin/python3\"\n"
      "args = [\"/work/app/Integrations/Codex/mcp_probe.py\", \"verify_codex_worker\"]\n";
  const std::string text = "a = 1\n" + probe + "[profiles.fast]\nmodel = \"o3\"\n";
  // The cut runs from the probe's header, trailing spaces included, up to the next table header.
  EXPECT_EQ(removeProbeTable(text, "/work/app"), "a = 1\n[profiles.fast]\nmodel = \"o3\"\n");
  // With no table after it, the cut runs to the end of the text.
  EXPECT_EQ(removeProbeTable("a = 1\n" + probe, "/work/app"), "a = 1\n");

  // Each of the three tell-tale texts is needed, and only this project's.
  EXPECT_EQ(removeProbeTable(text, "/work/other"), text);
  for (const std::string missing : {"/usr/bin/python3", "verify_codex_worker"}) {
    std::string changed = text;
    // One tell-tale text is replaced at a time; the table then counts as the user's own and must
    // come back unchanged.
    changed.replace(changed.find(missing), missing.size(), "x");
    EXPECT_EQ(removeProbeTable(changed, "/work/app"), changed) << missing;
  }
  // A header with anything after it on its line is not the probe's.
  std::string other = text;
  // The four characters replaced are the bracket, two spaces and the line feed, so the header now
  // has a comment behind it.
  other.replace(other.find("]  \n"), 4, "] # x\n");
  EXPECT_EQ(removeProbeTable(other, "/work/app"), other);
}

TEST(CodexConfigText, ConflictScanFindsTovikHoweverItIsSpelled) {
  const std::vector<std::string> registered = {
      "[mcp_servers.tovik]\ncommand = \"x\"\n",
      "[mcp_servers.tovik.env]\nA = \"1\"\n",
      "[[mcp_servers.tovik]]\ncommand = \"x\"\n",
      "[ \"mcp_servers\" . 'tovik' ]\ncommand = \"x\"\n",
      "mcp_servers.tovik.command = \"x\"\n",
      "[mcp_servers]\ntovik = { command = \"x\" }\n",
      "[mcp_servers]\n\"tov\\u0069k\".command = \"x\"\n",
      "\"mcp\\u005fservers\".tovik.command = \"x\"\n",
      "mcp_servers.tovik = \"not even a table\"\r\n",
      // A multi-line string whose lines look like a table header must not
      // hide the real table around it.
      "[mcp_servers]\nnote = \"\"\"\n[other]\n\"\"\"\ntovik = { command = \"x\" }\n",
  };
  for (const std::string& text : registered) EXPECT_TRUE(containsTovikServer(text)) << text;

  // The other direction: "tovik_probe" is a different key although it starts the same, a `tovik`
  // under [profiles] is no server, and a header inside a comment or a multi-line string is just
  // text.
  const std::vector<std::string> notRegistered = {
      "",
      "# only a comment",
      "[mcp_servers.tovik_probe]\ncommand = \"x\"\n",
      "[mcp_servers.other]\ncommand = \"x\"\n",
      "# [mcp_servers.tovik]\n",
      "mcp_servers_extra = 1\n",
      "[profiles]\ntovik = 1\n",
      "[mcp_servers]\n",
      "[a] # see [b]\nx = 1\n",
      "note = \"\"\"\n[mcp_servers.tovik]\n\"\"\"\n",
      "[mcp_servers.docs]\ncommand = \"npx\"\nargs = [\n  \"-y\",\n  \"@x/docs\",\n]\n",
      "model = \"o3\"\r\n[mcp_servers.other]\r\ncommand = \"x\"\r\n",
  };
  for (const std::string& text : notRegistered) EXPECT_FALSE(containsTovikServer(text)) << text;
}

TEST(CodexConfigText, ConflictScanRefusesWhatItCannotExtend) {
  // An inline table is complete in TOML once it is closed, so a later [mcp_servers.tovik] table
  // would make the file invalid.
  const std::string inlineServers =
      "lists its MCP servers in one line or as a value, where Tovik cannot add its own; write each as an "
      "[mcp_servers.NAME] table";
  EXPECT_EQ(failureOf([] { containsTovikServer("mcp_servers = { other = { command = \"x\" } }\n"); }),
            inlineServers);
  // The scan throws here too, although the list does hold a tovik entry: the form of the list
  // decides before its content.
  EXPECT_EQ(failureOf([] { containsTovikServer("mcp_servers = { tovik = { command = \"mine\" } }\n"); }),
            inlineServers);
  EXPECT_EQ(failureOf([] { containsTovikServer("mcp_servers = 3\n"); }), inlineServers);
  EXPECT_EQ(failureOf([] { containsTovikServer("[[mcp_servers]]\nname = \"x\"\n"); }), inlineServers);

  // In order: an open string, a table defined twice, a carriage return without a line feed, an
  // open header, and a key set twice.
  for (const std::string invalid : {"a = \"unterminated\n", "[a]\n[a]\n", "a = 1\rb = 2\n", "[mcp_servers.tovik\n",
                                    "a = 1\na = 2\n"}) {
    const std::string message = failureOf([&] { containsTovikServer(invalid); });
    // Only the place: the parser's own words name its internals.
    EXPECT_EQ(message.rfind("is not valid TOML at line ", 0), 0u) << invalid << " -> " << message;
    EXPECT_EQ(message.find('('), std::string::npos) << message;
  }
}

TEST(CodexConfigText, WrittenConfigIsCheckedBeforeItIsWritten) {
  const std::string helper = "/opt/tovik/libexec/tovik/TovikCodexBridge";
  // The second argument is the path that the parsed server must carry. Servers of the user's own
  // beside the block do not disturb the check.
  EXPECT_NO_THROW(checkWrittenConfig("mcp_servers.other.command = \"x\"\n" + kBlock, &helper));
  const std::string other = "/elsewhere";
  // The block is valid TOML but names another helper, so parsing alone would not catch the
  // mismatch.
  EXPECT_EQ(failureOf([&] { checkWrittenConfig(kBlock, &other); }),
            "Tovik's server could not be added to the Codex config safely; configuration was preserved.");
  // A null pointer means there is no path to compare, so the same block passes.
  EXPECT_NO_THROW(checkWrittenConfig(kBlock, nullptr));
}
