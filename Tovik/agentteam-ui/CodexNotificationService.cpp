/*
 * Posts attention notices to the desktop server and keeps two maps in step: the registry's
 * `posted`, filled when a post is requested, and `standing_`, filled once the server has answered
 * with its own id. An identifier found only in `posted` is still on its way. Clicks, close signals
 * and `synchronize` take entries out again, and each change to `standing_` is followed by
 * `saveLeftovers`, so the file mirrors that map. The server answers through callbacks that capture
 * `this`, so the service must still exist when they run.
 */
#include "CodexNotificationService.h"

#include <QDir>
#include <QGuiApplication>

#include "CodexAttentionSettings.h"
#include "CodexNotificationLeftovers.h"
#include "CodexText.h"
#include "StandardErrorLine.h"

namespace T = CodexNotificationText;

CodexNotificationService::Services CodexNotificationService::Services::standard() {
  Services services;
  // A headless run shows nothing on the desktop, notifications included.
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) services.server = DesktopNotifications::session();
  services.settings = &CodexAttentionSettings::shared();
  services.leftovers = CodexNotificationLeftovers::standardPath();
  return services;
}

CodexNotificationService& CodexNotificationService::shared() {
  static auto* service = new CodexNotificationService(Services::standard());  // lives as long as the process
  return *service;
}

// Without a server nothing is wired or probed. The signal handlers go in before the first request,
// so no signal that follows a request finds them missing.
CodexNotificationService::CodexNotificationService(Services services) : services_(std::move(services)) {
  if (!services_.server) return;
  services_.server->onAction = [this](const QString& server, uint32_t id, const QString& action) {
    if (action != DesktopNotifications::defaultAction) return;
    if (const auto identifier = identifierOf(server, id)) open(*identifier);
  };
  services_.server->onClosed = [this](const QString& server, uint32_t id) { serverClosed(server, id); };
  refreshAuthorization();
  closeLeftovers();
}

QString CodexNotificationService::title(const CodexAttentionNotice& notice) {
  // "/home/a/site/" is cleaned to "/home/a/site", whose last slash is at 7, so the title gets
  // "site" from position 8. Without the cleaning, a trailing slash would leave an empty name. With
  // no slash at all, lastIndexOf gives -1 and the whole path is kept.
  const QString path = QDir::cleanPath(notice.project);
  const QString folder = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
  // Cut as the user counts characters: an emoji is one, whatever its bytes.
  return T::titlePrefix +
         QString::fromStdString(CodexText::prefix(folder.toStdString(), T::projectNameGraphemes));
}

QString CodexNotificationService::body(const CodexAttentionNotice& notice) {
  return notice.isReminder ? T::reminderBody : notice.title;
}

// ---- permission

void CodexNotificationService::refreshAuthorization() {
  if (!services_.server) return;
  services_.server->probe(
      [this](bool answered) { authorizationLabel.set(answered ? T::allowed : T::noServer); });
}

void CodexNotificationService::requestAuthorization() {
  if (!services_.server) {
    authorizationLabel.set(T::noSession);
    return;
  }
  services_.server->probe([this](bool answered) {
    // The toggle follows the answer both ways, unlike in refreshAuthorization, which touches only
    // the label.
    services_.settings->systemNotifications.set(answered);
    authorizationLabel.set(answered ? T::allowed : T::noServer);
  });
}

// ---- posting and withdrawing

void CodexNotificationService::post(const CodexAttentionNotice& notice, std::function<void(bool)> completion) {
  // Each way out of a post calls `completion` once: here, below, or later in `answered`.
  if (!services_.settings->systemNotifications() || !services_.server) return completion(false);
  // Registered before the server is asked, so a `synchronize` during the wait can drop the
  // identifier and `answered` will notice.
  const auto identifier = registry_.registerNotice(notice);
  if (!identifier) return completion(false);
  const DesktopNotifications::Message message{T::appName, title(notice), body(notice), T::desktopEntry,
                                              T::openAction};
  services_.server->notify(message, [this, id = *identifier, completion = std::move(completion)](
                                        std::optional<DesktopNotifications::Posted> posted) {
    answered(id, std::move(posted), completion);
  });
}

