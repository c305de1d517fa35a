/*
 * Holds the phone link's wording as inline constants, so source files that include the header
 * share one definition of each. The texts are complete sentences with nothing to fill in, apart
 * from the fallback computer name, which is a bare name.
 */
#pragma once
// Every sentence the phone link shows the user, in one place.

namespace CompanionServerText {

inline constexpr const char* unpaired = "Pair your iPhone to follow Tovik Team on the same Wi-Fi.";
inline constexpr const char* loadFailed = "Couldn't load the pairing. Pair your iPhone again.";
inline constexpr const char* listenerUnavailable = "Couldn't start the local connection. Try again.";
inline constexpr const char* discoveryWaiting =
    "Waiting for local network discovery. Check that Avahi is running.";
// Differs from listenerUnavailable only in its advice, which adds checking the network.
inline constexpr const char* listenerFailed = "Couldn't start the local connection. Check your network and try again.";
// The two minutes repeat CompanionPairing::lifetime, 120 seconds, by hand; change both together.
inline constexpr const char* scanCode = "Scan this code in Tovik on your iPhone. It expires in two minutes.";
inline constexpr const char* linked = "iPhone linked. Open Tovik on your iPhone to receive updates.";
inline constexpr const char* codeUnavailable = "Couldn't create a pairing code. Try again.";
inline constexpr const char* enterDigits =
    "Enter these six digits in Tovik on your iPhone. Keep both devices on the same Wi-Fi.";
inline constexpr const char* codeAccepted = "Code accepted. Finishing the secure connection\u2026";
// Quotes the name of an action, so it must follow any renaming of Connect with code.
inline constexpr const char* codeExpired = "Code expired. Choose Connect with code to generate a new one.";
inline constexpr const char* attemptsExhausted = "Too many attempts. Generate a new code to try again.";
inline constexpr const char* codeHostFailed = "Couldn't start code pairing. Check your network and try again.";
inline constexpr const char* pairingExpired = "Pairing code expired. Create a new code to try again.";
inline constexpr const char* forgetFailed =
    "Pairing is disabled. Unlock your keyring and try Pair iPhone again to remove its saved key.";
inline constexpr const char* saveFailed = "Couldn't save the pairing in your keyring. Try pairing again.";
// This is a promise to the user: a field added to CompanionStatus must still fit "workspace status
// only".
inline constexpr const char* connected = "Connected to your iPhone. Sharing workspace status only.";
inline constexpr const char* phoneAway = "iPhone linked. Phone updates resume when you reopen Tovik.";

// The computer's name when the system gives none.
inline constexpr const char* computerFallback = "Your computer";

}  // namespace CompanionServerText
