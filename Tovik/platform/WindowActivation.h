#pragma once
// Brings one of our own top-level windows to the person, whatever its state:
// restored when minimised, moved to the workspace in view, raised and given
// the keyboard focus. Qt alone does not: showing a minimised window leaves
// it minimised, and its activation request carries the time of the last X
// event it saw, which a window manager's focus-stealing prevention may take
// for an old request and refuse. On X11 the request carries a fresh server
// time instead (or the time in the desktop's start-up id).

#include <QByteArray>

class QWidget;

// `activationToken` is the desktop's token of the start that asked, if any:
// DESKTOP_STARTUP_ID on X11 (its start-up notification is then ended),
// XDG_ACTIVATION_TOKEN on Wayland.
void bringWindowForward(QWidget* window, const QByteArray& activationToken = {});

// Ends the desktop's start-up notification `startupId` (the launcher's busy
// pointer) for a start that shows no window of its own, as a later start
// that hands over to the running Tovik. X11 only; elsewhere nothing.
void endStartupNotification(const QByteArray& startupId);

