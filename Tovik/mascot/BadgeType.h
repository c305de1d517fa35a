#pragma once
// The small sign above a mascot's head, in the colour it carries.

#include <QColor>
#include <QString>
#include <optional>

struct BadgeType {
  enum class Kind { dots, bang, question, dot };
  Kind kind = Kind::dots;
  QColor color;

  // Badges of one kind are equal whatever their colours.
  bool operator==(const BadgeType& other) const { return kind == other.kind; }
};

namespace BadgeTypes {
// The key that tells whether a badge request changes what is shown: "none",
// or the kind's prefix with the colour's 0…255 components, e.g.
// "bang-245.164.35"; an invalid colour gives "?" as its colour text.
QString badgeString(const std::optional<BadgeType>& badge);
}  // namespace BadgeTypes
