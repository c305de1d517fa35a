/*
 * Builds a settings pane from two published values, the counters and the stored choice, plus a
 * date function. Pure static functions work out the picker's entries, the locked outfits and their
 * progress texts; the rebuild methods turn those into widgets. A pick by the user is only written
 * to the stored choice, and the subscription to that choice then refreshes the widgets, so changes
 * made here and elsewhere take the same path.
 */
#include "OutfitSettings.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "AppState.h"
#include "OutfitStore.h"
#include "SymbolIcons.h"

namespace Text {
const QString wear = QStringLiteral("Wear");
const QString automatic = QStringLiteral("Automatic (seasonal)");
const QString automaticFor = QStringLiteral("Automatic (%1)");
const QString none = QStringLiteral("None");
const QString seasonsNote = QStringLiteral(
    "Seasonal outfits appear by themselves: a pumpkin hat for Halloween, a Santa hat in December.");
}  // namespace Text

namespace {

constexpr int noteSize = 11;  // points
constexpr int lockSize = 9;   // points

// The secondary colour is a palette role, not a fixed colour, so it follows the palette.
QLabel* label(const QString& text, QWidget* parent, bool secondary, QFont::Weight weight = QFont::Normal) {
  auto* result = new QLabel(text, parent);
  QFont font = result->font();
  font.setPointSize(noteSize);
  font.setWeight(weight);
  result->setFont(font);
  if (secondary) result->setForegroundRole(QPalette::PlaceholderText);
  return result;
}

}  // namespace

// Defined here because the header only declares it, which is also why the destructor is in this
// file. As the class's last member it is destroyed first, before the services and before QWidget
// deletes the child widgets that the callbacks use.
struct OutfitSettings::Subscriptions {
  Subscription stats, choice;
};

// Services holds plain pointers, so the published values must outlive the pane.
OutfitSettings::Services OutfitSettings::Services::standard() {
  return {&AppState::shared().outfitChoice, &OutfitStore::shared().stats, [] { return QDate::currentDate(); }};
}

OutfitSettings::OutfitSettings(QWidget* parent) : OutfitSettings(Services::standard(), parent) {}

OutfitSettings::OutfitSettings(Services services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), subscriptions_(std::make_unique<Subscriptions>()) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);

  auto* pickerRow = new QWidget(this);
  pickerRow->setFixedWidth(pickerWidth);
  auto* pickerLayout = new QHBoxLayout(pickerRow);
  pickerLayout->setContentsMargins(0, 0, 0, 0);
  auto* pickerLabel = new QLabel(Text::wear, pickerRow);
  picker_ = new QComboBox(pickerRow);
  picker_->setAccessibleName(Text::wear);
  pickerLabel->setBuddy(picker_);
  pickerLayout->addWidget(pickerLabel);
  pickerLayout->addWidget(picker_, 1);
  // activated comes only from the user's pick, not from setCurrentIndex, so a rebuild never writes
  // the choice back.
  connect(picker_, &QComboBox::activated, this, &OutfitSettings::choose);
  layout->addWidget(pickerRow, 0, Qt::AlignLeft);

  lockedRows_ = new QWidget(this);
  lockedLayout_ = new QVBoxLayout(lockedRows_);
  lockedLayout_->setContentsMargins(0, 0, 0, 0);
  lockedLayout_->setSpacing(3);
  layout->addWidget(lockedRows_, 0, Qt::AlignLeft);

  auto* note = label(Text::seasonsNote, this, true);
  note->setWordWrap(true);
  layout->addWidget(note);
  layout->addStretch(1);

  subscriptions_->stats = services_.stats->subscribeToChanges([this](const Outfits::Stats&) { rebuild(); });
  subscriptions_->choice = services_.choice->subscribeToChanges([this](const QString&) { rebuild(); });
  rebuild();
}

OutfitSettings::~OutfitSettings() = default;

// The empty entry becomes the divider. In a season its outfit shows up twice, in the automatic
// entry's text and as an entry that can be picked itself. Without one, the comparison with an
// empty optional is false for every seasonal outfit, so none is offered.
std::vector<OutfitSettings::Option> OutfitSettings::options(const Outfits::Stats& stats,
                                                            std::optional<Outfit> season) {
  std::vector<Option> entries{
      {season ? Text::automaticFor.arg(Outfits::title(*season)) : Text::automatic,
       QString::fromLatin1(Outfits::automaticChoice)},
      {Text::none, QString::fromLatin1(Outfits::noChoice)},
      {},
  };
  for (Outfit outfit : Outfits::allCases) {
    const bool offered = Outfits::isSeasonal(outfit) ? outfit == season : Outfits::isUnlocked(outfit, stats);
    if (offered) entries.push_back({Outfits::title(outfit), QString::fromLatin1(Outfits::rawValue(outfit))});
  }
  return entries;
}

