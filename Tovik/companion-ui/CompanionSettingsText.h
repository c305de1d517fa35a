/*
 * Holds the fixed wording of the companion settings as UTF-8 literals, which the pane converts
 * with QString::fromUtf8. Some are visible text and others serve only as accessible names.
 */
#pragma once
// The pane's own words, in one place (the status sentence comes from the server).

namespace CompanionSettingsText {

inline constexpr const char* group = "iPhone companion";
inline constexpr const char* connectedTitle = "iPhone connected";
inline constexpr const char* pairedTitle = "iPhone paired";
inline constexpr const char* unpairedTitle = "Follow your team on iPhone";
// %1 is replaced by the whole seconds left through QString::arg, so it must stay in the text.
inline constexpr const char* expiresIn = "Expires in %1 seconds";
// An accessible name; the trailing space separates it from the spaced-out digits appended to it.
inline constexpr const char* codeLabel = "Pairing code: ";
inline constexpr const char* qrLabel = "Private iPhone pairing QR code";
inline constexpr const char* scanHint = "Open Tovik on your iPhone and tap Scan pairing code.";
inline constexpr const char* sameWifi = "Keep both devices on the same Wi-Fi.";
inline constexpr const char* newCode = "New code";
// Used both beside the pairing code and in the replace confirmation.
inline constexpr const char* cancel = "Cancel";
inline constexpr const char* connectWithCode = "Connect with code";
inline constexpr const char* cancelPairing = "Cancel pairing";
inline constexpr const char* reconnect = "Reconnect";
inline constexpr const char* forget = "Forget iPhone";
inline constexpr const char* connectWithQR = "Connect with QR";
inline constexpr const char* footer =
    "The phone app supports a local Dynamic Island activity. Background updates pause; phone approvals and "
    "remote alerts are not available.";
// Serves as both the window title and the main text of the confirmation.
inline constexpr const char* replaceTitle = "Replace the linked iPhone?";
inline constexpr const char* replaceMessage =
    "The current phone will stop receiving updates. You can then link a phone using the new six-digit code.";
inline constexpr const char* replaceAction = "Replace and generate code";

}  // namespace CompanionSettingsText
