#include "Uninstaller.h"

#include <QFile>
#include <memory>
#include <system_error>
#include <vector>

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

// The links the install made onto PATH, into the application list and into
// the icon theme (one per icon size).
std::vector<fs::path> installLinks(const fs::path& home) {
  std::vector<fs::path> links{home / ".local/bin/Tovik",
                              home / ".local/share/applications/io.github.tovik.Tovik.desktop"};
  std::error_code error;
  for (const auto& size : fs::directory_iterator(home / ".local/share/icons/hicolor", error)) {
    std::error_code inner;
    for (const auto& icon : fs::directory_iterator(size.path() / "apps", inner))
      if (icon.path().stem() == "io.github.tovik.Tovik") links.push_back(icon.path());
  }
  return links;
}

// The install's links that lead into `bundle`; links to anything else are
// not Tovik's to take.
std::vector<fs::path> linksInto(const fs::path& home, const fs::path& bundle) {
  const fs::path inside = bundle.lexically_normal();
  std::vector<fs::path> found;
  for (const fs::path& link : installLinks(home)) {
    std::error_code error;
    if (!fs::is_symlink(link, error)) continue;
    fs::path target = fs::read_symlink(link, error);
    if (error) continue;
    if (target.is_relative()) target = link.parent_path() / target;
    const fs::path relative = target.lexically_normal().lexically_relative(inside);
    if (relative.empty() || *relative.begin() == ".." || relative == ".") continue;
    found.push_back(link);
  }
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

void removeBundle(const Services& services, Result& result) {
  const auto bundle = services.runningBundle ? services.runningBundle() : std::nullopt;
  if (!bundle) return;
  if (UninstallPlan::isRemovableBundle(*bundle, services.home)) {
    // The links first, while they still lead somewhere.
    removeLinks(services, linksInto(services.home, *bundle), result);
    result.movedApp = services.moveToTrash(*bundle);
  }
  if (result.movedApp) return;
  result.keptFolder = QString::fromStdString(bundle->string());
  for (const fs::path& link : linksInto(services.home, *bundle)) result.keptLinks << QString::fromStdString(link.string());
}

// The steps after the agent team is gone.
void finish(const Services& services, Result result, const std::function<void(Result)>& done) {
  if (services.stopCompanion) services.stopCompanion();
  if (services.removePairingKey && !services.removePairingKey()) result.problems << UninstallerText::pairingKeyFailed;
  turnOffLoginItem(services, result);
  isRemoving = true;
  removeFiles(services, result);
  if (services.removePreferences) services.removePreferences();
  removeBundle(services, result);
  done(std::move(result));
}

}  // namespace

bool moveToTrash(const fs::path& path) {
  // Qt trashes the path it is given; a link is renamed into the Trash and
  // its target stays where it is.
  return QFile::moveToTrash(QString::fromStdString(path.string()));
}

void run(Services services, std::function<void(Result)> done) {
  auto shared = std::make_shared<Services>(std::move(services));
  if (!shared->disconnectAndWait) {
    finish(*shared, Result{}, done);
    return;
  }
  shared->disconnectAndWait([shared, done](std::optional<std::string> failure) {
    Result result;
    if (failure) result.problems << QString::fromStdString(*failure);
    finish(*shared, std::move(result), done);
  });
}

}  // namespace Uninstaller
