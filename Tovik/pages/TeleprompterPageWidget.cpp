/*
 * Puts the script view, its overlays and a row of controls on one dark card and ties them to the
 * teleprompter model. Clicks and slider moves only change the model; the page shows the result
 * when refresh is called, which reads the model again and sets every look, tip and enabled state
 * from it. The script view itself is driven through the coordinator, which gets script, font size,
 * editing and active state together. All children must exist before the first refresh, and
 * geometry is worked out again on each resize.
 */
#include "TeleprompterPageWidget.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QSlider>
#include <cmath>

#include "PageStyle.h"
#include "PageTexts.h"
#include "PrompterButton.h"
#include "PrompterCoordinator.h"
#include "PrompterTextView.h"
#include "SymbolIcons.h"
#include "TeleprompterIslandView.h"
#include "TeleprompterModel.h"

namespace T = PageTexts::Prompter;

namespace {

constexpr int rowPadding = 8;
constexpr int rowSpacing = 8;
constexpr int sliderWidth = 85;
constexpr int infoSide = 24;
// QSlider holds whole numbers, so speeds are scaled by this: 42.5 is stored as 4250.
constexpr int sliderSteps = 100;  // slider units per point per second

// A symbol that is not a button: the speed mark and the information mark.
class SymbolMark : public QWidget {
 public:
  SymbolMark(QString icon, QWidget* parent) : QWidget(parent), icon_(std::move(icon)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The symbol is drawn in a square of this side centred in the widget, whatever the widget's
    // own size.
    const double box = SymbolIcons::boxForPointSize(11);
    const QPointF centre = QRectF(rect()).center();
    SymbolIcons::named(icon_).draw(painter, QRectF(centre - QPointF(box / 2, box / 2), QSizeF(box, box)),
                                   PrompterPalette::secondary());
  }

 private:
  QString icon_;
};

// The lowest line fades into the card.
class FadeStrip : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    // The upper stop is the card's own colour at zero alpha, so the strip varies in opacity and
    // not in hue.
    QColor clear = PrompterPalette::background();
    clear.setAlpha(0);
    gradient.setColorAt(0, clear);
    gradient.setColorAt(1, PrompterPalette::background());
    painter.fillRect(rect(), gradient);
  }
};

class Divider : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QColor line = PrompterPalette::secondary();
    line.setAlphaF(0.4f);
    painter.fillRect(rect(), line);
  }
};

QString speedTip(double speed) {
  // Drops the fraction instead of rounding: 42.9 is shown as 42.
  return T::speedTipStart + QString::number(static_cast<long long>(std::trunc(speed))) + T::speedTipEnd;
}

}  // namespace

TeleprompterPageWidget::TeleprompterPageWidget(TeleprompterModel& model)
    : model_(model), coordinator_(std::make_unique<PrompterCoordinator>(model)) {
  // paintEvent draws a rounded card, and the corners outside it have to stay see-through.
  setAttribute(Qt::WA_TranslucentBackground);
  // A dark page: light text, light selection on the near-black card.
  QPalette dark = palette();
  // A transparent base lets the card painted by this widget show behind a child that fills itself
  // with the base colour.
  dark.setColor(QPalette::Base, Qt::transparent);
  dark.setColor(QPalette::Window, PrompterPalette::background());
  dark.setColor(QPalette::Text, QColor::fromRgbF(0.96f, 0.96f, 0.96f));
  dark.setColor(QPalette::WindowText, PrompterPalette::secondary());
  dark.setColor(QPalette::Highlight, QColor(0x3A, 0x5F, 0x9E));
  dark.setColor(QPalette::HighlightedText, Qt::white);
  setPalette(dark);

  // Siblings made later are stacked above earlier ones, so the placeholder and the fade lie over
  // the script view. Both are made transparent to the mouse, so clicks still reach the text
  // beneath them.
  text_ = new PrompterTextView(this);
  coordinator_->attach(text_);

  placeholder_ = new QLabel(T::placeholder, this);
  placeholder_->setFont(PageStyle::font(14));
  QPalette secondary = placeholder_->palette();
  secondary.setColor(QPalette::WindowText, PrompterPalette::secondary());
  placeholder_->setPalette(secondary);
  placeholder_->setAttribute(Qt::WA_TransparentForMouseEvents);

  fade_ = new FadeStrip(this);
  fade_->setAttribute(Qt::WA_TransparentForMouseEvents);
  makeControls();
  // Has to follow makeControls, because it dereferences the buttons, the slider and the
  // information mark.
  refresh();
}

