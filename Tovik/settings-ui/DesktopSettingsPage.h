#pragma once
// The desktop's own settings program opened on the page of one of Tovik's
// permissions, started with an argument list (never a shell line). Desktops
// whose settings program is not found offer no page.

#include <QStringList>
#include <optional>

namespace DesktopSettingsPage {

enum class Page { keyboard, onlineAccounts, notifications };

// The program and its arguments for the session's desktop
// (XDG_CURRENT_DESKTOP); none when that program is not installed.
std::optional<QStringList> command(Page page);
void open(Page page);

}  // namespace DesktopSettingsPage
