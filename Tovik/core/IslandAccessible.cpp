/*
 * Gives Qt accessibility clients a tree of children for a view whose controls are painted. Once
 * install() has registered the factory, Qt asks it for an interface and receives a RootView, which
 * numbers header controls, page controls and child widgets in one sequence. The painted children
 * keep only what identifies them, a header index or a role and name, and ask the view afresh for
 * place, state and action. RootView creates them on first use, registers them with Qt, and from
 * then on holds ids instead of pointers. Page children are replaced as a group when the page's
 * list of roles and names changes.
 */
#include "IslandAccessible.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <vector>

#include "IslandHeader.h"
#include "IslandRootView.h"

namespace {

// A painted control of the island view: a leaf without an object of its own,
// in the view's window, pressed through its action.
class PaintedControl : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  explicit PaintedControl(IslandRootView* view) : view_(view) {}

  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  void setText(QAccessible::Text, const QString&) override {}
  // QAccessibleActionInterface is the second base, so its address differs from that of the object;
  // the static_cast applies that offset before the type is lost in void*.
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 protected:
  // Turns null when the view is destroyed, so a child that a client still asks can answer with
  // empty results.
  QPointer<IslandRootView> view_;
};

// One tab or button of the header.
class HeaderControl : public PaintedControl {
 public:
  HeaderControl(IslandRootView* view, int control) : PaintedControl(view), control_(control) {}

  bool isValid() const override { return view_; }

  QString text(QAccessible::Text t) const override {
    if (!view_ || (t != QAccessible::Name && t != QAccessible::Description)) return {};
    return header().accessibleName(control_);
  }
  QRect rect() const override {
    // No frame means the control is not drawn now; the result is then an empty rectangle, and
    // state() reports the control invisible for the same reason.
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
      // The control's number doubles as its index into tabs(), so the tabs must come first among
      // the header controls, in the same order.
      s.selected = header().tabs()[static_cast<size_t>(control_)].isOn(view_->appState());
    }
    return s;
  }

  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (view_ && name == pressAction()) view_->activateHeaderControl(control_);
  }

 private:
  const IslandHeader& header() const { return view_->container().contentView().header(); }

  int control_;
};

// One control of the current page, found again by role and name when asked,
// so that a page made anew since is never reached through a stale action.
class PageControl : public PaintedControl {
 public:
  PageControl(IslandRootView* view, QAccessible::Role role, QString name)
      : PaintedControl(view), role_(role), name_(std::move(name)) {}

  // Stays valid only while the page still lists a control with this role and name.
  bool isValid() const override { return view_ && current().has_value(); }
  QAccessible::Role role() const override { return role_; }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return name_;
    if (t != QAccessible::Value) return {};
    const auto c = current();
    return c ? c->value : QString();
  }
  QRect rect() const override {
    const auto c = current();
    return c ? QRect(view_->mapToGlobal(c->rect.topLeft().toPoint()), c->rect.size().toSize()) : QRect();
  }
  QAccessible::State state() const override {
    QAccessible::State s;
    const auto c = current();
    s.invisible = !c;
    s.focusable = false;
    if (c && (role_ == QAccessible::CheckBox || role_ == QAccessible::RadioButton)) {
      s.checkable = true;
      // The page reports a check box or radio button as checked by the exact value text "on"; any
      // other text reads as unchecked.
      s.checked = c->value == QLatin1String("on");
    }
    return s;
  }

  QStringList actionNames() const override {
    const auto c = current();
    return c && c->action ? QStringList{pressAction()} : QStringList{};
  }
  void doAction(const QString& name) override {
    if (name != pressAction()) return;
    // c is a copy, so the control being pressed stays alive through the call even if its action
    // replaces the page's controls.
    if (const auto c = current(); c && c->action) c->action();
  }

 private:
  // Asks the view on each call, so a changed value, place or action shows without making a new
  // child. The first match in page order wins; nullopt means the view or the control is gone.
  std::optional<IslandPage::Control> current() const {
    if (!view_) return std::nullopt;
    for (const IslandPage::Control& c : view_->pageControls())
      if (c.role == role_ && c.name == name_) return c;
    return std::nullopt;
  }

  QAccessible::Role role_;
  QString name_;
};

