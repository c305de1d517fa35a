#pragma once
// Text rules for a project's Codex configuration, .codex/config.toml: Tovik's
// fenced block that registers the MCP server `tovik`, cutting it out again,
// cutting out the table an old probe left behind, and the check that nothing
// else in the file already registers a server named `tovik`. Pure functions
// on text; they read no files.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "CodexConnectionFailure.h"

namespace CodexConnection {

inline constexpr std::string_view begin = "# BEGIN TOVIK CODEX COORDINATOR";
inline constexpr std::string_view end = "# END TOVIK CODEX COORDINATOR";


// The text as a TOML basic string (which is also a JSON string literal):
// quote and backslash escaped, every control character (C0, DEL, C1)
// escaped, everything else written as itself. The text must be UTF-8.
std::string quoted(std::string_view text);

// Tovik's seven-line block for a helper path, each line ended by a line feed.
std::string tovikBlock(std::string_view helper);

// The text with the command of the server `tovik` in the first Tovik block
// set to `helper`, every other line kept as it is; none when that block
// holds no such command.
std::optional<std::string> withServerCommand(std::string_view text, std::string_view helper);

// The text without the first Tovik block. Throws Failure when a begin
// marker has no end marker after it.
std::string removingBlock(std::string_view text);

// The text without the MCP table an earlier probe of the integration left
// for this project; unchanged unless that table is recognised with certainty.
std::string removeProbeTable(std::string_view text, const std::filesystem::path& project);

// Whether the configuration registers the MCP server `tovik`, in a table,
// a dotted key or an inline table. The text is read with a real TOML
// parser; text that is not valid TOML, and an `mcp_servers` that Tovik's
// table could not be added to, throw Failure.
bool containsTovikServer(std::string_view text);

// Checks that the configuration Tovik is about to write is valid TOML; when
// `helper` is given, also that it registers exactly Tovik's server for it.
// Throws Failure otherwise.
void checkWrittenConfig(std::string_view text, const std::string* helper);

}  // namespace CodexConnection
