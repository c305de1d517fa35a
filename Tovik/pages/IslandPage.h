#pragma once
// What every page of the open island is to the island's content container
// (IslandContentView), which owns the page's frame, its fade and scale when
// the page changes, and which page takes input. A page is one of two kinds:
//
// - Painted: `paint` draws the page into its frame; the pointer arrives in
//   page coordinates through `hover`, `press`, `drag`, `release`, `scroll`
//   and `contextMenu` (a secondary click, which may open a QMenu); `toolTipAt`
//   gives hover help. Its controls are listed by `controls()` (role,
//   accessible name = visible text, rectangle, action), which the island
//   publishes through Qt accessibility and tests press by name.
// - A widget tree (forms, text fields, scrolling lists): `widget()` returns
//   it. The container lays it over the page's frame while the page is the
//   settled current page, and otherwise draws its rendering (the default
//   `paint`) while the page fades and scales.
//
// Both kinds hear `appeared` when they become the current page and
// `disappeared` once they have faded out; `setActive` tells them, at every
// build, whether the store names them as the current page (see
// IslandViewContent). A page never runs a timer of its own: `nextRedraw`
// says when it next needs drawing and `redrawRect` what that drawing
// changes; the container asks both each time it has drawn the page and
// draws that part of it again at that moment (its one timer serves every
// page). A page whose content changed for another reason (a model, a press)
// calls `changed()`, with the part that changed when it knows it.
//
// Coordinates: the page's own, origin at the top-left of its frame; `size()`
// is the frame's size, set by the container before any drawing or input.

#include <QAccessible>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QKeyEvent;
class QPainter;
class QWidget;

class IslandPage {
 public:
  // One control a person acts on.
  struct Control {
    QAccessible::Role role = QAccessible::Button;
    QString name;  // the visible text
    QRectF rect;   // page coordinates
    std::function<void()> action;
    // For sliders, switches and choices: the current value as text.
    QString value;
  };

  virtual ~IslandPage() = default;

  void setSize(QSizeF size) {
    if (size == size_) return;
    size_ = size;
    layout();
  }
  QSizeF size() const { return size_; }

  // Draws the page; `now` is the container's clock in seconds. Widget pages
  // inherit the rendering of their widget.
  virtual void paint(QPainter& painter, double now);

  virtual std::vector<Control> controls() const { return {}; }
  // The pointer moved over the page, or left it (none); true when the
  // drawing changed.
  virtual bool hover(std::optional<QPointF> at) { return (void)at, false; }
  // A primary button went down; true when a control took it, which then
  // receives the drags and the release, and the island starts no gesture.
  virtual bool press(QPointF at, double now) { return (void)at, (void)now, false; }
  virtual void drag(QPointF at, double now) { (void)at, (void)now; }
  virtual void release(QPointF at, double now) { (void)at, (void)now; }
  // A secondary click at `at` (`globalPos` on the screen); true when handled.
  virtual bool contextMenu(QPointF at, QPoint globalPos) { return (void)at, (void)globalPos, false; }
  // A wheel or touchpad turned by `dy` points (positive: content moves
  // down) over `at`; true when the drawing changed.
  virtual bool scroll(QPointF at, double dy) { return (void)at, (void)dy, false; }
  virtual QString toolTipAt(QPointF at) const { return (void)at, QString(); }
  // Hover help from plain text (a file name, a place), which Qt would
  // otherwise take for markup when it looks like some; one word stays on
  // one line; empty stays empty.
  static QString plainToolTip(const QString& text);
  // True when a press at `at` would be taken (see `press`).
  virtual bool takesPress(QPointF at) const { return (void)at, false; }

  virtual QWidget* widget() { return nullptr; }
  // A key typed into the island while no widget of it has the keyboard (a
  // widget page's form shows only once the page has settled); true when the
  // page took it.
  virtual bool keyWithoutFocus(const QKeyEvent& key) { return (void)key, false; }
  // What a widget page lays under its widget while the widget shows: drawn
  // by the container below the island's mascot, which the widget would
  // otherwise cover. The page's `paint` draws it too.
  virtual void paintBackdrop(QPainter& painter) { (void)painter; }

  virtual void appeared(double now) { (void)now; }
  virtual void disappeared() {}
  // Whether the store names this page the current one: told when the page
  // is made and when that changes.
  virtual void setActive(bool active) { (void)active; }

  // Asked right after the page was drawn at `now`: the next moment
  // (container clock) at which its drawing changes by itself, `now` or
  // earlier for every frame, none when only `changed()` calls.
  virtual std::optional<double> nextRedraw(double now) const { return (void)now, std::nullopt; }
  // What that next drawing changes, in page coordinates: the whole page
  // unless the page knows better (a clock's face, a scrolling title).
  virtual QRectF redrawRect(double now) const { return (void)now, bounds(); }

  // Set by the container: told which part of the page's drawing changed.
  std::function<void(const QRectF&)> onChange;

 protected:
  QRectF bounds() const { return {QPointF(0, 0), size_}; }
  void changed() const { changed(bounds()); }
  void changed(const QRectF& area) const {
    if (onChange) onChange(area);
  }
  // The frame's size changed.
  virtual void layout() {}

 private:
  QSizeF size_;
};
