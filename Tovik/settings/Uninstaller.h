#pragma once
// The app's self-removal: disconnects the agent team, ends the phone link
// and forgets its key, turns off launch at login, moves Tovik's own folders
// and the installed copy to the Trash and deletes the preferences. No step
// stops the others; each failure becomes one sentence of the result. From
// the moment files go, `isRemoving` tells every other writer to write
// nothing back. Main thread only.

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
  bool movedApp = false;
  QStringList problems;  // in the order of the steps
  // When the copy was not moved: its folder (empty when not known) and the
  // install's links that still lead into it.
  QString keptFolder;
  QStringList keptLinks;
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
};

// The file manager's Trash; a link goes as the link, never its target.
bool moveToTrash(const std::filesystem::path& path);

// Runs the removal; `done` gets the result on the main thread.
void run(Services services, std::function<void(Result)> done);

}  // namespace Uninstaller
