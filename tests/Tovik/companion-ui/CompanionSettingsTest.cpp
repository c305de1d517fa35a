// The pane over a real server on fake DNS-SD and a manual clock: what it
// shows in each state, what its buttons do, and the pictures of it.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "CompanionServerBench.h"
#include "CompanionServerText.h"
#include "CompanionSettings.h"

namespace {

using namespace CompanionTest;

// Sizes the widget to its layout's hint before grabbing it, so the pane loses the size PaneBench
// gave it. The picture overwrites one of the same name from an earlier run. The path comes back so
// that the QR test can hand the saved file to a decoder; a failed save is reported but does not
// stop the test.
QString screenshot(QWidget& widget, const QString& name) {
  QDir().mkpath(QStringLiteral(TOVIK_SCREENSHOT_DIR) + "/companion");
  const QString path = QStringLiteral(TOVIK_SCREENSHOT_DIR) + "/companion/" + name;
  widget.adjustSize();
  EXPECT_TRUE(widget.grab().save(path)) << path.toStdString();
  return path;
}

// Matches the accessible name, not the text on the button, and passes over hidden buttons, since
// visibility is what tells one state from another. The result is null when nothing matches, and
// the tests click it directly, so drain events first to let the pane reach the state that has the
// button.
QPushButton* button(QWidget& pane, const char* name) {
  for (auto* b : pane.findChildren<QPushButton*>())
    if (b->accessibleName() == QString::fromUtf8(name) && b->isVisibleTo(&pane)) return b;
  return nullptr;
}

// Lists the visible buttons in child order with " (off)" after a disabled one, so a single
// comparison checks presence, order and enabled state together.
QStringList buttons(QWidget& pane) {
  QStringList names;
  for (auto* b : pane.findChildren<QPushButton*>())
    if (b->isVisibleTo(&pane)) names << b->accessibleName() + (b->isEnabled() ? "" : " (off)");
  return names;
}

// The whole label text must match; a label that merely contains the text does not count.
bool showsText(QWidget& pane, const QString& text) {
  for (auto* label : pane.findChildren<QLabel*>())
    if (label->isVisibleTo(&pane) && label->text() == text) return true;
  return false;
}

// The base is built first and destroyed last, so the server exists for as long as the pane that
// refers to it.
struct PaneBench : ServerBench {
  PaneBench() : pane(server()) {
    pane.resize(520, 200);
    pane.show();
    drainEvents();
  }
  CompanionSettings pane;
};

TEST(CompanionSettings, UnpairedPairingAndPairedStates) {
  PaneBench bench;
  EXPECT_TRUE(showsText(bench.pane, "Follow your team on iPhone"));
  EXPECT_EQ(buttons(bench.pane), QStringList({"Connect with QR", "Connect with code"}));
  screenshot(bench.pane, "companion-unpaired.png");

  // Pairing by code has begun, but no publication has been confirmed yet: there is no code to
  // show, and a new one cannot be asked for.
  bench.server().beginPairing(true);
  drainEvents();
  EXPECT_EQ(buttons(bench.pane), QStringList({"New code (off)", "Cancel"}));
  screenshot(bench.pane, "companion-code-starting.png");

  bench.announce();
  // The fake reports the pairing service as established, after which the state holds a short code.
  bench.live("_tovikpair._tcp")->onState(DnsSdPublishState::established);
  drainEvents();
  const std::string code = *bench.state().shortCode;
  // The accessible name carries the digits apart, "1 2 3 4 5 6" for a code 123456, while the
  // visible text keeps them together. Both must hold on the same label.
  QStringList spaced;
  for (char c : code) spaced << QString(QChar(c));
  bool labelled = false;
  for (auto* label : bench.pane.findChildren<QLabel*>())
    labelled |= label->accessibleName() == "Pairing code: " + spaced.join(' ') && label->text() == QString::fromStdString(code);
  EXPECT_TRUE(labelled);
  EXPECT_TRUE(showsText(bench.pane, "Expires in 120 seconds"));
  // 120 s less 30.5 s leaves 89.5 s, shown as 90 because the countdown rounds up. The clock is
  // manual, but the pane needs some real time to show the change, hence the wait.
  bench.time->advance(std::chrono::milliseconds(30500));
  ASSERT_TRUE(waitUntil([&] { return showsText(bench.pane, "Expires in 90 seconds"); }, 5));
  screenshot(bench.pane, "companion-code.png");

  button(bench.pane, "Cancel")->click();
  drainEvents();
  EXPECT_EQ(bench.state().message, CompanionServerText::unpaired);
  EXPECT_FALSE(bench.server().isListening());

  auto phone = bench.pairPhone();
  drainEvents();
  EXPECT_TRUE(showsText(bench.pane, "iPhone connected"));
  // While the phone is connected there is nothing to reconnect, so that button stays visible but
  // disabled.
  EXPECT_EQ(buttons(bench.pane), QStringList({"Reconnect (off)", "Forget iPhone", "Connect with code"}));
  screenshot(bench.pane, "companion-connected.png");

  // Stopping the server ends the connection and keeps the pairing: the title changes from
  // connected to paired, and Reconnect becomes available.
  bench.server().stop();
  drainEvents();
  EXPECT_TRUE(showsText(bench.pane, "iPhone paired"));
  EXPECT_EQ(buttons(bench.pane), QStringList({"Reconnect", "Forget iPhone", "Connect with code"}));
  screenshot(bench.pane, "companion-paired.png");
  // Reconnect re-opens the link for the stored phone without a new pairing.
  button(bench.pane, "Reconnect")->click();
  bench.announce();
  EXPECT_TRUE(bench.server().isListening());
  EXPECT_EQ(bench.state().message, CompanionServerText::linked);
  EXPECT_TRUE(bench.state().paired);
}

// The picture of the QR pairing, read back by a real QR decoder.
TEST(CompanionSettings, TheQRCodeReadsBackAsTheInvitation) {
  PaneBench bench;
  bench.offerQR();
  drainEvents();
  EXPECT_EQ(buttons(bench.pane), QStringList({"Connect with code", "Cancel pairing"}));
  QLabel* picture = nullptr;
  for (auto* label : bench.pane.findChildren<QLabel*>())
    if (label->accessibleName() == "Private iPhone pairing QR code") picture = label;
  ASSERT_TRUE(picture);
  // Measured in device-independent pixels, so the expected size holds on a high-density screen
  // too.
  EXPECT_EQ(picture->pixmap().deviceIndependentSize().toSize(), QSize(148, 148));
  const QString path = screenshot(bench.pane, "companion-qr.png");
  const QString zbar = QStandardPaths::findExecutable("zbarimg");
  // Skipping leaves the test here, so the cancel steps below run only where the decoder is
  // installed.
  if (zbar.isEmpty()) GTEST_SKIP() << "zbarimg is not installed";
  QProcess decoder;
  // With --raw the decoder prints the bare content without a symbology prefix, and -q drops its
  // summary; trimming removes the final newline.
  decoder.start(zbar, {"--raw", "-q", path});
  ASSERT_TRUE(decoder.waitForFinished(30000));
  EXPECT_EQ(QString::fromUtf8(decoder.readAllStandardOutput()).trimmed().toStdString(), *bench.state().invitation);

  button(bench.pane, "Cancel pairing")->click();
  drainEvents();
  EXPECT_FALSE(bench.state().invitation);
  EXPECT_EQ(bench.state().message, CompanionServerText::unpaired);
}

TEST(CompanionSettings, ReplacingAPhoneAsksFirstAndStopsWhenTheKeyringRefuses) {
  PaneBench bench;
  bench.pairPhone();
  bench.server().stop();
  drainEvents();
  // With a phone already paired, this click opens a confirmation instead of starting a pairing.
  // The box does not block, so the test carries on and can reach its buttons.
  button(bench.pane, "Connect with code")->click();
  drainEvents();
  QMessageBox* box = bench.pane.confirmation();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text(), "Replace the linked iPhone?");
  EXPECT_TRUE(bench.state().paired);  // asking starts nothing
  box->adjustSize();
  screenshot(*box, "companion-replace.png");

