/*
 * Makes the island's page controls, which have no QObject of their own, known to assistive tools.
 * The factory wraps an IslandRootView in an IslandViewAccessible, whose children stand for the
 * entries of pageControls(). A child keeps just a role and a name and looks up its control for the
 * value, place, state or action. The parent compares the page's list with its cached one whenever
 * its children are asked for, and replaces them if it differs.
 */
#include "IslandAccessibility.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <vector>

#include "IslandRootView.h"

namespace {

// One control of the page, found again by role and name when asked, so that
// a page made anew since is never reached through a stale action.
class PageControlAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  PageControlAccessible(IslandRootView* view, QAccessibleInterface* parent, QAccessible::Role role, QString name)
      : view_(view), parent_(parent), role_(role), name_(std::move(name)) {}

  // A child can outlive its control until the parent is next asked for its children; meanwhile it
  // reports itself invalid.
  bool isValid() const override { return !view_.isNull() && current().has_value(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return parent_->window(); }
  QAccessibleInterface* parent() const override { return parent_; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  QAccessible::Role role() const override { return role_; }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return name_;
    if (t == QAccessible::Value) {
      const auto c = current();
      return c ? c->value : QString();
    }
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    const auto c = current();
    if (!c || view_.isNull()) return {};
    // Control rectangles are in the view's coordinates, whereas accessibility clients expect
    // screen coordinates.
    return QRect(view_->mapToGlobal(c->rect.topLeft().toPoint()), c->rect.size().toSize());
  }

  QAccessible::State state() const override {
    QAccessible::State s;
    const auto c = current();
    if (!c) {
      s.invalid = true;
      return s;
    }
    if (role_ == QAccessible::CheckBox || role_ == QAccessible::RadioButton) {
      s.checkable = true;
      s.checked = c->value == QLatin1String("on");
    }
    // A control without an action counts as disabled, except a slider, which is reported as
    // enabled either way.
    if (!c->action && role_ != QAccessible::Slider) s.disabled = true;
    return s;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    // Qt reaches the action methods only through this cast; for other interface types null says
    // that they are not supported.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  QStringList actionNames() const override {
    const auto c = current();
    return c && c->action ? QStringList{pressAction()} : QStringList{};
  }
  void doAction(const QString& name) override {
    if (name != pressAction()) return;
    // c is a copy of the control, so the function being run stays alive even if the action
    // replaces the page and its controls.
    if (const auto c = current(); c && c->action) c->action();
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  // Searches the current page each time and returns a copy. If two controls share role and name,
  // the first one answers for both.
  std::optional<IslandPage::Control> current() const {
    if (view_.isNull()) return std::nullopt;
    for (const IslandPage::Control& c : view_->pageControls())
      if (c.role == role_ && c.name == name_) return c;
    return std::nullopt;
  }

  // Becomes null by itself when the view is destroyed, which the lookups test before using it.
  QPointer<IslandRootView> view_;
  // Not owned. The parent deletes its children in forget(), at the latest in its destructor, so it
  // outlives them.
  QAccessibleInterface* parent_;
  QAccessible::Role role_;
  QString name_;
};

class IslandViewAccessible : public QAccessibleWidget {
 public:
  explicit IslandViewAccessible(IslandRootView* view)
      : QAccessibleWidget(view, QAccessible::Grouping, QStringLiteral("Tovik")) {}
  ~IslandViewAccessible() override { forget(); }

  int childCount() const override { return static_cast<int>(children().size()); }
  QAccessibleInterface* child(int index) const override {
    const auto& all = children();
    return index >= 0 && index < int(all.size()) ? QAccessible::accessibleInterface(all[size_t(index)]) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto& all = children();
    for (size_t i = 0; i < all.size(); ++i)
      if (QAccessible::accessibleInterface(all[i]) == child) return int(i);
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    // Both the point and the children's rectangles are in screen coordinates; where controls
    // overlap, the first in page order wins.
    for (int i = 0; i < childCount(); ++i)
      if (QAccessibleInterface* c = child(i); c && c->rect().contains(x, y)) return c;
    return nullptr;
  }

 private:
  // The children follow the page's controls; they are made anew when the
  // list of roles and names changes.
  const std::vector<QAccessible::Id>& children() const {
    // Const queries may refresh the cache, hence the mutable fields. The returned reference shows
    // the new list after a rebuild, so indexes from before it no longer hold.
    auto* view = static_cast<IslandRootView*>(widget());
    std::vector<std::pair<QAccessible::Role, QString>> keys;
    for (const IslandPage::Control& c : view->pageControls()) keys.emplace_back(c.role, c.name);
    // Only roles, names and their order count. A changed value or position keeps the children and
    // their ids, so a screen reader does not lose its place when a slider moves.
    if (keys != keys_) {
      forget();
      keys_ = keys;
      auto* self = const_cast<IslandViewAccessible*>(this);
      // Registering hands each object to Qt, which keeps it under the returned id.
      for (const auto& [role, name] : keys_)
        ids_.push_back(QAccessible::registerAccessibleInterface(new PageControlAccessible(view, self, role, name)));
    }
    return ids_;
  }
  void forget() const {
    // Deletes the interface object as well as its id, so pointers to old children must not be kept
    // across a rebuild.
    for (QAccessible::Id id : ids_) QAccessible::deleteAccessibleInterface(id);
    ids_.clear();
    keys_.clear();
  }

  mutable std::vector<std::pair<QAccessible::Role, QString>> keys_;
  mutable std::vector<QAccessible::Id> ids_;
};

QAccessibleInterface* factory(const QString& className, QObject* object) {
  // Qt asks the factory about other classes too; null leaves those to their usual interfaces. The
  // name check is what makes the cast below valid.
  if (className == QLatin1String("IslandRootView") && object && object->isWidgetType())
    return new IslandViewAccessible(static_cast<IslandRootView*>(object));
  return nullptr;
}

}  // namespace

void IslandAccessibility::install() {
  // The static's initialiser runs once, so repeated calls do not install the factory again.
  static const bool installed = [] {
    QAccessible::installFactory(&factory);
    return true;
  }();
  (void)installed;
}
