#pragma once
// The island's two capsule buttons, PrimaryButton (light) and
// SecondaryButton (translucent): a title and, when given, a short key hint
// after it, in a capsule. Painted; the page that shows one lists it among
// its controls and runs `action` on a click.

#include <QRectF>
#include <QString>
#include <functional>
#include <optional>

class QPainter;

class CapsuleButton {
 public:
  enum class Kind { primary, secondary };

  CapsuleButton(Kind kind, QString title, std::optional<QString> kbd, std::function<void()> action)
      : action(std::move(action)), kind_(kind), title_(std::move(title)), kbd_(std::move(kbd)) {}

  Kind kind() const { return kind_; }
  const QString& title() const { return title_; }
  const std::optional<QString>& kbd() const { return kbd_; }

  // The capsule's size: the row of title and hint, inset 13 across and 7
  // down.
  QSizeF size() const;
  // Draws the capsule with its top-left corner at `at`.
  void paint(QPainter& painter, QPointF at) const;

  std::function<void()> action;

 private:
  QSizeF hintSize() const;
  void paintCapsule(QPainter& painter, const QRectF& frame) const;

  Kind kind_;
  QString title_;
  std::optional<QString> kbd_;
};

// The two named forms.
inline CapsuleButton PrimaryButton(QString title, std::optional<QString> kbd, std::function<void()> action) {
  return {CapsuleButton::Kind::primary, std::move(title), std::move(kbd), std::move(action)};
}
inline CapsuleButton SecondaryButton(QString title, std::optional<QString> kbd, std::function<void()> action) {
  return {CapsuleButton::Kind::secondary, std::move(title), std::move(kbd), std::move(action)};
}
