#pragma once
// The "iPhone companion" group of the settings window: the link's state as a
// title, an icon and the server's sentence, and the actions that fit that
// state. It holds no pairing logic: each action is one or two calls on the
// server, and it is rebuilt from the server's state on every change.

#include <QGroupBox>
#include <QPointer>
#include <QTimer>

#include "MacCompanionServer.h"

class QLabel;
class QMessageBox;
class QVBoxLayout;
class QWidget;

class CompanionSettings : public QGroupBox {
 public:
  explicit CompanionSettings(MacCompanionServer& companion, QWidget* parent = nullptr);

  // The replace confirmation while it is shown.
  QMessageBox* confirmation() const { return confirmation_; }
  // "Expires in N seconds" for the code, counted on the server's clock.
  static QString countdown(TovikPairing::ContinuousTime now, TovikPairing::ContinuousTime expiresAt);

 private:
  void render(const CompanionServerState& state);
  void renderTitle(const CompanionServerState& state);
  QWidget* codeBlock(const CompanionServerState& state);
  QWidget* qrBlock(const std::string& invitation);
  QWidget* idleBlock(const CompanionServerState& state);
  void refreshCountdown();
  void reconnect();
  void askToReplace();

  MacCompanionServer& companion_;
  QLabel* icon_;
  QLabel* title_;
  QLabel* message_;
  QVBoxLayout* actions_;
  QPointer<QWidget> block_;
  QPointer<QLabel> countdown_;
  QPointer<QMessageBox> confirmation_;
  QTimer tick_;
  Subscription subscription_;
};
