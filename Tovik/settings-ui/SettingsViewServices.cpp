// The settings view as the app shows it: the shared store, checker and
// services, each pane on its shared model, and the removal's dialogs.

#include <unistd.h>

#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "AppState.h"
#include "ClipboardHistory.h"
#include "CodexAttentionSettings.h"
#include "CodexAttentionSettingsView.h"
#include "CodexConnectionSettings.h"
#include "CodexCoordinator.h"
#include "CodexNotificationService.h"
#include "CompanionSettings.h"
#include "LoginItem.h"
#include "OutfitSettings.h"
#include "PermissionSettings.h"
#include "PrivacySettings.h"
#include "SettingsView.h"
#include "UninstallerServices.h"
#include "UninstallerText.h"
#include "UpdateChecker.h"
#include "UserDefaults.h"
#include "WeatherSettings.h"
#include "WeatherStore.h"

namespace {

// Builds the attention view first, without a parent, because the connection pane takes it as an
// argument. The two actions hold the coordinator by reference and run on later clicks, so they
// count on the shared instance outliving the pane.
QWidget* connectionPane(QWidget* parent) {
  CodexCoordinator& coordinator = CodexCoordinator::shared();
  auto* attention = new CodexAttentionSettingsView(CodexAttentionSettings::shared(), CodexNotificationService::shared());
  return new CodexConnectionSettings(
      coordinator.snapshot,
      {[&coordinator] { coordinator.chooseProject(); }, [&coordinator] { coordinator.disconnect(); }}, attention,
      parent);
}

// Blocks until the user answers and returns true only for a click on the remove button. Cancel,
// Escape and closing the box give false, which makes confirmRemoval stop before anything is
// removed.
bool askToRemove(QWidget* window) {
  QMessageBox box(QMessageBox::Warning, UninstallerText::confirmTitle, UninstallerText::confirmTitle,
                  QMessageBox::NoButton, window);
  box.setInformativeText(UninstallerText::confirmText);
  QPushButton* remove = box.addButton(UninstallerText::removeButton, QMessageBox::DestructiveRole);
  remove->setAccessibleName(UninstallerText::removeButton);
  // Push buttons in a dialog are auto-default, so one that has the focus would answer Return.
  // Switching that off keeps Return from triggering the removal even after tabbing to this button.
  remove->setAutoDefault(false);
  // Return cancels.
  box.setDefaultButton(box.addButton(UninstallerText::cancelButton, QMessageBox::RejectRole));
  box.exec();
  return box.clickedButton() == remove;
}

// Returns only once the box is closed. confirmRemoval calls the exit function right after it, so a
// version that did not wait would end the process before the outcome could be read.
void showResult(QWidget* window, const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Information, title, title, QMessageBox::Ok, window);
  // Has to come before the label lookup: QMessageBox creates the informative label when it is
  // given text, and without that label the width step is skipped.
  box.setInformativeText(text);
  // A path broken over lines reads as two: the text is as wide as its
  // longest line, up to two thirds of the screen.
  if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
    int widest = 0;
    for (const QString& line : text.split(u'\n')) widest = std::max(widest, label->fontMetrics().horizontalAdvance(line));
    // The window is null if it was closed while the removal ran, since confirmRemoval holds it
    // through a QPointer; the primary screen then sets the limit.
    const QScreen* screen = window ? window->screen() : QGuiApplication::primaryScreen();
    const int most = screen ? screen->availableGeometry().width() * 2 / 3 : widest;
    // On a screen with 1920 usable pixels the limit is 1280: a longest line of 900 gives 901, and
    // one of 1500 gives 1280 and wraps.
    label->setMinimumWidth(std::min(widest + 1, most));
  }
  box.exec();
}

}  // namespace

SettingsView::Services SettingsView::Services::standard(std::function<void()> refreshHotKey,
                                                        std::function<void(bool)> pauseHotKey) {
  // The services keep a pointer to this object after the function returns, so it is static rather
  // than local.
  static const LoginItem loginItem = LoginItem::standard();
  AppState& state = AppState::shared();
  Services services;
  services.state = &state;
  services.defaults = &UserDefaults::standard();
  services.updater = &UpdateChecker::shared();
  services.loginItem = &loginItem;
  services.connection = connectionPane;
  services.companion = [](QWidget* parent) { return new CompanionSettings(MacCompanionServer::shared(), parent); };
  // Capturing the reference binds to the shared AppState itself, not to the local name, so the
  // pane maker stays valid after this function returns.
  services.permissions = [&state](QWidget* parent) {
    return new PermissionSettings(PermissionSettings::Services::standard(state), parent);
  };
  services.privacy = [&state](QWidget* parent) {
    return new PrivacySettings(state.clipboardEnabled, ClipboardHistory::shared(), state.teleprompter, parent);
  };
  services.outfit = [](QWidget* parent) { return new OutfitSettings(parent); };
  services.weather = [&state](QWidget* parent) {
    return new WeatherSettings(state.weatherEnabled, WeatherStore::shared(), parent);
  };
  services.refreshHotKey = std::move(refreshHotKey);
  services.pauseHotKey = std::move(pauseHotKey);
  services.confirmRemoval = askToRemove;
  services.runRemoval = [](std::function<void(Uninstaller::Result)> done) {
    Uninstaller::run(UninstallerServices::standard(), std::move(done));
  };
  services.showRemovalResult = showResult;
  // Ends the process at once, without running static destructors or exit handlers, so none of them
  // can write files again after the removal.
  services.exitProcess = [] { ::_exit(0); };
  services.now = [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000; };
  return services;
}
