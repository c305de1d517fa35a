/*
 * Builds a badge's text key from its kind and colour; unlike BadgeType's equality, the key also
 * differs when only the colour does.
 */
#include "BadgeType.h"

namespace {

QString prefix(BadgeType::Kind kind) {
  switch (kind) {
    case BadgeType::Kind::dots: return QStringLiteral("dots-");
    case BadgeType::Kind::bang: return QStringLiteral("bang-");
    case BadgeType::Kind::question: return QStringLiteral("q-");
    case BadgeType::Kind::dot: return QStringLiteral("dot-");
  }
  return {};
}

QString colorText(const QColor& color) {
  if (!color.isValid()) return QStringLiteral("?");
  const QColor rgb = color.toRgb();
  // The cast cuts off the fraction: a component of 0.5 gives 127.5 and so "127". Alpha is left out
  // of the key.
  const auto part = [](float c) { return QString::number(static_cast<int>(c * 255)); };
  return part(rgb.redF()) + u'.' + part(rgb.greenF()) + u'.' + part(rgb.blueF());
}

}  // namespace

QString BadgeTypes::badgeString(const std::optional<BadgeType>& badge) {
  if (!badge) return QStringLiteral("none");
  return prefix(badge->kind) + colorText(badge->color);
}
