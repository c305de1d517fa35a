/*
 * Builds the small controls that the settings sections are made of, and keeps the mouse wheel from
 * changing a value by accident while the page scrolls. Controls tied to a Published value work
 * both ways: a subscription copies the value into the control, and the user's action writes it
 * back. Those subscriptions go into the caller's list, which has to live as long as the binding is
 * wanted but not longer than the controls, because the callbacks hold plain pointers to them.
 * Builders that make a container hand back its inner layout through an out parameter for the
 * caller to fill.
 */
#include "SettingsWidgets.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTabBar>
#include <QToolButton>

#include "SymbolIcons.h"

namespace {

// Widgets whose value the wheel changes; the page's own scroll bars are not
// among them.
bool changesValueOnWheel(const QObject* object) {
  // QScrollBar derives from QAbstractSlider, so it has to be excluded by name or the page's own
  // bars would stop answering the wheel.
  return (qobject_cast<const QAbstractSlider*>(object) && !qobject_cast<const QScrollBar*>(object)) ||
         qobject_cast<const QComboBox*>(object) || qobject_cast<const QAbstractSpinBox*>(object) ||
         qobject_cast<const QTabBar*>(object);
}

// Watches the application's events for the area's descendants: controls
// created later (a section shown on a switch) are covered too. The wheel
// focus policy is lowered before a control is first shown, because the
// application gives a control with it the focus before any filter runs.
class WheelScrollsUnlessFocused final : public QObject {
 public:
  // As a child of the area, the filter is destroyed with it, and Qt then drops it from the
  // application.
  explicit WheelScrollsUnlessFocused(QAbstractScrollArea* area) : QObject(area), area_(area) {
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    // The filter sees the events of the whole application, so the cheap test on the type comes
    // first.
    if (type != QEvent::Wheel && type != QEvent::Polish) return false;
    if (!changesValueOnWheel(watched)) return false;
    auto* control = static_cast<QWidget*>(watched);
    if (!area_->isAncestorOf(control)) return false;
    if (type == QEvent::Polish) {
      // WheelFocus contains the StrongFocus bits, so the whole mask is compared: a StrongFocus
      // control gives 11 & 15 = 11, not 15, and is left alone. Lowering to StrongFocus keeps focus
      // by Tab and click.
      if ((control->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus) control->setFocusPolicy(Qt::StrongFocus);
      return false;
    }
    if (control->hasFocus()) return false;
    // The viewport is not one of the value-changing types, so the resent event passes this filter
    // and does not loop. Returning true then keeps the original from the control.
    QCoreApplication::sendEvent(area_->viewport(), event);
    return true;
  }

 private:
  QAbstractScrollArea* const area_;
};

}  // namespace

namespace SettingsWidgets {

void wheelScrollsUnlessFocused(QAbstractScrollArea* area) { new WheelScrollsUnlessFocused(area); }

// Doubles each ampersand so that Qt draws it instead of underlining the next letter: "A & B"
// becomes "A && B". Accessible names take the unescaped text.
QString literal(const QString& text) {
  QString escaped = text;
  return escaped.replace(u'&', QStringLiteral("&&"));
}

QLabel* text(const QString& text, int points, bool secondary, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  styleText(label, points, secondary);
  return label;
}

void styleText(QLabel* label, int points, bool secondary) {
  QFont font = label->font();
  font.setPointSize(points);
  label->setFont(font);
  label->setWordWrap(true);
  // Keeps Qt from guessing rich text, so a path or error message with angle brackets is shown as
  // written.
  label->setTextFormat(Qt::PlainText);
  if (secondary) label->setForegroundRole(QPalette::PlaceholderText);
}

QPushButton* button(const QString& text, QWidget* parent, std::function<void()> action) {
  auto* result = new QPushButton(literal(text), parent);
  result->setAccessibleName(text);
  // The parent is the connection's context, so it must not be null, and the action is no longer
  // called once the parent is gone.
  QObject::connect(result, &QPushButton::clicked, parent, [action = std::move(action)] { action(); });
  return result;
}

QCheckBox* toggle(const QString& text, Published<bool>& value, QWidget* parent, std::vector<Subscription>& keep) {
  auto* box = new QCheckBox(literal(text), parent);
  box->setAccessibleName(text);
  keep.push_back(value.subscribe([box](const bool& on) {
    // setChecked emits toggled, which the connection below turns into value.set; blocking the
    // signal keeps an incoming change from being written back.
    const QSignalBlocker quiet(box);
    box->setChecked(on);
  }));
  QObject::connect(box, &QCheckBox::toggled, parent, [&value](bool on) { value.set(on); });
  return box;
}

QGroupBox* group(const QString& title, QWidget* parent, int spacing, QVBoxLayout** stack) {
  auto* box = new QGroupBox(literal(title), parent);
  box->setAccessibleName(title);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(spacing);
  layout->setAlignment(Qt::AlignTop);
  *stack = layout;
  return box;
}

// The two lists run in parallel: texts[i] captions values[i]. A missing text gives an empty
// caption, since QStringList::value tolerates an index past the end.
QWidget* segmented(const QString& label, const std::vector<double>& values, const QStringList& texts,
                   Published<double>& value, QWidget* parent, std::vector<Subscription>& keep) {
  auto* row = new QWidget(parent);
  row->setAccessibleName(label);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new QLabel(label, row));
  auto* segments = new QHBoxLayout;
  segments->setSpacing(0);
  std::vector<QPushButton*> buttons;
  for (size_t i = 0; i < values.size(); ++i) {
    auto* segment = new QPushButton(texts.value(qsizetype(i)), row);
    segment->setCheckable(true);
    segment->setAccessibleName(segment->text());
    const double choice = values[i];
    QObject::connect(segment, &QPushButton::clicked, row, [&value, choice, segment] {
      // The segments are not an exclusive group, so clicking the one already chosen unchecks it.
      // This puts the check back without relying on value.set to notify when the value stays the
      // same.
      segment->setChecked(true);
      value.set(choice);
    });
    segments->addWidget(segment);
    buttons.push_back(segment);
  }
  layout->addLayout(segments);
  layout->addStretch();
  keep.push_back(value.subscribe([buttons, values](const double& current) {
    // Exact comparison works because a click stores the very double held in the list. With choices
    // 3, 5 and 10, a value of 4 leaves every segment unchecked.
    for (size_t i = 0; i < buttons.size(); ++i) buttons[i]->setChecked(values[i] == current);
  }));
  return row;
}

QWidget* disclosure(const QString& title, QWidget* parent, int spacing, QVBoxLayout** content) {
  auto* box = new QWidget(parent);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* header = new QToolButton(box);
  header->setText(title);
  header->setAccessibleName(title);
  header->setCheckable(true);
  header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  header->setArrowType(Qt::RightArrow);
  header->setAutoRaise(true);
  QFont font = header->font();
  font.setPointSize(12);
  header->setFont(font);
  layout->addWidget(header, 0, Qt::AlignLeft);
  auto* inner = new QWidget(box);
  auto* stack = new QVBoxLayout(inner);
  stack->setContentsMargins(0, 6, 0, 0);
  stack->setSpacing(spacing);
  // Hidden explicitly, so that showing the parent does not reveal it; the section starts closed,
  // matching the right arrow and the unchecked header.
  inner->setVisible(false);
  layout->addWidget(inner);
  QObject::connect(header, &QToolButton::toggled, box, [header, inner](bool open) {
    header->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    inner->setVisible(open);
  });
  *content = stack;
  return box;
}

QPixmap symbol(const QString& name, const QColor& color, int size) {
  QPixmap pixmap(QSize(size, size));
  // A new pixmap has undefined contents, so it is cleared before the paths are drawn over it.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  SymbolIcons::named(name).drawPaths(painter, QRectF(0, 0, size, size), color);
  return pixmap;
}

}  // namespace SettingsWidgets