// The registry or the toggle may have changed while the server answered.
void CodexNotificationService::answered(const QString& identifier,
                                        std::optional<DesktopNotifications::Posted> posted,
                                        const std::function<void(bool)>& completion) {
  const bool stillWanted = registry_.contains(identifier) && services_.settings->systemNotifications();
  if (!posted || !stillWanted) {
    // Erasing is harmless when `synchronize` has already removed the identifier. A notification
    // that did arrive but is no longer wanted is closed by the server's id, as it never entered
    // `standing_`.
    registry_.posted.erase(identifier);
    if (posted) services_.server->close(posted->id);
    return completion(false);
  }
  standing_[identifier] = *posted;
  saveLeftovers();
  completion(true);
}

void CodexNotificationService::synchronize(const std::vector<CodexAttentionNotice>& pending, bool canPresent) {
  const std::vector<QString> stale = registry_.synchronize(pending, canPresent);
  bool withdrew = false;
  for (const QString& identifier : stale) {
    if (!standing_.contains(identifier)) continue;  // still on its way; dropped when it arrives
    withdraw(identifier);
    withdrew = true;
  }
  // One write covers the whole batch, which is why `withdraw` leaves saving to its callers.
  if (withdrew) saveLeftovers();
}

void CodexNotificationService::withdraw(const QString& identifier) {
  const auto standing = standing_.find(identifier);
  if (standing == standing_.end()) return;
  if (services_.server) services_.server->close(standing->second.id);
  // Once the entry is gone, the server's closed signal for this id finds no identifier and
  // `serverClosed` returns early.
  standing_.erase(standing);
}

void CodexNotificationService::open(const QString& identifier) {
  // `notice` is a copy, so it outlives the registry entry erased below. `onOpen` runs last, when
  // both maps and the file are settled, because the callback may call back into the service.
  const auto notice = registry_.notice(identifier);
  if (!notice) return;
  registry_.posted.erase(identifier);
  withdraw(identifier);
  saveLeftovers();
  if (onOpen) onOpen(*notice);
}

// ---- the server's signals

std::optional<QString> CodexNotificationService::identifierOf(const QString& server, uint32_t id) const {
  // Ids are only unique within one server, so the server's name must match too: id 5 from an
  // earlier server must not be taken for id 5 from the present one.
  for (const auto& [identifier, posted] : standing_)
    if (posted.id == id && posted.server == server) return identifier;
  return std::nullopt;
}

void CodexNotificationService::serverClosed(const QString& server, uint32_t id) {
  const auto identifier = identifierOf(server, id);
  if (!identifier) return;
  standing_.erase(*identifier);
  registry_.posted.erase(*identifier);
  saveLeftovers();
}

// ---- leftovers of an earlier run

void CodexNotificationService::closeLeftovers() {
  if (!services_.leftovers) return;
  // Must be read before the save below, which overwrites the file with the present, still empty,
  // `standing_`.
  const auto leftovers = CodexNotificationLeftovers::read(*services_.leftovers);
  saveLeftovers();  // replaces an unreadable file at once
  if (leftovers.empty()) return;
  // An empty owner means no server holds the name now, so nothing is closed.
  services_.server->owner([this, leftovers](const QString& owner) {
    for (const auto& posted : leftovers)
      if (!owner.isEmpty() && posted.server == owner) services_.server->close(posted.id);
  });
}

void CodexNotificationService::saveLeftovers() const {
  if (!services_.leftovers) return;
  std::vector<DesktopNotifications::Posted> standing;
  for (const auto& entry : standing_) standing.push_back(entry.second);
  if (!CodexNotificationLeftovers::write(*services_.leftovers, standing))
    StandardErrorLine::say("Cannot write " + services_.leftovers->string() +
                           "; notifications left at quit stay on the desktop.");
}
