#pragma once
// The outfit pane of the settings window: what the mascot wears (the
// season's choice, nothing, or an outfit earned so far) and, for each outfit
// still locked, the goal that earns it with the progress toward it. It keeps
// no state of its own: it is rebuilt whenever the counters or the choice
// change and each time it is shown, so the season's option follows the date.

#include <QDate>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "Outfit.h"
#include "Published.h"

class OutfitStore;
class QComboBox;
class QVBoxLayout;

class OutfitSettings : public QWidget {
  Q_OBJECT
 public:
  struct Services {
    Published<QString>* choice = nullptr;  // "auto", "none" or an outfit's raw value
    const Published<Outfits::Stats>* stats = nullptr;
    std::function<QDate()> today = [] { return QDate::currentDate(); };
    // The app's store and counters.
    static Services standard();
  };

  // One entry of the "Wear" picker; the divider has an empty text.
  struct Option {
    QString text;
    QString value;
    bool operator==(const Option&) const = default;
  };

  static constexpr int pickerWidth = 280;

  explicit OutfitSettings(QWidget* parent = nullptr);
  explicit OutfitSettings(Services services, QWidget* parent = nullptr);
  ~OutfitSettings() override;

  // The picker's entries for these counters and today's season.
  static std::vector<Option> options(const Outfits::Stats& stats, std::optional<Outfit> season);
  // The outfits still to earn, in their order.
  static std::vector<Outfit> locked(const Outfits::Stats& stats);
  // "· Pet Tovik 25 times · 3/25"; the count never passes the goal.
  static QString progress(Outfit outfit, const Outfits::Stats& stats);

  QComboBox* picker() const { return picker_; }
  // The locked rows shown now, as their texts.
  QStringList lockedRowTexts() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();
  void rebuildPicker(const std::vector<Option>& entries);
  void rebuildLockedRows(const Outfits::Stats& stats);
  void choose(int index);

  Services services_;
  QComboBox* picker_ = nullptr;
  QWidget* lockedRows_ = nullptr;
  QVBoxLayout* lockedLayout_ = nullptr;
  struct Subscriptions;
  std::unique_ptr<Subscriptions> subscriptions_;
};
