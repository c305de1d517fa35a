/*
 * Holds the wording that PermissionSettings and its standard rows put on screen, partly as pieces
 * that are joined there.
 */
#pragma once
// The sentences of the "System permissions" group, in one place.

#include <QString>

namespace PermissionText {
inline const QString group = QStringLiteral("System permissions");
inline const QString intro = QStringLiteral(
    "All access is optional. Tovik checks existing permissions silently at launch. Use Allow when you want a "
    "feature to request access.");
inline const QString automation = QStringLiteral("Music players and your mail program need no permission here.");
inline const QString allow = QStringLiteral("Allow");
// Takes the place of "Allow" on the button while a request is running.
inline const QString waiting = QStringLiteral("Waiting…");
inline const QString settings = QStringLiteral("Settings");
// Joined with a row's title and settingsSuffix into an accessible name such as "Open Calendar
// settings"; the spaces at the inner ends are part of it.
inline const QString open = QStringLiteral("Open ");
inline const QString settingsSuffix = QStringLiteral(" settings");
// Replaces the status text while a row's feature is switched off, whatever the permission is.
inline const QString featureOff = QStringLiteral("Feature off");

inline const QString mediaKeys = QStringLiteral("Media keys");
inline const QString mediaKeysDetail = QStringLiteral("Volume and brightness keys in the notch.");
inline const QString calendar = QStringLiteral("Calendar");
inline const QString calendarDetail =
    QStringLiteral("Read your next meeting from your desktop calendar; Tovik does not edit events.");
inline const QString doNotDisturb = QStringLiteral("Do Not Disturb");
inline const QString doNotDisturbDetail = QStringLiteral("Wear a sleep mask while Do Not Disturb is on.");
}  // namespace PermissionText
