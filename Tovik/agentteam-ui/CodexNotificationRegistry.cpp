/*
 * Tracks which posted desktop notification stands for which waiting notice. synchronize() sets the
 * current notices and whether they may be presented, and must come first, since registerNotice()
 * accepts only a notice from that set. notice() leads from a notification's identifier back to the
 * current notice. Identifiers are random, so a withdrawn one does not come to mean another notice.
 */
#include "CodexNotificationRegistry.h"

#include <QUuid>

// Returns the identifiers that no longer stand for a waiting notice and forgets them, so each is
// reported once and the caller has to withdraw them then. When presenting is off, that is every
// posted one.
std::vector<QString> CodexNotificationRegistry::synchronize(const std::vector<CodexAttentionNotice>& notices,
                                                            bool present) {
  canPresent = present;
  pending.clear();
  // If two notices share an id, the first is kept.
  for (const auto& notice : notices) pending.try_emplace(notice.id, notice);

  std::vector<QString> stale;
  for (auto it = posted.begin(); it != posted.end();) {
    if (canPresent && pending.contains(it->second)) {
      ++it;
      continue;
    }
    stale.push_back(it->first);
    // Erasing invalidates the iterator, so the loop goes on from the one erase() returns.
    it = posted.erase(it);
  }
  return stale;
}

std::optional<QString> CodexNotificationRegistry::registerNotice(const CodexAttentionNotice& notice) {
  if (!canPresent || !pending.contains(notice.id)) return std::nullopt;
  const QString identifier = identifierPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  // Each call adds an entry, so registering a notice twice gives two identifiers that both lead to
  // it.
  posted[identifier] = notice.id;
  return identifier;
}

std::optional<CodexAttentionNotice> CodexNotificationRegistry::notice(const QString& identifier) const {
  if (!canPresent) return std::nullopt;
  const auto entry = posted.find(identifier);
  if (entry == posted.end()) return std::nullopt;
  // Looked up by id at the time of the call, so the caller gets the notice as last synchronized,
  // not as it was when posted.
  const auto found = pending.find(entry->second);
  if (found == pending.end()) return std::nullopt;
  return found->second;
}
