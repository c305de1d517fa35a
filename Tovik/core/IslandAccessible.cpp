#include "IslandAccessible.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <vector>

#include "IslandHeader.h"
#include "IslandRootView.h"

namespace {

// One tab or button of the header.
class HeaderControl : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  HeaderControl(IslandRootView* view, int control) : view_(view), control_(control) {}

  bool isValid() const override { return view_; }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }

  QString text(QAccessible::Text t) const override {
    if (!view_ || (t != QAccessible::Name && t != QAccessible::Description)) return {};
    return header().accessibleName(control_);
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    const auto frame = view_ ? view_->headerControlFrame(control_) : std::nullopt;
    return frame ? QRect(view_->mapToGlobal(frame->topLeft().toPoint()), frame->size().toSize()) : QRect();
  }
  QAccessible::Role role() const override {
    return header().isTab(control_) ? QAccessible::PageTab : QAccessible::Button;
  }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.invisible = !view_ || !view_->isVisible() || !view_->headerControlFrame(control_);
    s.focusable = false;
    if (view_ && header().isTab(control_)) {
      s.selectable = true;
      s.selected = header().tabs()[static_cast<size_t>(control_)].isOn(view_->appState());
    }
    return s;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (view_ && name == pressAction()) view_->activateHeaderControl(control_);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  const IslandHeader& header() const { return view_->container().contentView().header(); }

  QPointer<IslandRootView> view_;
  int control_;
};

// The island view: the header's controls first, then any child widgets.
class RootView : public QAccessibleWidget {
 public:
  explicit RootView(IslandRootView* view) : QAccessibleWidget(view, QAccessible::Grouping, QStringLiteral("Tovik")) {}
  ~RootView() override {
    for (QAccessible::Id id : controls_) QAccessible::deleteAccessibleInterface(id);
  }

  int childCount() const override { return IslandHeader::controlCount + QAccessibleWidget::childCount(); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0) return nullptr;
    if (index >= IslandHeader::controlCount) return QAccessibleWidget::child(index - IslandHeader::controlCount);
    if (controls_.empty()) {
      for (int i = 0; i < IslandHeader::controlCount; ++i)
        controls_.push_back(QAccessible::registerAccessibleInterface(new HeaderControl(view(), i)));
    }
    return QAccessible::accessibleInterface(controls_[static_cast<size_t>(index)]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (int i = 0; i < IslandHeader::controlCount; ++i)
      if (this->child(i) == child) return i;
    const int widget = QAccessibleWidget::indexOfChild(child);
    return widget < 0 ? -1 : widget + IslandHeader::controlCount;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    for (int i = 0; i < IslandHeader::controlCount; ++i) {
      QAccessibleInterface* control = child(i);
      if (!control->state().invisible && control->rect().contains(x, y)) return control;
    }
    return QAccessibleWidget::childAt(x, y);
  }

 private:
  IslandRootView* view() const { return static_cast<IslandRootView*>(widget()); }

  mutable std::vector<QAccessible::Id> controls_;
};

}  // namespace

namespace IslandAccessible {

QAccessibleInterface* factory(const QString& className, QObject* object) {
  if (className == QLatin1String("IslandRootView") && object && object->isWidgetType())
    return new RootView(static_cast<IslandRootView*>(object));
  return nullptr;
}

void install() {
  static const bool installed = [] {
    QAccessible::installFactory(&factory);
    return true;
  }();
  (void)installed;
}

}  // namespace IslandAccessible
