/*
 * Maps a permission page to a program and panel name for the running desktop and starts it
 * detached. open relies on command for the lookup, so a page without a found program does nothing
 * when opened.
 */
#include "DesktopSettingsPage.h"

#include <QProcess>
#include <QStandardPaths>
#include <array>

namespace DesktopSettingsPage {

namespace {

struct PageCommand {
  Page page;
  const char* gnome;  // gnome-control-center's panel
  const char* kde;    // the System Settings module
};

constexpr std::array<PageCommand, 3> pages{{
    {Page::keyboard, "keyboard", "kcm_keys"},
    {Page::onlineAccounts, "online-accounts", "kcm_kaccounts"},
    {Page::notifications, "notifications", "kcm_notifications"},
}};

// Looks for "KDE" anywhere in the variable, which may list several names. Other desktops, and an
// unset variable, fall to gnome-control-center.
bool isKDE() { return qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains(QStringLiteral("KDE"), Qt::CaseInsensitive); }

}  // namespace

std::optional<QStringList> command(Page page) {
  for (const PageCommand& entry : pages) {
    if (entry.page != page) continue;
    const QString program = isKDE() ? QStringLiteral("systemsettings") : QStringLiteral("gnome-control-center");
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) return std::nullopt;
    return QStringList{path, QString::fromLatin1(isKDE() ? entry.kde : entry.gnome)};
  }
  return std::nullopt;
}

void open(Page page) {
  if (const auto arguments = command(page)) QProcess::startDetached(arguments->first(), arguments->mid(1));
}

}  // namespace DesktopSettingsPage
