#include "CodexConnection.h"
#include "BridgeText.h"

#include <set>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "CodexConfigText.h"
#include "CodexHooksFile.h"
#include "CodexJSON.h"

namespace fs = std::filesystem;

namespace CodexConnection {

namespace {

// One file of a change: its content before (none: it did not exist) and
// after (none: it is deleted).
struct PlannedWrite {
  fs::path file;
  std::optional<std::string> previous;
  std::optional<std::string> next;
};

void put(CodexConfigFiles& files, const fs::path& file, const std::optional<std::string>& content) {
  if (content) files.atomicWrite(*content, file);
  else files.remove(file);
}

// Puts every file back as it was; errors here are ignored, the error that
// stopped the change is the one reported.
void restore(CodexConfigFiles& files, const std::vector<PlannedWrite>& writes) {
  // Newest first, so that a file written twice ends as it was at the start.
  for (auto write = writes.rbegin(); write != writes.rend(); ++write) {
    try {
      put(files, write->file, write->previous);
    } catch (...) {
    }
  }
}

// Carries the writes out in order; when one fails, the ones already made
// are undone and the failure is passed on. A write that would not change
// the file is not made.
void carryOut(CodexConfigFiles& files, const std::vector<PlannedWrite>& plan) {
  std::vector<PlannedWrite> done;
  for (const PlannedWrite& write : plan) {
    if (write.next == write.previous) continue;
    try {
      put(files, write.file, write.next);
    } catch (...) {
      restore(files, done);
      throw;
    }
    done.push_back(write);
  }
}

void checkHelper(const std::string& helper) {
  if (!BridgeText::isValidUTF8(helper))
    throw Failure("Tovik's Codex helper path is not valid UTF-8; configuration was preserved.");
  if (helper.empty() || helper.front() != '/' || helper.find('\0') != std::string::npos)
    throw Failure("Tovik's Codex helper path is not a usable absolute path; configuration was preserved.");
}

// The command line of Tovik's block in config.toml, as written there.
std::string_view blockCommand(std::string_view text) {
  constexpr std::string_view key = "\ncommand = ";
  const size_t at = text.find(key, text.find(begin));
  if (at == std::string_view::npos) return {};
  const std::string_view rest = text.substr(at + key.size());
  return rest.substr(0, rest.find_first_of("\r\n"));
}

std::optional<Manifest> readRecord(CodexConfigFiles& files, const fs::path& file) {
  const std::optional<std::string> bytes = files.read(file);
  if (!bytes) return std::nullopt;
  return inFile(file, [&] { return Manifest::decode(*bytes); });
}

// The `hooks` object of a document, empty when absent.
HooksJSON hooksOf(const HooksJSON& document) {
  const auto hooks = document.find("hooks");
  return hooks == document.end() ? HooksJSON::object() : *hooks;
}

// The new bytes of hooks.json; the old bytes when the document did not
// change, so that a file the user formatted by hand is not reformatted.
std::string hooksBytes(const std::optional<std::string>& previous, const HooksJSON& before, const HooksJSON& after) {
  if (previous && before == after) return *previous;
  return serialisedHooks(after);
}

void addCommands(std::set<std::string>& into, const Manifest& record) {
  into.insert(record.command);
  if (record.commands) into.insert(record.commands->begin(), record.commands->end());
  // An entry without a command counts as the empty command; a record that
  // names it must not take the user's entries of other kinds with it.
  into.erase("");
}

const char* const notUTF8 = "is not UTF-8 text";

bool notThere(int error) { return error == ENOENT || error == ENOTDIR; }

// A folder without .codex that holds nothing and lies on its parent's
// device may be where a drive is mounted when it is there: the project may
// be on that drive. One that is itself mounted, or holds anything, is not.
bool mayBeUnmountedDrive(const fs::path& project) {
  if (missingFolder(project) != codexFolder(project)) return false;
  std::error_code error;
  if (!fs::is_empty(project, error) || error) return false;
  struct stat folder{}, parent{};
  if (::stat(project.c_str(), &folder) != 0 || ::stat(project.parent_path().c_str(), &parent) != 0) return true;
  return folder.st_dev == parent.st_dev;
}

fs::path standardised(const fs::path& path) {
  fs::path normal = path.lexically_normal();
  if (normal.has_relative_path() && !normal.has_filename()) normal = normal.parent_path();
  return normal;
}

}  // namespace

Manifest Manifest::decode(std::string_view bytes) {
  const FileMistake invalid("is not a connection record Tovik can read");
  CodexJSON record;
  try {
    record = CodexJSON::decode(bytes);
  } catch (const CodexJSONError&) {
    throw invalid;
  }
  const std::string* command = record["command"].stringValue();
  if (!record.isObject() || !command) throw invalid;
  Manifest manifest{*command, std::nullopt};
  // A null `commands` counts as absent.
  const CodexJSON& commands = record["commands"];
  if (!commands.isNull()) {
    if (!commands.isArray()) throw invalid;
    manifest.commands.emplace();
    for (const CodexJSON& c : *commands.arrayValue()) {
      if (!c.isString()) throw invalid;
      manifest.commands->push_back(*c.stringValue());
    }
  }
  return manifest;
}

std::string Manifest::encode() const {
  CodexJSON::Object object{{"command", CodexJSON(command)}};
  if (commands) {
    CodexJSON::Array list;
    for (const std::string& c : *commands) list.emplace_back(c);
    object["commands"] = CodexJSON(std::move(list));
  }
  return CodexJSON(std::move(object)).encode(CodexJSON::prettySorted) + "\n";
}

fs::path codexFolder(const fs::path& project) { return project / ".codex"; }

std::string blockWithoutRecordMessage(std::string_view command) {
  const std::string which = command.empty() ? std::string() : " for the helper " + std::string(command);
  return "The project's .codex/config.toml holds a Tovik block" + which +
         " without tovik-connection.json, the list of the hooks that came with it, so Tovik cannot tell them from "
         "yours; nothing was changed. Delete the lines from \"# BEGIN TOVIK CODEX COORDINATOR\" to \"# END TOVIK "
         "CODEX COORDINATOR\" and Tovik's hooks from .codex/hooks.json, then connect again.";
}

bool isConnected(const fs::path& project, CodexConfigFiles& files) {
  return files.read(codexFolder(project) / recordFile).has_value();
}

Look look(const fs::path& project, const std::optional<std::string>& helper, CodexConfigFiles& files) {
  using Found = Look::Found;
  std::error_code error;
  const fs::file_status status = fs::status(project, error);
  if (status.type() == fs::file_type::not_found || (!error && !fs::is_directory(status))) return {Found::away, {}};
  if (error || ::access(project.c_str(), R_OK | X_OK) != 0) return {Found::unreadable, {}};
  std::optional<std::string> bytes;
  try {
    bytes = files.read(codexFolder(project) / recordFile);
  } catch (const Failure&) {
    return {Found::unreadable, {}};
  }
  if (!bytes) return {mayBeUnmountedDrive(project) ? Found::empty : Found::nothing, {}};
  try {
    const Manifest record = Manifest::decode(*bytes);
    if (helper && record.command != hookCommand(*helper))
      return {Found::elsewhere, helperOf(record.command).value_or(record.command)};
  } catch (const Failure&) {
    // A record that is not valid: a disconnect says what is wrong with it.
  }
  return {Found::connected, {}};
}

void install(const fs::path& project, const std::string& helper, CodexConfigFiles& files) {
  checkHelper(helper);
  const fs::path codex = codexFolder(project);
  const fs::path configPath = codex / configFile;
  const fs::path hooksPath = codex / hooksFile;
  const fs::path recordPath = codex / recordFile;

  files.createFolder(codex);
  files.owned(codex, true);
  files.removeLeftovers(codex);
  for (const fs::path& file : {configPath, hooksPath, recordPath}) files.owned(file, false);

  const std::optional<std::string> configBefore = files.read(configPath);
  const std::optional<std::string> hooksBefore = files.read(hooksPath);
  const std::optional<Manifest> record = readRecord(files, recordPath);

  // config.toml: append Tovik's block, or keep the one already there for
  // the same helper.
  const std::string text = configBefore.value_or("");
  inFile(configPath, [&] {
    if (!BridgeText::isValidUTF8(text)) throw FileMistake(notUTF8);
  });
  const bool hadBlock = text.find(begin) != std::string::npos;
  const std::string hook = hookCommand(helper);
  const std::string manual = manualReviewCommand(helper);
  const std::string cleaned = removeProbeTable(inFile(configPath, [&] { return removingBlock(text); }), project);
  if (inFile(configPath, [&] { return containsTovikServer(cleaned); }))
    throw Failure("A different MCP server named tovik already exists. Rename that server before connecting.");
  std::string newText;
  if (hadBlock && record && record->command == hook) {
    newText = removeProbeTable(text, project);
    inFile(configPath, [&] { checkWrittenConfig(newText, nullptr); });
  } else if (!hadBlock || record) {
    // A block that another copy's record vouches for is that copy's: its
    // server runs this copy's helper from now on, with the person's lines
    // in it kept, and the entries the record lists go.
    std::optional<std::string> moved;
    if (hadBlock) moved = withServerCommand(text, helper);
    if (moved) {
      newText = removeProbeTable(*moved, project);
    } else {
      newText = cleaned;
      if (!newText.empty() && newText.back() != '\n') newText += '\n';
      newText += tovikBlock(helper);
    }
    inFile(configPath, [&] { checkWrittenConfig(newText, &helper); });
  } else {
    throw Failure(blockWithoutRecordMessage(blockCommand(text)));
  }

  // hooks.json: Tovik's earlier entries (and an old probe's) out, the nine
  // new ones in after the user's groups.
  const HooksJSON documentBefore = inFile(hooksPath, [&] { return hooksDocument(hooksBefore); });
  std::set<std::string> commands = {hook, manual, probeHookCommand};
  if (record) addCommands(commands, *record);
  HooksJSON hooks = cleanedHooks(hooksOf(documentBefore), commands);
  inFile(hooksPath, [&] { addTovikEntries(hooks, helper); });
  HooksJSON document = documentBefore;
  document["hooks"] = std::move(hooks);
  replaceProbeDescription(document);

  // The record goes first and names every command that may be in the
  // files while they change, so that an interrupted connect can always be
  // finished by connecting again or undone by disconnecting.
  const std::optional<std::string> recordBefore = files.read(recordPath);
  const Manifest recordAfter{hook, std::vector<std::string>{hook, manual}};
  Manifest recordDuring = recordAfter;
  if (record) {
    std::set<std::string> earlier;
    addCommands(earlier, *record);
    for (const std::string& command : earlier)
      if (command != hook && command != manual) recordDuring.commands->push_back(command);
  }

  carryOut(files, {
                      {recordPath, recordBefore, recordDuring.encode()},
                      {hooksPath, hooksBefore, hooksBytes(hooksBefore, documentBefore, document)},
                      {configPath, configBefore, newText},
                      {recordPath, recordDuring.encode(), recordAfter.encode()},
                  });
}

Missing missingFolder(const fs::path& project) {
  struct stat st{};
  if (::lstat(codexFolder(project).c_str(), &st) == 0 || !notThere(errno)) return std::nullopt;
  if (::stat(project.c_str(), &st) != 0 ? notThere(errno) : !S_ISDIR(st.st_mode)) return project;
  return codexFolder(project);
}

Missing remove(const fs::path& project, CodexConfigFiles& files, const std::optional<std::string>& helper) {
  const fs::path codex = codexFolder(project);
  const fs::path configPath = codex / configFile;
  const fs::path hooksPath = codex / hooksFile;
  const fs::path recordPath = codex / recordFile;

  if (Missing missing = missingFolder(project)) return missing;
  files.owned(codex, true);
  files.removeLeftovers(codex);
  const std::optional<std::string> recordBytes = files.read(recordPath);
  if (!recordBytes && !helper) return std::nullopt;
  std::optional<Manifest> record;
  if (recordBytes) record = inFile(recordPath, [&] { return Manifest::decode(*recordBytes); });
  for (const fs::path& file : {recordPath, configPath, hooksPath}) {
    if (record) {
      files.owned(file, false);
      continue;
    }
    // Connecting refuses such files, so nothing of Tovik's can be in them.
    try {
      files.owned(file, false);
    } catch (const Failure&) {
      return std::nullopt;
    }
  }

  // Without a record only what carries this helper's exact path is Tovik's.
  std::set<std::string> commands;
  if (!record) {
    commands = {hookCommand(*helper), manualReviewCommand(*helper)};
  } else if (record->commands) {
    commands.insert(record->commands->begin(), record->commands->end());
    commands.erase("");
  } else {
    addCommands(commands, *record);
  }

  std::vector<PlannedWrite> plan;
  if (const std::optional<std::string> config = files.read(configPath)) {
    inFile(configPath, [&] {
      if (!BridgeText::isValidUTF8(*config)) throw FileMistake(notUTF8);
    });
    const size_t block = config->find(begin);
    if (record || (block != std::string::npos && block == config->find(tovikBlock(*helper))))
      plan.push_back({configPath, config, inFile(configPath, [&] { return removingBlock(*config); })});
  }
  if (const std::optional<std::string> hooksBefore = files.read(hooksPath)) {
    const HooksJSON documentBefore = inFile(hooksPath, [&] { return hooksDocument(hooksBefore); });
    HooksJSON document = documentBefore;
    document["hooks"] = cleanedHooks(hooksOf(documentBefore), commands);
    plan.push_back({hooksPath, hooksBefore, hooksBytes(hooksBefore, documentBefore, document)});
  }
  plan.push_back({recordPath, recordBytes, std::nullopt});
  carryOut(files, plan);
  return std::nullopt;
}

Missing switchProject(const std::optional<fs::path>& from, const fs::path& to, const std::string& helper,
                      CodexConfigFiles& files) {
  if (!from || standardised(*from) == standardised(to)) {
    install(to, helper, files);
    return std::nullopt;
  }
  // The new project's files as they are, to put back should leaving the
  // old project fail.
  std::vector<PlannedWrite> snapshot;
  const fs::path codex = codexFolder(to);
  for (std::string_view name : {configFile, hooksFile, recordFile}) {
    const fs::path file = codex / name;
    files.owned(file, false);
    snapshot.push_back({file, files.read(file), std::nullopt});
  }
  install(to, helper, files);
  try {
    return remove(*from, files);
  } catch (...) {
    restore(files, snapshot);
    throw;
  }
}

}  // namespace CodexConnection
