#pragma once
// A small segmented choice: one labelled box per option on a faint capsule,
// the selected one lit and backed by a chip that slides from the old choice
// to the new one. A selection that is none of the options lights nothing.

#include <QRectF>
#include <QString>
#include <optional>
#include <vector>

#include "IslandMotion.h"

class QPainter;

class MiniSegmented {
 public:
  static constexpr double boxWidth = 34;
  static constexpr double boxHeight = 20;
  static constexpr double spacing = 2;
  static constexpr double padding = 2;
  static constexpr Motion motion = Motion::spring(0.3, 0.8);

  explicit MiniSegmented(std::vector<QString> labels) : labels_(std::move(labels)) {}

  const std::vector<QString>& labels() const { return labels_; }
  QSizeF size() const;
  // The box of option `index`, from the control's top-left corner.
  QRectF box(size_t index) const;
  // The option whose capsule holds `p` (control coordinates), if any.
  std::optional<size_t> optionAt(QPointF p) const;

  // Follows the bound selection: the chip slides when it changed.
  void follow(std::optional<size_t> selected, double now);
  std::optional<size_t> selected() const { return selected_; }
  bool isSettled(double now) const { return chipX_.isSettled(now); }

  void paint(QPainter& painter, QPointF at, double now) const;

 private:
  void paintParts(QPainter& painter, QPointF at, double now) const;

  std::vector<QString> labels_;
  std::optional<size_t> selected_;
  AnimatedValue chipX_;
};