TeleprompterPageWidget::~TeleprompterPageWidget() = default;

void TeleprompterPageWidget::makeControls() {
  play_ = new PrompterButton(this);
  connect(play_, &QAbstractButton::clicked, this, [this] { model_.togglePlayback(); });
  restart_ = new PrompterButton(this);
  restart_->setLook(QStringLiteral("backward.end"), T::restart, PrompterPalette::secondary());
  connect(restart_, &QAbstractButton::clicked, this, [this] { model_.restart(); });
  divider_ = new Divider(this);
  speedSymbol_ = new SymbolMark(QStringLiteral("speedometer"), this);

  speed_ = new QSlider(Qt::Horizontal, this);
  // The range uses the same scale as the value, so the slider ends match the model's speed limits.
  speed_->setRange(static_cast<int>(TeleprompterModel::minSpeed * sliderSteps),
                   static_cast<int>(TeleprompterModel::maxSpeed * sliderSteps));
  speed_->setAccessibleName(T::speed);
  // Using the slider must not take the keyboard focus away from the script.
  speed_->setFocusPolicy(Qt::NoFocus);
  QPalette track = speed_->palette();
  track.setColor(QPalette::Highlight, PrompterPalette::secondary());
  speed_->setPalette(track);
  // Runs for changes made by the user; refreshControls blocks this signal when it copies the
  // model's speed into the slider.
  connect(speed_, &QSlider::valueChanged, this,
          [this](int value) { model_.setSpeed(static_cast<double>(value) / sliderSteps); });

  smaller_ = new PrompterButton(this);
  smaller_->setLook(QStringLiteral("textformat.size.smaller"), T::smaller, PrompterPalette::secondary());
  connect(smaller_, &QAbstractButton::clicked, this, [this] {
    // Steps by 2 and stops at the limit: from 1 above the minimum it lands on the minimum, not 1
    // below it. The larger button does the same at the maximum.
    model_.setFontSize(std::max(model_.fontSize()() - 2, TeleprompterModel::minFontSize));
  });
  larger_ = new PrompterButton(this);
  larger_->setLook(QStringLiteral("textformat.size.larger"), T::larger, PrompterPalette::secondary());
  connect(larger_, &QAbstractButton::clicked, this, [this] {
    model_.setFontSize(std::min(model_.fontSize()() + 2, TeleprompterModel::maxFontSize));
  });

  edit_ = new PrompterButton(this);
  connect(edit_, &QAbstractButton::clicked, this, [this] { model_.setEditing(!model_.isEditing()); });
  info_ = new SymbolMark(QStringLiteral("info.circle"), this);
  info_->setAccessibleName(T::sharingInformation);
}

void TeleprompterPageWidget::setActive(bool active) {
  // Kept in a member because later refreshes, set off by model changes, must pass it to the
  // coordinator too.
  active_ = active;
  refresh();
}

void TeleprompterPageWidget::refresh() {
  refreshControls();
  coordinator_->update(model_.script()(), model_.fontSize()(), model_.isEditing(), active_);
}

