/*
 * Builds the fixed widgets of the group once and swaps the block below the message whenever the
 * server's state changes. The constructor subscribes to that state; render() then updates the
 * title and message, drops the old block and adds a pairing code, a QR code or the idle buttons.
 * Clicks go to the server, some by way of reconnect() or askToReplace(), and do not touch the
 * widgets themselves. While a code with an expiry is shown, a one-second timer rewrites the
 * countdown without rebuilding the block.
 */
#include "CompanionSettings.h"

#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "CompanionQRCode.h"
#include "CompanionSettingsText.h"
#include "SymbolIcons.h"

namespace T = CompanionSettingsText;

namespace {

QLabel* label(const QString& text, int points, bool secondary, QWidget* parent = nullptr) {
  auto* result = new QLabel(text, parent);
  QFont font = result->font();
  font.setPointSize(points);
  result->setFont(font);
  result->setWordWrap(true);
  if (secondary) result->setForegroundRole(QPalette::PlaceholderText);
  return result;
}

QPushButton* button(const char* text, QWidget* parent, std::function<void()> action, bool enabled = true) {
  auto* result = new QPushButton(QString::fromUtf8(text), parent);
  result->setAccessibleName(result->text());
  result->setEnabled(enabled);
  // The parent is also the connection's context object, so the action cannot run once the block
  // holding the button is destroyed.
  QObject::connect(result, &QPushButton::clicked, parent, [action = std::move(action)] { action(); });
  return result;
}

QWidget* busyIndicator(QWidget* parent) {
  auto* busy = new QProgressBar(parent);
  // An empty range makes QProgressBar show a moving busy bar instead of a percentage.
  busy->setRange(0, 0);
  busy->setTextVisible(false);
  busy->setFixedSize(48, 8);
  busy->setAccessibleName(QStringLiteral("Working"));
  return busy;
}

QPixmap symbol(const char* name, const QColor& color) {
  QPixmap pixmap(QSize(18, 18));
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  SymbolIcons::named(QString::fromLatin1(name)).drawPaths(painter, QRectF(0, 0, 18, 18), color);
  return pixmap;
}

// Puts a space between the characters, so that a screen reader can read "123456" as single digits,
// "1 2 3 4 5 6", and not as one large number.
QString spaced(const std::string& code) {
  QStringList characters;
  for (QChar c : QString::fromStdString(code)) characters << QString(c);
  return characters.join(QLatin1Char(' '));
}

}  // namespace

CompanionSettings::CompanionSettings(MacCompanionServer& companion, QWidget* parent)
    : QGroupBox(QString::fromUtf8(T::group), parent), companion_(companion) {
  auto* stack = new QVBoxLayout(this);
  stack->setSpacing(10);
  stack->setContentsMargins(6, 6, 6, 6);
  stack->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  auto* titleRow = new QHBoxLayout;
  icon_ = new QLabel(this);
  title_ = label({}, 13, false, this);
  QFont titleFont = title_->font();
  titleFont.setWeight(QFont::Medium);
  title_->setFont(titleFont);
  titleRow->addWidget(icon_);
  titleRow->addWidget(title_, 1);
  stack->addLayout(titleRow);

  message_ = label({}, 11, true, this);
  stack->addWidget(message_);
  actions_ = new QVBoxLayout;
  stack->addLayout(actions_);
  stack->addWidget(label(QString::fromUtf8(T::footer), 11, true, this));

  tick_.setInterval(1000);
  connect(&tick_, &QTimer::timeout, this, [this] { refreshCountdown(); });
  // Subscribed last because render() uses the labels, the layout and the timer set up above.
  subscription_ = companion_.state.subscribe([this](const CompanionServerState& state) { render(state); });
}

void CompanionSettings::render(const CompanionServerState& state) {
  renderTitle(state);
  message_->setText(QString::fromStdString(state.message));
  message_->setAccessibleName(message_->text());
  if (block_) {
    // Hidden at once so that the old and new blocks are not seen together, but deleted later,
    // because the render may have been started by a click on a button inside this very block.
    block_->hide();
    block_->deleteLater();
  }
  // Stopped for every state; only codeBlock() starts it again, and only when there is an expiry to
  // count down to.
  tick_.stop();
  if (state.codePairingActive)
    block_ = codeBlock(state);
  else if (state.invitation)
    block_ = qrBlock(*state.invitation);
  else
    block_ = idleBlock(state);
  actions_->addWidget(block_);
}

void CompanionSettings::renderTitle(const CompanionServerState& state) {
  // Connected takes precedence over paired, so a linked phone that is currently away gets the
  // paired title and the plain icon.
  const char* title = state.phoneConnected ? T::connectedTitle : state.paired ? T::pairedTitle : T::unpairedTitle;
  const char* name = state.phoneConnected ? "iphone.radiowaves.left.and.right" : "iphone";
  title_->setText(QString::fromUtf8(title));
  title_->setAccessibleName(title_->text());
  icon_->setPixmap(symbol(name, palette().color(QPalette::WindowText)));
}