// Outfits without a goal are left out, since there is no progress to show for them.
std::vector<Outfit> OutfitSettings::locked(const Outfits::Stats& stats) {
  std::vector<Outfit> result;
  for (Outfit outfit : Outfits::allCases)
    if (Outfits::goal(outfit) && !Outfits::isUnlocked(outfit, stats)) result.push_back(outfit);
  return result;
}

// The goal names its counter by a pointer to a member of Stats. With a target of 25, a counter of
// 3 reads 3/25 and one of 31 reads 25/25; without a goal the text is empty.
QString OutfitSettings::progress(Outfit outfit, const Outfits::Stats& stats) {
  const auto& goal = Outfits::goal(outfit);
  if (!goal) return {};
  const int64_t count = std::min(stats.*(goal->counter), goal->target);
  return QStringLiteral("· %1 · %2/%3").arg(goal->text).arg(count).arg(goal->target);
}

void OutfitSettings::showEvent(QShowEvent* event) {
  rebuild();
  QWidget::showEvent(event);
}

// Reads the counters once, so the picker and the locked rows show the same state.
void OutfitSettings::rebuild() {
  const Outfits::Stats stats = services_.stats->get();
  rebuildPicker(options(stats, Outfits::seasonal(services_.today())));
  rebuildLockedRows(stats);
}

void OutfitSettings::rebuildPicker(const std::vector<Option>& entries) {
  // Clearing and refilling moves the current index; blocking the signals hides these passing
  // selections from listeners.
  const QSignalBlocker quiet(picker_);
  picker_->clear();
  for (const Option& entry : entries) {
    if (entry.text.isEmpty()) picker_->insertSeparator(picker_->count());
    else picker_->addItem(entry.text, entry.value);
  }
  // A choice that is not offered now selects nothing and stays stored.
  picker_->setCurrentIndex(picker_->findData(services_.choice->get()));
}

void OutfitSettings::rebuildLockedRows(const Outfits::Stats& stats) {
  // takeAt gives up the layout item but does not delete its widget, so both are deleted here,
  // before new rows are added.
  while (QLayoutItem* item = lockedLayout_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const std::vector<Outfit> outfits = locked(stats);
  const QColor secondary = palette().color(QPalette::PlaceholderText);
  for (Outfit outfit : outfits) {
    auto* row = new QWidget(lockedRows_);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(6);
    auto* lock = new QLabel(row);
    // Converts points to pixels at 72 points per inch: a box of 12 points at 96 dpi is 16 pixels
    // wide.
    const int side = int(SymbolIcons::boxForPointSize(lockSize) * logicalDpiY() / 72.0);
    lock->setPixmap(SymbolIcons::icon(u"lock.fill", secondary).pixmap(side, side));
    rowLayout->addWidget(lock, 0, Qt::AlignVCenter);
    rowLayout->addWidget(label(Outfits::title(outfit), row, false, QFont::Medium), 0, Qt::AlignVCenter);
    rowLayout->addWidget(label(progress(outfit, stats), row, true), 0, Qt::AlignVCenter);
    rowLayout->addStretch(1);
    lockedLayout_->addWidget(row);
  }
  // A hidden widget takes no room in the outer layout, so no gap is left when everything is
  // earned.
  lockedRows_->setVisible(!outfits.empty());
}

// The lock's label has a pixmap and no text, so it is skipped; title and progress follow in the
// order they were created.
QStringList OutfitSettings::lockedRowTexts() const {
  QStringList rows;
  for (int i = 0; i < lockedLayout_->count(); ++i) {
    QStringList parts;
    for (const QLabel* text : lockedLayout_->itemAt(i)->widget()->findChildren<QLabel*>())
      if (!text->text().isEmpty()) parts << text->text();
    rows << parts.join(QLatin1Char(' '));
  }
  return rows;
}

// The divider carries no value and is ignored.
void OutfitSettings::choose(int index) {
  const QVariant value = picker_->itemData(index);
  if (value.isValid()) services_.choice->set(value.toString());
}
