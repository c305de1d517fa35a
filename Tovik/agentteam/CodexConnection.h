#pragma once
// Connects one project folder to the agent team by editing its Codex
// configuration in .codex: Tovik's block in config.toml registers the
// helper as the MCP server `tovik`, Tovik's entries in hooks.json make Codex
// run it for nine hook events, and the record tovik-connection.json lists
// the hook commands added so that they can be taken out again.
//
// Blocking file work: run it off the main thread, one operation at a time
// per project. On a thrown Failure the files are as they were before the
// call (a .codex folder that install created stays). The record is written
// before the other files and deleted after them, so a process killed at
// any point leaves a project that connecting or disconnecting again mends.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CodexConfigFiles.h"
#include "CodexConnectionFailure.h"

namespace CodexConnection {

inline constexpr std::string_view configFile = "config.toml";
inline constexpr std::string_view hooksFile = "hooks.json";
inline constexpr std::string_view recordFile = "tovik-connection.json";

// The connection record: the hook command of the eight ordinary events and
// every hook command Tovik added.
struct Manifest {
  std::string command;
  std::optional<std::vector<std::string>> commands;

  // Throws Failure unless the bytes are a JSON object with a string
  // `command` and, when present, an array of strings `commands`.
  static Manifest decode(std::string_view bytes);
  std::string encode() const;
  bool operator==(const Manifest&) const = default;
};

// Refuses a Tovik block that no record vouches for: Tovik cannot tell which
// hook entries came with it. `command` is the block's command line.
std::string blockWithoutRecordMessage(std::string_view command);

// The project's .codex folder.
std::filesystem::path codexFolder(const std::filesystem::path& project);

// Whether the project's connection record exists; throws Failure when it
// cannot be read.
bool isConnected(const std::filesystem::path& project, CodexConfigFiles& files = CodexConfigFiles::system());

// What a look at a remembered project's folder found.
struct Look {
  enum class Found {
    away,        // the folder is not there
    empty,       // an empty folder without .codex, as a drive not mounted there leaves it
    unreadable,  // the folder or its .codex cannot be read
    nothing,     // the folder is there and holds no connection record
    connected,   // the record is there (and names `helper`, or cannot say)
    elsewhere,   // the record names another copy's helper
  };
  Found found = Found::nothing;
  std::string otherHelper;  // for `elsewhere`: that copy's helper
};
// Never throws.
Look look(const std::filesystem::path& project, const std::optional<std::string>& helper,
          CodexConfigFiles& files = CodexConfigFiles::system());

// Adds or confirms Tovik's block in config.toml, puts Tovik's nine entries
// into hooks.json and writes the record. `helper` is the absolute path of
// TovikCodexBridge. Entries of another copy of Tovik that the record lists
// are replaced by this one's: the project moves to this copy, and its
// block keeps every line but the server's command (Codex writes the
// person's "Always allow" choices there).
void install(const std::filesystem::path& project, const std::string& helper,
             CodexConfigFiles& files = CodexConfigFiles::system());

// The folder that was not there when a project was left: the project's
// own, or its .codex. Nothing of Tovik's can be cleaned then, and nothing
// is changed; its entries are back with the folder, should it come back.
using Missing = std::optional<std::filesystem::path>;
Missing missingFolder(const std::filesystem::path& project);

// Removes exactly what install added and deletes the record. Without a
// record, Tovik's block and hook entries for `helper` (exactly that path)
// are taken out, as an interrupted connect may have left them; without a
// record and a helper the project is left alone. A project whose folder or
// .codex is not there is left as it is, and that folder is returned.
Missing remove(const std::filesystem::path& project, CodexConfigFiles& files = CodexConfigFiles::system(),
               const std::optional<std::string>& helper = std::nullopt);

// Connects `to` and leaves `from` (the project connected so far, if any);
// when leaving `from` fails, `to` is put back as it was. Returns what
// remove returned for `from`.
Missing switchProject(const std::optional<std::filesystem::path>& from, const std::filesystem::path& to,
                      const std::string& helper, CodexConfigFiles& files = CodexConfigFiles::system());

}  // namespace CodexConnection