// The island view: the header's controls first, then the current page's,
// then any child widgets (a widget page's).
class RootView : public QAccessibleWidget {
 public:
  explicit RootView(IslandRootView* view) : QAccessibleWidget(view, QAccessible::Grouping, QStringLiteral("Tovik")) {}
  ~RootView() override {
    // Registered interfaces belong to Qt's cache and are deleted through their ids, not with
    // delete.
    for (QAccessible::Id id : controls_) QAccessible::deleteAccessibleInterface(id);
    forgetPage();
  }

  int childCount() const override {
    return IslandHeader::controlCount + pageCount() + QAccessibleWidget::childCount();
  }
  // Takes off the size of each group in turn. With three page controls, the index four past the
  // header controls becomes 4, is beyond the page, and ends as widget child 1.
  QAccessibleInterface* child(int index) const override {
    if (index < 0) return nullptr;
    if (index < IslandHeader::controlCount) return headerControl(index);
    index -= IslandHeader::controlCount;
    const auto& page = pageControls();
    if (index < int(page.size())) return QAccessible::accessibleInterface(page[size_t(index)]);
    return QAccessibleWidget::child(index - int(page.size()));
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (int i = 0; i < IslandHeader::controlCount; ++i)
      if (headerControl(i) == child) return i;
    const auto& page = pageControls();
    for (size_t i = 0; i < page.size(); ++i)
      if (QAccessible::accessibleInterface(page[i]) == child) return IslandHeader::controlCount + int(i);
    // The inverse of child(): a found widget is moved past both painted groups, while -1 must stay
    // -1 and not be shifted into a valid index.
    const int widget = QAccessibleWidget::indexOfChild(child);
    return widget < 0 ? -1 : widget + IslandHeader::controlCount + int(page.size());
  }
  // Takes screen coordinates. Header controls go first and are skipped while invisible; a page
  // control that no longer exists has an empty rectangle, which contains no point.
  QAccessibleInterface* childAt(int x, int y) const override {
    for (int i = 0; i < IslandHeader::controlCount; ++i) {
      QAccessibleInterface* control = headerControl(i);
      if (!control->state().invisible && control->rect().contains(x, y)) return control;
    }
    for (QAccessible::Id id : pageControls())
      if (QAccessibleInterface* control = QAccessible::accessibleInterface(id); control->rect().contains(x, y))
        return control;
    return QAccessibleWidget::childAt(x, y);
  }

 private:
  IslandRootView* view() const { return static_cast<IslandRootView*>(widget()); }

  QAccessibleInterface* headerControl(int index) const {
    // All header children are made together at the first request, so the position in controls_
    // equals the control's number.
    if (controls_.empty()) {
      for (int i = 0; i < IslandHeader::controlCount; ++i)
        controls_.push_back(QAccessible::registerAccessibleInterface(new HeaderControl(view(), i)));
    }
    return QAccessible::accessibleInterface(controls_[static_cast<size_t>(index)]);
  }
  int pageCount() const { return static_cast<int>(pageControls().size()); }
  // Follow the current page's controls: made anew when their roles and
  // names change.
  const std::vector<QAccessible::Id>& pageControls() const {
    // Values are left out of the comparison: toggling a check box keeps its child and id, while a
    // renamed, added or reordered control replaces them all. Counting and lookup both pass through
    // here, so they follow the same page.
    std::vector<std::pair<QAccessible::Role, QString>> keys;
    for (const IslandPage::Control& c : view()->pageControls()) keys.emplace_back(c.role, c.name);
    if (keys != pageKeys_) {
      // Must run before the new keys are stored, because it clears pageKeys_ as well as the ids.
      forgetPage();
      pageKeys_ = std::move(keys);
      for (const auto& [role, name] : pageKeys_)
        pageIds_.push_back(QAccessible::registerAccessibleInterface(new PageControl(view(), role, name)));
    }
    return pageIds_;
  }
  void forgetPage() const {
    for (QAccessible::Id id : pageIds_) QAccessible::deleteAccessibleInterface(id);
    pageIds_.clear();
    pageKeys_.clear();
  }

  mutable std::vector<QAccessible::Id> controls_;
  mutable std::vector<std::pair<QAccessible::Role, QString>> pageKeys_;
  mutable std::vector<QAccessible::Id> pageIds_;
};

}  // namespace

namespace IslandAccessible {

// Qt tries the class names from the object's own class up through its bases, so a subclass of the
// view is matched too. The name check is what justifies the static_cast; null leaves the object to
// Qt's other factories.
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
