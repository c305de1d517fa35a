/*
 * Carries the notes of an installed update across the restart, using four keys in the user
 * defaults. save() writes the version, notes and link together; takeCard() on the next start
 * compares build numbers, reads the record, and then clears it. The build decides whether a card
 * appears, the version whether the saved notes belong to it.
 */
#include "WhatsNewStore.h"

#include "UpdateText.h"
#include "UserDefaults.h"

QString WhatsNewCard::title() const {
  return (notes.isEmpty() ? UpdateText::updatedTo : UpdateText::whatsNewIn) + version;
}

void WhatsNewStore::save(const WhatsNew::Saved& saved) {
  CodexJSON::Array notes;
  for (const QString& note : saved.notes) notes.emplace_back(note.toStdString());
  // A version is never stored with another version's notes.
  defaults_.setTogether({
      {savedVersionKey, saved.version.toStdString()},
      {savedNotesKey, CodexJSON::array(std::move(notes))},
      {savedChangelogKey, saved.changelog.isEmpty()
                              ? CodexJSON()
                              : CodexJSON(saved.changelog.toString(QUrl::FullyEncoded).toStdString())},
  });
}

// Without a version string there is no record at all, while missing notes or a bad link just leave
// those fields empty.
std::optional<WhatsNew::Saved> WhatsNewStore::saved() const {
  const CodexJSON version = defaults_.value(savedVersionKey);
  if (!version.isString()) return std::nullopt;
  WhatsNew::Saved saved{QString::fromStdString(*version.stringValue()), {}, {}};
  const CodexJSON notes = defaults_.value(savedNotesKey);
  if (const auto* list = notes.arrayValue()) {
    for (const CodexJSON& note : *list)
      if (note.isString()) saved.notes << QString::fromStdString(*note.stringValue());
  }
  const CodexJSON changelog = defaults_.value(savedChangelogKey);
  if (changelog.isString()) {
    const QUrl url(QString::fromStdString(*changelog.stringValue()), QUrl::StrictMode);
    if (url.isValid() && !url.isRelative()) saved.changelog = url;
  }
  return saved;
}

std::optional<WhatsNewCard> WhatsNewStore::takeCard(const QString& current, std::int64_t currentBuild,
                                                    const QUrl& fallbackChangelog) {
  // A run from no bundle (a build tree) knows no build: it neither takes the
  // card nor makes the next copy's build look new.
  if (currentBuild < 1) return std::nullopt;
  // With 41 stored, a run of build 42 gets a card; 42 again, or 40, gets none. A first run has
  // nothing stored and gets none either.
  std::optional<int64_t> lastSeen = defaults_.value(lastSeenBuildKey).asInt();
  // Builds begin at 1; the 0 that such a run once recorded is no build.
  if (lastSeen && *lastSeen < 1) lastSeen.reset();
  const std::optional<WhatsNew::Saved> record = saved();
  std::optional<WhatsNewCard> card;
  if (lastSeen && *lastSeen < currentBuild) {
    // Notes saved for 1.5 do not fit a run of 1.6, which gets the plain card.
    if (record && record->version == current)
      card = WhatsNewCard{current, record->notes,
                          record->changelog.isEmpty() ? fallbackChangelog : record->changelog};
    else
      card = WhatsNewCard{current, {}, fallbackChangelog};
  }
  // Runs whether or not a card was made, and after saved() has read the keys removed below.
  defaults_.set(lastSeenBuildKey, static_cast<double>(currentBuild));
  for (const char* key : {savedVersionKey, savedNotesKey, savedChangelogKey}) defaults_.remove(key);
  return card;
}
