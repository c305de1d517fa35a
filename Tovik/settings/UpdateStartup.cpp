// Start-up of the self-update, the move offer and the page's link actions.
#include <unistd.h>

#include "OffMainThread.h"
#include "UpdateChecker.h"
#include "UpdateInstaller.h"
#include "UpdateText.h"
#include "UserDefaults.h"
#include "UserTemporaryFolder.h"

namespace {

namespace fs = std::filesystem;

bool isUnder(const fs::path& path, const fs::path& folder) {
  std::error_code error;
  const fs::path real = fs::weakly_canonical(path, error);
  const fs::path base = fs::weakly_canonical(folder, error);
  if (error) return false;
  const std::string prefix = base.string() + "/";
  return real.string().starts_with(prefix);
}

// The path as a shell word: under the home as "~/…", quoted where it holds
// anything but plain characters.
std::string shellWord(const fs::path& path, const fs::path& home) {
  auto quoted = [](const std::string& text) {
    if (text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./+-") ==
        std::string::npos)
      return text;
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  };
  const fs::path relative = path.lexically_normal().lexically_relative(home.lexically_normal());
  if (!home.empty() && !relative.empty() && *relative.begin() != ".." && relative != ".")
    return "~/" + quoted(relative.string());
  return quoted(path.string());
}

}  // namespace

QString UpdateChecker::moveCommand() const {
  fs::path bundle = services_.bundle.lexically_normal();
  if (!bundle.has_filename()) bundle = bundle.parent_path();
  if (bundle.filename() != "Tovik") return UpdateText::installCommand;
  return QString::fromStdString("mkdir -p ~/.local/opt && mv " + shellWord(bundle, services_.home) + " ~/.local/opt/");
}

// A stray copy is a writable bundle outside ~/.local/opt of a build that
// can update itself; a package's copy, a build tree or a build without an
// update key (which updates itself nowhere) is never asked to move.
bool UpdateChecker::outsideInstallPlace() const {
  const fs::path& bundle = services_.bundle;
  if (!services_.config || bundle.empty() || ::access(bundle.c_str(), W_OK) != 0) return false;
  return !isUnder(bundle, services_.home / ".local/opt");
}

void UpdateChecker::start() {
  if (started_) return;
  started_ = true;
  launchedAt_ = services_.now();
  if (const fs::path folder = services_.temporaryFolder(); !folder.empty())
    UserTemporaryFolder::removeLeftovers(folder, "tovik-update-");
  // A killed update's staging folder may hold a whole tree: removed off the
  // main thread.
  runOffMain([folders = UpdateInstaller::stagingFolders(services_.bundle, services_.home)] {
    for (const fs::path& folder : folders) UpdateInstaller::removeLeftovers(folder);
  }, [] {});
  if (!date(firstLaunchKey)) services_.defaults->set(firstLaunchKey, launchedAt_);
  whatsNew.set(store_.takeCard(currentVersion(), currentBuild(), changelogPage()));

  // Giving way to the installed copy once it starts is the single
  // instance's part (the session bus name).
  if (outsideInstallPlace()) {
    const std::optional<double> offered = date(moveOfferedKey);
    if (!offered || launchedAt_ - *offered >= moveOfferInterval) {
      moveOffer.set(true);
      services_.defaults->set(moveOfferedKey, launchedAt_);
    }
  }

  if (wantsAttention()) startPresent_ = services_.scheduler->after(startPresentDelay, [this] { present(); });
  if (services_.config) {
    ticker_ = services_.scheduler->after(firstTick, [this] {
      tick();
      ticker_ = services_.scheduler->every(tickInterval, [this] { tick(); });
    });
  }
}

void UpdateChecker::openChangelog() {
  QUrl link = whatsNew() ? whatsNew()->changelog : QUrl();
  if (link.isEmpty()) link = changelogPage();
  if (!link.isEmpty()) services_.open(link);
  whatsNew.set(std::nullopt);
  finish();
}

void UpdateChecker::openDownloadPage() {
  if (services_.config) services_.open(downloadPage());
  later();
}

void UpdateChecker::openInstalledCopy() {
  moveOffer.set(false);
  const QString program = QString::fromStdString((destination() / "bin/Tovik").string());
  if (!services_.relaunch(program)) phase.set(Phase::failure(std::nullopt, UpdateText::openFailed));
}

void UpdateChecker::copyMoveCommand() {
  services_.copy(moveCommand());
  moveOffer.set(false);
  finish();
}
