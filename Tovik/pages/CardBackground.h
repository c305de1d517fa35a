#pragma once
// The dark card that every page of the open island lies on, optionally
// tinted from below by a coloured glow (the wash).

#include <QColor>
#include <QRectF>
#include <array>
#include <optional>

class QPainter;

class CardBackground {
 public:
  enum class Wash { red, green, pink, amber, cyan, indigo, soft };
  static constexpr std::array<Wash, 7> allWashes{Wash::red,  Wash::green,  Wash::pink, Wash::amber,
                                                 Wash::cyan, Wash::indigo, Wash::soft};
  static constexpr double cornerRadius = 20;
  static constexpr double glowRadius = 280;
  // Where the glow has faded out, as a share of its radius.
  static constexpr double glowEnd = 0.7;

  // The glow's colour; fully transparent without a wash.
  static QColor washColor(std::optional<Wash> wash);

  explicit CardBackground(std::optional<Wash> wash = std::nullopt) : wash_(wash) {}

  // Fills `rect`: the card, the glow centred 30 % of the height below the
  // bottom edge, and a faint edge.
  void paint(QPainter& painter, const QRectF& rect) const;

 private:
  // Draws the card's layers, without the image cache.
  void paintCard(QPainter& painter, const QRectF& rect) const;

  std::optional<Wash> wash_;
};
