#pragma once
// What the first start of a new build shows once: the notes of the update
// Tovik installed, or a plain thank-you when the build arrived another way.
// The installation saves the notes just before the swap; the next start takes
// the card out exactly once.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <optional>

class UserDefaults;

namespace WhatsNew {

struct Saved {
  QString version;
  QStringList notes;
  QUrl changelog;  // empty: none
  bool operator==(const Saved&) const = default;
};

}  // namespace WhatsNew

struct WhatsNewCard {
  QString version;
  QStringList notes;
  QUrl changelog;  // empty: none
  bool operator==(const WhatsNewCard&) const = default;

  // "What's new in 1.5" with notes, "Updated to 1.5" without.
  QString title() const;
};

class WhatsNewStore {
 public:
  explicit WhatsNewStore(UserDefaults& defaults) : defaults_(defaults) {}

  void save(const WhatsNew::Saved& saved);
  // The card for this start, if the build is newer than the last start's;
  // forgets the saved notes and records this build. A build below 1 (a run
  // from no bundle) takes nothing and changes nothing.
  std::optional<WhatsNewCard> takeCard(const QString& current, std::int64_t currentBuild,
                                       const QUrl& fallbackChangelog);

  static constexpr const char* lastSeenBuildKey = "whatsNewLastSeenBuild";
  static constexpr const char* savedVersionKey = "whatsNewSavedVersion";
  static constexpr const char* savedNotesKey = "whatsNewSavedNotes";
  static constexpr const char* savedChangelogKey = "whatsNewSavedChangelog";

 private:
  std::optional<WhatsNew::Saved> saved() const;
  UserDefaults& defaults_;
};