void TeleprompterPageWidget::refreshControls() {
  // Only a script with no characters shows the placeholder; one of spaces alone hides it.
  placeholder_->setVisible(model_.script()().isEmpty());
  if (model_.isPlaying())
    play_->setLook(QStringLiteral("pause.fill"), T::pause, PrompterPalette::primary());
  else
    play_->setLook(QStringLiteral("play.fill"), T::read, PrompterPalette::primary());
  play_->setEnabled(model_.canRead());
  if (model_.isEditing())
    edit_->setLook(QStringLiteral("checkmark"), T::finishEditing, PrompterPalette::primary());
  else
    edit_->setLook(QStringLiteral("square.and.pencil"), T::edit, PrompterPalette::secondary());
  {
    // Without the blocker, setValue would emit valueChanged and write the rounded value back to
    // the model: 42.504 becomes 4250 and would return as 42.5.
    const QSignalBlocker quiet(speed_);
    speed_->setValue(static_cast<int>(std::lround(model_.speed()() * sliderSteps)));
  }
  speed_->setToolTip(speedTip(model_.speed()()));
  // A shortcut notice, while there is one, takes the place of the usual sharing text.
  info_->setToolTip(model_.shortcutNotice().value_or(T::sharingDetail));
}

void TeleprompterPageWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(PageStyle::continuousRect(QRectF(rect()), TeleprompterIslandView::cornerRadius),
                   PrompterPalette::background());
}

void TeleprompterPageWidget::resizeEvent(QResizeEvent*) {
  const int row = static_cast<int>(TeleprompterIslandView::controlRowHeight);
  // The script gets what the control row leaves, and never a negative height when the widget is
  // lower than the row.
  const QRect textArea(0, 0, width(), std::max(0, height() - row));
  text_->setGeometry(textArea);
  const QSize hint = placeholder_->sizeHint();
  // Uses the script view's own insets, so the placeholder stands where the text would begin.
  placeholder_->setGeometry(static_cast<int>(PrompterTextView::insetX), static_cast<int>(PrompterTextView::insetY),
                            std::min(hint.width(), width()), hint.height());
  const int fade = static_cast<int>(TeleprompterIslandView::fadeHeight);
  // QRect::bottom() is one less than the real lower edge, hence the + 1. At height 200 with a row
  // of 28, bottom() is 171 and the fade of 8 covers 164 up to 172, ending exactly where the row
  // starts.
  fade_->setGeometry(0, textArea.bottom() + 1 - fade, width(), fade);
  layOutControls();
}

// Left to right from the leading edge; the edit button and the information
// mark stand at the trailing edge.
void TeleprompterPageWidget::layOutControls() {
  const int row = static_cast<int>(TeleprompterIslandView::controlRowHeight);
  const int top = height() - row;
  const int middle = top + row / 2;
  int x = rowPadding;
  // Centres a widget vertically in the row and moves x past it, so the order of the calls below is
  // the order on screen.
  auto place = [&](QWidget* w, int width, int height) {
    w->setGeometry(x, middle - height / 2, width, height);
    x += width + rowSpacing;
  };
  // Rounded up, so the box that SymbolMark draws in fits inside the widget.
  const int symbol = static_cast<int>(std::ceil(SymbolIcons::boxForPointSize(11)));
  place(play_, PrompterButton::side, PrompterButton::side);
  place(restart_, PrompterButton::side, PrompterButton::side);
  place(divider_, 1, 12);
  place(speedSymbol_, symbol, symbol);
  place(speed_, sliderWidth, row);
  place(smaller_, PrompterButton::side, PrompterButton::side);
  place(larger_, PrompterButton::side, PrompterButton::side);
  // Jumps to where the last two widgets end rowPadding short of the right edge. On a narrow page
  // that point would fall over the earlier controls, so x stays put and the two simply follow
  // them, running past the edge if need be.
  x = std::max(x, width() - rowPadding - infoSide - rowSpacing - PrompterButton::side);
  place(edit_, PrompterButton::side, PrompterButton::side);
  place(info_, infoSide, infoSide);
}
