#include "CodexConfigText.h"

#include "BridgeText.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cstdint>

namespace CodexConnection {

namespace {

const char* const kInlineServers =
    "lists its MCP servers in one line or as a value, where Tovik cannot add its own; write each as an "
    "[mcp_servers.NAME] table";

// Ends a header line of the probe table: horizontal space and line breaks.
bool isBlankByte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Cuts the probe table whose header line starts at `start` and whose
// header match ends at `bodyStart`, when its three tell-tale texts are in it.
std::string cutProbeTable(std::string_view text, size_t start, size_t bodyStart,
                          const std::filesystem::path& project) {
  // The table ends where the next line begins with "[", or at the end.
  size_t tableEnd = bodyStart;
  while (tableEnd < text.size() && text[tableEnd] != '[') {
    const size_t lf = text.find('\n', tableEnd);
    tableEnd = lf == std::string_view::npos ? text.size() : lf + 1;
  }
  const std::string_view table = text.substr(start, tableEnd - start);
  const std::string script = project.string() + "/Integrations/Codex/mcp_probe.py";
  const bool isProbe = table.find(script) != std::string_view::npos &&
                       table.find("verify_codex_worker") != std::string_view::npos &&
                       table.find("/usr/bin/python3") != std::string_view::npos;
  if (!isProbe) return std::string(text);
  std::string out(text.substr(0, start));
  out += text.substr(tableEnd);
  return out;
}

toml::table parseConfig(std::string_view text) {
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& e) {
    throw FileMistake("is not valid TOML at line " + std::to_string(e.source().begin.line) + ", column " +
                      std::to_string(e.source().begin.column));
  }
}

}  // namespace


std::string quoted(std::string_view text) {
  static const char* hex = "0123456789abcdef";
  std::string out = "\"";
  out.reserve(text.size() + 2);
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\b': out += "\\b"; continue;
      case '\t': out += "\\t"; continue;
      case '\n': out += "\\n"; continue;
      case '\f': out += "\\f"; continue;
      case '\r': out += "\\r"; continue;
      default: break;
    }
    // TOML refuses raw control characters, DEL included; C1 controls
    // (U+0080 to U+009F, two bytes C2 80..9F) are escaped too so that the
    // written line shows no invisible characters.
    unsigned code = 0x100;
    if (c < 0x20 || c == 0x7F) {
      code = c;
    } else if (c == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        code = next;
        ++i;
      }
    }
    if (code < 0x100) {
      out += "\\u00";
      out.push_back(hex[code >> 4]);
      out.push_back(hex[code & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out.push_back('"');
  return out;
}

std::string tovikBlock(std::string_view helper) {
  std::string block;
  block += begin;
  block += "\n[mcp_servers.tovik]\ncommand = ";
  block += quoted(helper);
  // Codex runs one server's tool calls one at a time unless told otherwise,
  // and hands MCP servers a filtered environment: a waiting delegation must
  // not block the other tools, and workers must read the lead's Codex home.
  block += "\nargs = [\"mcp\"]\nstartup_timeout_sec = 10\ntool_timeout_sec = 1900\n"
           "supports_parallel_tool_calls = true\nenv_vars = [\"CODEX_HOME\", \"TOVIK_CODEX\"]\n";
  block += end;
  block += "\n";
  return block;
}

std::optional<std::string> withServerCommand(std::string_view text, std::string_view helper) {
  const size_t start = text.find(begin);
  if (start == std::string_view::npos) return std::nullopt;
  const size_t stop = text.find(end, start + begin.size());
  if (stop == std::string_view::npos) return std::nullopt;
  bool inServerTable = false;
  for (size_t lineStart = text.find('\n', start); lineStart != std::string_view::npos && lineStart < stop;) {
    ++lineStart;
    const size_t lineEnd = std::min(text.find_first_of("\r\n", lineStart), stop);
    const std::string_view line = BridgeText::trimmingWhitespace(text.substr(lineStart, lineEnd - lineStart));
    if (line.starts_with("[")) {
      inServerTable = line == "[mcp_servers.tovik]";
    } else if (inServerTable && line.starts_with("command") &&
               BridgeText::trimmingWhitespace(line.substr(std::string_view("command").size())).starts_with("=")) {
      std::string out(text.substr(0, lineStart));
      out += "command = " + quoted(helper);
      out += text.substr(lineEnd);
      return out;
    }
    lineStart = text.find('\n', lineStart);
  }
  return std::nullopt;
}

std::string removingBlock(std::string_view text) {
  const size_t start = text.find(begin);
  if (start == std::string_view::npos) return std::string(text);
  const size_t endAt = text.find(end, start + begin.size());
  if (endAt == std::string_view::npos)
    throw FileMistake("holds the start of Tovik's block but not its end line, " + std::string(end));
  size_t stop = endAt + end.size();
  // The line end after the end marker goes with the block, so that the
  // following line starts where the block started; a block that an editor
  // turned to CRLF line ends takes its CRLF.
  if (text.substr(stop, 1) == "\n") {
    stop += 1;
  } else if (text.substr(stop, 2) == "\r\n") {
    stop += 2;
  }
  std::string out(text.substr(0, start));
  out += text.substr(stop);
  return out;
}

std::string removeProbeTable(std::string_view text, const std::filesystem::path& project) {
  static constexpr std::string_view header = "[mcp_servers.tovik_probe]";
  for (size_t lineStart = 0; lineStart < text.size();) {
    const size_t lineEnd = text.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) break;  // a header needs its line feed
    if (text.substr(lineStart, header.size()) == header) {
      // The header, then only blanks and line breaks up to a line feed; the
      // match takes that whole run up to its last line feed.
      size_t matchEnd = 0;
      for (size_t p = lineStart + header.size(); p < text.size() && (isBlankByte(text[p]) || text[p] == '\n'); ++p)
        if (text[p] == '\n') matchEnd = p + 1;
      if (matchEnd != 0) return cutProbeTable(text, lineStart, matchEnd, project);
    }
    lineStart = lineEnd + 1;
  }
  return std::string(text);
}

bool containsTovikServer(std::string_view text) {
  const toml::table root = parseConfig(text);
  const toml::node* servers = root.get("mcp_servers");
  if (!servers) return false;
  const toml::table* table = servers->as_table();
  // Tovik's [mcp_servers.tovik] cannot extend an inline table or a value
  // that is not a table at all, whatever servers it already names.
  if (!table || table->is_inline()) throw FileMistake(kInlineServers);
  return table->contains("tovik");
}

void checkWrittenConfig(std::string_view text, const std::string* helper) {
  const toml::table root = parseConfig(text);
  if (!helper) return;
  const toml::node_view<const toml::node> server = root["mcp_servers"]["tovik"];
  const toml::array* args = server["args"].as_array();
  const bool registered = server["command"].value<std::string>() == *helper && args && args->size() == 1 &&
                          (*args)[0].value<std::string>() == std::string("mcp");
  if (!registered)
    throw Failure("Tovik's server could not be added to the Codex config safely; configuration was preserved.");
}

}  // namespace CodexConnection
