#pragma once
// The open island on an ordinary page: the header row, and below it every
// page laid over the others, only the current one visible. Switching pages
// fades and shrinks the old page first, then springs the new one in; the
// header fades out on the confused page. In content coordinates (origin at
// the top-left of the 520-point-wide open content).

#include <QSizeF>
#include <array>
#include <vector>

#include "IslandHeader.h"
#include "IslandMotion.h"
#include "IslandView.h"
#include "IslandViewContent.h"

class AppState;
class NotificationCenter;
class QPainter;

class IslandContentView {
 public:
  static constexpr double topPadding = 8;
  static constexpr double bottomPadding = 10;
  static constexpr double pagePadding = 10;

  IslandContentView(AppState& state, NotificationCenter& notifications);

  void setSize(QSizeF size);
  QSizeF size() const { return size_; }
  QRectF headerFrame() const { return {0, topPadding, size_.width(), IslandHeader::height}; }
  QRectF pagesFrame() const;

  // The page shown changed (AppState::view).
  void showPage(IslandView page, double now);
  // The page on which it starts, without animation.
  void resetPage(IslandView page);

  IslandHeader& header() { return header_; }
  const IslandHeader& header() const { return header_; }

  double pageOpacity(IslandView page, double now) const { return opacity_[index(page)].value(now); }
  double headerOpacity(double now) const { return headerOpacity_.value(now); }

  void paint(QPainter& painter, double now) const;
  // The header alone (over the file-drop animation).
  void paintHeader(QPainter& painter, double now) const;
  bool isAnimating(double now) const;

 private:
  static size_t index(IslandView v) { return static_cast<size_t>(v); }
  void paintPages(QPainter& p, double now) const;

  AppState& state_;
  IslandHeader header_;
  QSizeF size_;
  std::vector<IslandViewContent> pages_;
  std::array<AnimatedValue, 17> opacity_;
  std::array<AnimatedValue, 17> scale_;
  AnimatedValue headerOpacity_{1};
  IslandView current_ = IslandView::overview;
};
