#pragma once
// The app's self-removal: disconnects the agent team, ends the phone link
// and forgets its key, turns off launch at login, moves Tovik's own folders
// and every installed copy in the home folder (with the install's links) to
// the Trash, and deletes the preferences. No step stops the others; each
// failure becomes one sentence of the result. From the moment files go,
// `isRemoving` tells every other writer to write nothing back. Main thread
// only.

#include <QString>
#include <QStringList>
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class LoginItem;

namespace Uninstaller {

// False until the self-removal starts deleting data, then true for the rest
// of the process.
inline std::atomic<bool> isRemoving{false};

struct Result {
  bool movedApp = false;  // the copy that runs went to the Trash
  QStringList problems;   // in the order of the steps
  // What of Tovik stays for the person to remove, one path each: a copy's
  // folder when all of it is Tovik's, otherwise Tovik's own files in it (a
  // prefix shared with other programs, a build folder), then the install's
  // links that still lead into it. Empty when the running copy went or its
  // folder is not known.
  QStringList kept;
  // A project was connected: a Codex session still open there goes on
  // calling Tovik's hooks.
  bool projectWasConnected = false;
};

// Everything the removal reaches outside itself.
struct Services {
  // Disconnects the agent team; the clean-up's failure sentence, if any.
  std::function<void(std::function<void(std::optional<std::string>)>)> disconnectAndWait;
  std::function<void()> stopCompanion;
  // Deletes the phone's key; false when the keyring refused (a missing
  // item is no failure).
  std::function<bool()> removePairingKey;
  const LoginItem* loginItem = nullptr;
  std::filesystem::path home;
  // The update's working folder and its entries, one level.
  std::function<std::optional<std::filesystem::path>()> temporaryFolder;
  std::function<bool(const std::filesystem::path&)> moveToTrash;
  // Ends the preferences' pending write, removes their file and writes
  // nothing from then on.
  std::function<void()> removePreferences;
  // The running copy's install prefix, when known.
  std::function<std::optional<std::filesystem::path>()> runningBundle;
  // The running copy's program and the helper it uses, where they are.
  std::function<std::vector<std::filesystem::path>()> runningFiles;
  // Whether the agent team has a project connected, asked before it
  // disconnects.
  std::function<bool()> projectConnected;
};

// The file manager's Trash; a link goes as the link, never its target.
bool moveToTrash(const std::filesystem::path& path);

// The lines of the closing message, in order: the problems, what of Tovik
// stays for the person to remove, and, when a project was connected, that
// Codex sessions still open need a restart.
QStringList closingLines(const Result& result);

// Runs the removal; `done` gets the result on the main thread.
void run(Services services, std::function<void(Result)> done);

}  // namespace Uninstaller
