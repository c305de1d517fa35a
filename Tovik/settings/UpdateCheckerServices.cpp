// The checker's real services: the preferences, the boot-time clock, the
// running bundle's information, the desktop's browser and clipboard.
#include <QClipboard>
#include <QCursor>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>

#include "BundleInfo.h"
#include "ContinuousScheduler.h"
#include "Relauncher.h"
#include "Uninstaller.h"
#include "UpdateChecker.h"
#include "UserDefaults.h"
#include "UserTemporaryFolder.h"
#include "VersionText.h"

namespace fs = std::filesystem;

namespace {

// The pointer where the display server tells it; Wayland does not.
std::optional<QPointF> pointerWhereKnown() {
  // A prefix test, so platform names such as wayland-egl count too.
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return std::nullopt;
  return QPointF(QCursor::pos());
}

}  // namespace

UpdateChecker::Services UpdateChecker::Services::standard() {
  Services services;
  services.defaults = &UserDefaults::standard();
  services.scheduler = &ContinuousScheduler::shared();
  // Wall-clock seconds with a fraction: 1,500 ms is 1.5. This clock can be set back, so tick and
  // isSnoozed also handle negative differences.
  services.now = [] { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; };
  services.home = QDir::homePath().toStdString();
  const std::optional<fs::path> bundle = BundleInfo::runningBundle();
  // Without a readable bundle the whole block below is skipped: no config means tick and check
  // return at once, and an empty bundle path makes canInstall false.
  const std::optional<nlohmann::json> info = bundle ? BundleInfo::read(*bundle) : std::nullopt;
  if (info) {
    services.bundle = *bundle;
    services.config = UpdateConfig::from(*info, *services.defaults);
    if (auto version = BundleInfo::text(*info, BundleInfo::versionKey)) services.version = QString::fromStdString(*version);
    // A build that is not a decimal number becomes 0, below any build UpdateFeed::parse accepts (1
    // and up), so decide sees every feed as newer.
    if (auto build = BundleInfo::text(*info, BundleInfo::buildKey))
      services.build = VersionText::decimal(*build).value_or(0);
  }
  // The home path is copied into the closure, as the local services object ends with this
  // function. An empty path stands for failure; install tests for it.
  services.temporaryFolder = [home = services.home] { return UserTemporaryFolder::make(home).value_or(fs::path()); };
  services.system = UpdateFeed::currentSystem();
  services.pointer = pointerWhereKnown;
  // Read afresh at each call, since check asks both before and after the fetch.
  services.isRemoving = [] { return Uninstaller::isRemoving.load(); };
  services.open = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  services.copy = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
  services.quit = [] { QCoreApplication::quit(); };
  services.relaunch = [](const QString& program) { return Relauncher::relaunch(program); };
  return services;
}
