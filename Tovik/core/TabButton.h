#pragma once
// One tab of the island's header: an icon that opens its page, lit while its
// page (or a page of its group) shows, brighter while hovered, with a dot on
// the team tab while an attention notice waits elsewhere.

#include <QColor>
#include <QRectF>
#include <QString>
#include <functional>

#include "IslandView.h"

class AppState;
class QPainter;
class Symbol;

class TabButton {
 public:
  static constexpr double labelWidth = 30;
  static constexpr double labelHeight = 22;
  static constexpr double iconPointSize = 13;

  // `icon` names a symbol; none draws the agent-team icon. A tab without a
  // tool tip still needs a name for assistive technology.
  TabButton(const char* icon, IslandView page, const char* toolTip, const char* accessibleName = nullptr);

  IslandView page() const { return page_; }
  const QString& toolTip() const { return toolTip_; }
  // Its tool tip, else its own name.
  const QString& accessibleName() const { return accessibleName_; }

  // Lit: the home tab on every home page; the team tab also on the
  // attention page; any other tab on its own page.
  bool isOn(const AppState& state) const;
  bool showsAttentionDot(const AppState& state) const;
  QColor labelColor(const AppState& state) const;

  // Runs `preAction`, then opens the page.
  void activate(AppState& state) const;

  void paint(QPainter& painter, const AppState& state) const;

  QRectF rect;  // the label's frame and hit area, in the header
  bool isHovered = false;
  std::function<void()> preAction;

 private:
  const Symbol* icon_;
  IslandView page_;
  QString toolTip_;
  QString accessibleName_;
};