  // The store starts refusing only now, after the first pairing was saved, so the failure hits the
  // removal of the old credential. The replacement must then end without a code and with the
  // message that forgetting failed, although the pane already offers the unpaired buttons.
  bench.store->failing = true;
  QPushButton* replace = nullptr;
  for (auto* b : box->findChildren<QPushButton*>())
    if (b->text() == "Replace and generate code") replace = b;
  ASSERT_TRUE(replace);
  replace->click();
  drainEvents();
  EXPECT_FALSE(bench.state().codePairingActive);
  EXPECT_FALSE(bench.state().shortCode);
  EXPECT_EQ(bench.state().message, CompanionServerText::forgetFailed);
  EXPECT_EQ(buttons(bench.pane), QStringList({"Connect with QR", "Connect with code"}));
}

// A started second counts as a whole one: 89,001 ms gives 90 and 1 ms gives 1. An expiry already 5
// s in the past gives 0, not a negative number.
TEST(CompanionSettings, CountdownRoundsUpAndNeverGoesBelowZero) {
  const TovikPairing::ContinuousTime at{std::chrono::seconds(1000)};
  const std::pair<std::chrono::milliseconds, const char*> cases[] = {
      {std::chrono::milliseconds(120000), "Expires in 120 seconds"},
      {std::chrono::milliseconds(89001), "Expires in 90 seconds"},
      {std::chrono::milliseconds(1), "Expires in 1 seconds"},
      {std::chrono::milliseconds(0), "Expires in 0 seconds"},
      {std::chrono::milliseconds(-5000), "Expires in 0 seconds"},
  };
  for (const auto& [left, text] : cases) EXPECT_EQ(CompanionSettings::countdown(at, at + left), text);
}

}  // namespace
