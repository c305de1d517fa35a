#pragma once
// The island's update page: one card at a time, chosen from the update
// checker's published state (what's new, the move offer, then the phase),
// whose buttons call the checker's actions. It keeps no state of its own and
// redraws whenever the checker publishes a change.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "CardBackground.h"
#include "IslandPage.h"
#include "Published.h"

class UpdateChecker;

class UpdateCardView : public IslandPage {
 public:
  struct Button {
    QString title;
    bool primary = false;
    std::function<void()> action;
  };
  struct Progress {
    QString title;
    std::optional<double> fraction;  // none: a step without a measure
    // "Downloading… 42%", or the title alone.
    QString label() const;
  };
  // What the page shows: a card of text and buttons, a progress row, or
  // nothing but the card background.
  struct Card {
    QString title;
    QStringList lines;
    std::vector<Button> buttons;
    std::optional<Progress> progress;
  };

  static constexpr double leadingInset = 104;
  static constexpr double verticalInset = 10;
  static constexpr double trailingInset = 16;
  static constexpr double rowSpacing = 14;
  static constexpr double buttonSpacing = 8;
  static constexpr QSizeF buttonSize{124, 28};
  static constexpr double pressedScale = 0.96;

  explicit UpdateCardView(UpdateChecker& updater);

  // The card the checker's state calls for now.
  Card card() const;

  void paint(QPainter& painter, double now) override;
  std::vector<Control> controls() const override;
  bool takesPress(QPointF at) const override;
  bool press(QPointF at, double now) override;
  void release(QPointF at, double now) override;

  // Frames in page coordinates.
  QRectF contentRect() const;
  std::vector<QRectF> buttonRects(size_t count) const;

 private:
  Card phaseCard() const;
  std::optional<size_t> buttonAt(QPointF at) const;
  void paintText(QPainter& p, const Card& card) const;
  void paintButtons(QPainter& p, const Card& card) const;
  void paintProgress(QPainter& p, const Progress& progress) const;

  UpdateChecker& updater_;
  CardBackground background_;
  std::optional<size_t> pressed_;
  std::vector<Subscription> subscriptions_;
};
