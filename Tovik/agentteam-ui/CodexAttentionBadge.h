#pragma once
// The amber badge of waiting decisions over the resting island's wing: a
// round button, filled when the island can answer one of them, pale for
// permission reviews only Codex shows; a glyph below two, else the count
// ("9+" from ten). Its click is the wing's to handle.

#include <QAbstractButton>
#include <QStaticText>

#include "CodexCompactStrip.h"
#include "CodexTeam.h"

class CodexAttentionBadge : public QAbstractButton {
 public:
  static inline const QString toolTipText = QStringLiteral("Open pending reviews");

  explicit CodexAttentionBadge(CodexIconSource icons, QWidget* parent = nullptr);

  void setBadge(const CodexCompactStrip::Badge& badge);
  const CodexCompactStrip::Badge& badge() const { return badge_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void prepareGlyph();

  CodexIconSource icons_;
  CodexCompactStrip::Badge badge_;
  // Laid out once per badge: the count, or the symbol's picture.
  QStaticText number_;
  QIcon symbol_;
};
