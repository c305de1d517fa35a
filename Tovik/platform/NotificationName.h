#pragma once
// Names of the notifications through which components steer the island and
// the mascot. All are posted on NotificationCenter::defaultCenter() from the
// main thread. Objects: a BotEmote for triggerEmote, an IslandView for
// islandExpand, a double for botSetTgEs (eye scale) and botMorphTo (morph
// target), a bool for mailHandoff (true while the mail page hands its
// message to the mail program); the others carry none.

#include <QString>

namespace NotificationName {
inline const QString triggerEmote = QStringLiteral("tovik.triggerEmote");
inline const QString triggerSlap = QStringLiteral("tovik.triggerSlap");
inline const QString botDizzy = QStringLiteral("tovik.botDizzy");
inline const QString botBlink = QStringLiteral("tovik.botBlink");
inline const QString botSetTgEs = QStringLiteral("tovik.botSetTgEs");
inline const QString botGulp = QStringLiteral("tovik.botGulp");
inline const QString botMorphTo = QStringLiteral("tovik.botMorphTo");
inline const QString islandCollapse = QStringLiteral("tovik.islandCollapse");
inline const QString openFullSettings = QStringLiteral("tovik.openFullSettings");
inline const QString islandExpand = QStringLiteral("tovik.hookExpand");
inline const QString greetComplete = QStringLiteral("tovik.greetComplete");
inline const QString greetingHover = QStringLiteral("tovik.greetingHover");
inline const QString greetingInterrupt = QStringLiteral("tovik.greetingInterrupt");
inline const QString tovikPetted = QStringLiteral("tovik.tovikPetted");
inline const QString botGreet = QStringLiteral("tovik.botGreet");
inline const QString mailHandoff = QStringLiteral("tovik.mailHandoff");
}  // namespace NotificationName