QWidget* CompanionSettings::codeBlock(const CompanionServerState& state) {
  auto* block = new QWidget(this);
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  // Code pairing can be active before the code and its expiry are both there; until then a busy
  // bar takes their place, while the buttons below stay.
  if (state.shortCode && state.codeExpiresAt) {
    auto* code = new QLabel(QString::fromStdString(*state.shortCode), block);
    QFont font = code->font();
    font.setPointSize(30);
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 5);
    code->setFont(font);
    code->setTextInteractionFlags(Qt::NoTextInteraction);
    code->setAccessibleName(QString::fromUtf8(T::codeLabel) + spaced(*state.shortCode));
    column->addWidget(code);
    countdown_ = label({}, 11, true, block);
    column->addWidget(countdown_);
    // Filled in now because the timer's first tick comes a second later. countdown_ must already
    // point to the new label, as refreshCountdown() writes through it.
    refreshCountdown();
    tick_.start();
  } else {
    column->addWidget(busyIndicator(block));
  }
  auto* row = new QHBoxLayout;
  row->addWidget(button(T::newCode, block, [this] { companion_.beginPairing(true); }, !state.starting));
  row->addWidget(button(T::cancel, block, [this] { companion_.forget(); }));
  row->addStretch();
  column->addLayout(row);
  return block;
}

QWidget* CompanionSettings::qrBlock(const std::string& invitation) {
  auto* block = new QWidget(this);
  auto* row = new QHBoxLayout(block);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(14);
  row->setAlignment(Qt::AlignTop);
  // If the invitation cannot be encoded, only the picture is left out; the column with the button
  // for pairing by code is still built.
  if (auto code = CompanionQRCode::image(invitation)) {
    auto* picture = new QLabel(block);
    // Drawn at this widget's pixel ratio, so the modules stay sharp on a high-density screen.
    picture->setPixmap(QPixmap::fromImage(CompanionQRCode::tile(*code, devicePixelRatioF())));
    picture->setAccessibleName(QString::fromUtf8(T::qrLabel));
    row->addWidget(picture, 0, Qt::AlignTop);
  }
  auto* column = new QVBoxLayout;
  column->setSpacing(8);
  column->addWidget(label(QString::fromUtf8(T::scanHint), 11, false, block));
  column->addWidget(label(QString::fromUtf8(T::sameWifi), 11, true, block));
  column->addWidget(button(T::connectWithCode, block, [this] { companion_.beginPairing(true); }));
  column->addWidget(button(T::cancelPairing, block, [this] { companion_.forget(); }));
  column->addStretch();
  row->addLayout(column, 1);
  return block;
}

QWidget* CompanionSettings::idleBlock(const CompanionServerState& state) {
  auto* block = new QWidget(this);
  auto* row = new QHBoxLayout(block);
  row->setContentsMargins(0, 0, 0, 0);
  if (state.starting) row->addWidget(busyIndicator(block), 0, Qt::AlignVCenter);
  if (state.paired) {
    row->addWidget(button(T::reconnect, block, [this] { reconnect(); }, !state.starting && !state.phoneConnected));
    row->addWidget(button(T::forget, block, [this] { companion_.forget(); }));
    // A phone is already linked here, so this goes through the confirmation; the unpaired button
    // of the same name starts pairing directly.
    row->addWidget(button(T::connectWithCode, block, [this] { askToReplace(); }, !state.starting));
  } else {
    row->addWidget(button(T::connectWithQR, block, [this] { companion_.beginPairing(false); }, !state.starting));
    row->addWidget(button(T::connectWithCode, block, [this] { companion_.beginPairing(true); }, !state.starting));
  }
  row->addStretch();
  return block;
}

QString CompanionSettings::countdown(TovikPairing::ContinuousTime now, TovikPairing::ContinuousTime expiresAt) {
  const double left = std::chrono::duration<double>(expiresAt - now).count();
  // Rounded up and held at zero: 59.2 seconds left shows 60, 0.3 shows 1, and a time already past
  // shows 0. The display therefore reaches 0 only when the code has expired.
  const long long seconds = std::max(0LL, static_cast<long long>(std::ceil(left)));
  return QString::fromUtf8(T::expiresIn).arg(seconds);
}

void CompanionSettings::refreshCountdown() {
  const auto& expiresAt = companion_.state.get().codeExpiresAt;
  // countdown_ is a QPointer and becomes null when its block is deleted, and the state may have no
  // expiry; in both cases there is nothing to update.
  if (!countdown_ || !expiresAt) return;
  countdown_->setText(countdown(companion_.continuousNow(), *expiresAt));
  countdown_->setAccessibleName(countdown_->text());
}

// With a stored credential, the server is stopped and then listens again for the same pairing, so
// no new code is needed. Without one, it falls back to pairing by QR code.
void CompanionSettings::reconnect() {
  if (auto credential = companion_.credential()) {
    companion_.stop();
    companion_.listen(credential->pairing);
  } else {
    companion_.beginPairing(false);
  }
}

void CompanionSettings::askToReplace() {
  auto* box = new QMessageBox(QMessageBox::Warning, QString::fromUtf8(T::replaceTitle),
                              QString::fromUtf8(T::replaceTitle), QMessageBox::NoButton, this);
  box->setInformativeText(QString::fromUtf8(T::replaceMessage));
  // The box is opened without blocking and deletes itself when closed, which also resets
  // confirmation_ to null.
  box->setAttribute(Qt::WA_DeleteOnClose);
  QPushButton* replace = box->addButton(QString::fromUtf8(T::replaceAction), QMessageBox::DestructiveRole);
  replace->setAccessibleName(replace->text());
  QPushButton* cancel = box->addButton(QString::fromUtf8(T::cancel), QMessageBox::RejectRole);
  cancel->setAccessibleName(cancel->text());
  // Cancel is the default, so pressing Return does not drop the linked phone.
  box->setDefaultButton(cancel);
  connect(replace, &QPushButton::clicked, this, [this] {
    // Pairing begins only if forget() reports success; otherwise no new code is requested.
    if (companion_.forget()) companion_.beginPairing(true);
  });
  confirmation_ = box;
  box->open();
}
