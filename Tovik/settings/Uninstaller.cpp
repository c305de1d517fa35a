#include "Uninstaller.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <algorithm>
#include <memory>
#include <system_error>
#include <vector>

#include "InstallLayout.h"
#include "Leftovers.h"
#include "LoginItem.h"
#include "UninstallPlan.h"
#include "UninstallerText.h"
#include "UpdateInstaller.h"

namespace fs = std::filesystem;

namespace Uninstaller {

namespace {

bool isPresent(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

std::vector<fs::path> listing(const std::optional<fs::path>& folder) {
  std::vector<fs::path> entries;
  if (!folder) return entries;
  std::error_code error;
  for (fs::directory_iterator it(*folder, error), end; !error && it != end; it.increment(error))
    entries.push_back(it->path());
  return entries;
}

void turnOffLoginItem(const Services& services, Result& result) {
  if (!services.loginItem || !services.loginItem->isEnabled()) return;
  if (auto failure = services.loginItem->setEnabled(false))
    result.problems << UninstallerText::loginItemFailed + *failure;
}

// The staging folders of killed updates; a running update's stay.
std::vector<fs::path> staleStaging(const Services& services) {
  const auto bundle = services.runningBundle ? services.runningBundle() : std::nullopt;
  std::vector<fs::path> found;
  for (const fs::path& folder : UpdateInstaller::stagingFolders(bundle.value_or(fs::path()), services.home))
    for (fs::path& item : Leftovers::findStale(folder, Leftovers::Kind::folder, UpdateInstaller::isStagingName))
      found.push_back(std::move(item));
  return found;
}

void removeFiles(const Services& services, Result& result) {
  const auto temporary = services.temporaryFolder ? services.temporaryFolder() : std::nullopt;
  const auto plan = UninstallPlan::make(services.home, temporary, listing(temporary), staleStaging(services));
  if (!plan) {
    result.problems << UninstallerText::noHome;
    return;
  }
  for (const fs::path& item : plan->items) {
    if (!isPresent(item)) continue;
    if (!services.moveToTrash(item))
      result.problems << UninstallerText::couldNotMove.arg(QString::fromStdString(item.filename().string()));
  }
}

// The install's links that lead into `folder`; links to anything else are
// not Tovik's to take.
std::vector<fs::path> linksInto(const fs::path& home, const fs::path& folder) {
  std::vector<fs::path> found;
  for (const InstallLayout::HomeLink& link : InstallLayout::homeLinks(home))
    if (InstallLayout::leadsInto(link, folder)) found.push_back(link.link);
  return found;
}

void removeLinks(const Services& services, const std::vector<fs::path>& links, Result& result) {
  for (const fs::path& link : links) {
    // A link that already leads nowhere holds nothing, and the Trash takes
    // no such link.
    std::error_code error;
    if (!fs::exists(link, error) && !error) {
      fs::remove(link, error);
      continue;
    }
    if (!services.moveToTrash(link))
      result.problems << UninstallerText::couldNotMove.arg(QString::fromStdString(link.filename().string()));
  }
}

bool sameFolder(const fs::path& a, const fs::path& b) {
  std::error_code error;
  return fs::equivalent(a, b, error) || a.lexically_normal() == b.lexically_normal();
}

// The copies of Tovik the removal looks at, each once: the one that runs,
// README's install in the home folder and those the install's links lead
// into.
std::vector<fs::path> copiesOfTovik(const fs::path& home, const std::optional<fs::path>& running) {
  std::vector<fs::path> copies;
  const auto add = [&](const fs::path& copy) {
    if (std::none_of(copies.begin(), copies.end(), [&](const fs::path& known) { return sameFolder(known, copy); }))
      copies.push_back(copy);
  };
  if (running) add(*running);
  add(home / ".local/opt/Tovik");
  for (const InstallLayout::HomeLink& link : InstallLayout::homeLinks(home))
    if (auto prefix = InstallLayout::prefixOf(link)) add(*prefix);
  return copies;
}

// What of a copy that stays the person can remove: the folder when all of
// it is Tovik's, else Tovik's own files in it; then the links into it.
void nameWhatStays(const Services& services, const fs::path& copy, bool running, Result& result) {
  std::vector<fs::path> paths;
  if (InstallLayout::holdsOnlyTovik(copy)) {
    paths.push_back(copy);
  } else {
    paths = InstallLayout::ownFiles(copy);
    // A build keeps its program and helper elsewhere than an install.
    if (running && services.runningFiles)
      for (fs::path& file : services.runningFiles()) paths.push_back(std::move(file));
  }
  for (fs::path& link : linksInto(services.home, copy)) paths.push_back(std::move(link));
  for (const fs::path& path : paths) {
    const QString named = QString::fromStdString(path.lexically_normal().string());
    // The helper lies in the helper's folder, which is named already.
    const bool inNamed = std::any_of(result.kept.cbegin(), result.kept.cend(), [&](const QString& earlier) {
      return named == earlier || named.startsWith(earlier + u'/');
    });
    if (!inNamed && isPresent(path)) result.kept << named;
  }
}

// Every installed copy of Tovik in the home folder goes to the Trash with
// its links, whichever copy runs; the others are named for the person.
void removeCopies(const Services& services, Result& result) {
  const auto running = services.runningBundle ? services.runningBundle() : std::nullopt;
  std::vector<std::pair<fs::path, bool>> staying;
  for (const fs::path& copy : copiesOfTovik(services.home, running)) {
    const bool isRunning = running && copy == *running;
    bool moved = false;
    if (UninstallPlan::isRemovableBundle(copy, services.home)) {
      // The links first, while they still lead somewhere.
      removeLinks(services, linksInto(services.home, copy), result);
      moved = services.moveToTrash(copy);
    }
    if (isRunning) result.movedApp = moved;
    // Only what is known to be Tovik is named: the copy that runs, or one
    // whose information says so.
    if (!moved && (isRunning || UninstallPlan::namesTovik(copy))) staying.emplace_back(copy, isRunning);
  }
  for (const auto& [copy, isRunning] : staying) nameWhatStays(services, copy, isRunning, result);
}

// The steps after the agent team is gone.
void finish(const Services& services, Result result, const std::function<void(Result)>& done) {
  if (services.stopCompanion) services.stopCompanion();
  if (services.removePairingKey && !services.removePairingKey()) result.problems << UninstallerText::pairingKeyFailed;
  turnOffLoginItem(services, result);
  isRemoving = true;
  removeFiles(services, result);
  if (services.removePreferences) services.removePreferences();
  removeCopies(services, result);
  done(std::move(result));
}

}  // namespace

bool moveToTrash(const fs::path& path) {
  // Without the data folder (~/.local/share) Qt finds no Trash and fills
  // one in the working folder instead.
  QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
  // Qt trashes the path it is given; a link is renamed into the Trash and
  // its target stays where it is.
  return QFile::moveToTrash(QString::fromStdString(path.string()));
}

QStringList closingLines(const Result& result) {
  QStringList lines = result.problems;
  if (!result.movedApp || !result.kept.isEmpty()) lines << UninstallerText::whatStays(result.kept);
  if (result.projectWasConnected) lines << UninstallerText::restartCodex;
  return lines;
}

void run(Services services, std::function<void(Result)> done) {
  auto shared = std::make_shared<Services>(std::move(services));
  Result result;
  result.projectWasConnected = shared->projectConnected && shared->projectConnected();
  if (!shared->disconnectAndWait) {
    finish(*shared, std::move(result), done);
    return;
  }
  shared->disconnectAndWait([shared, done, result](std::optional<std::string> failure) mutable {
    if (failure) result.problems << QString::fromStdString(*failure);
    finish(*shared, std::move(result), done);
  });
}

}  // namespace Uninstaller
