#include "OverlayStacking.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

#ifdef TOVIK_HAVE_XCB
#include <xcb/xcb.h>

#include <QSocketNotifier>
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "XcbSupport.h"

namespace {

class StackKeeper {
 public:
  // The one keeper, connected on first use; none without an X server.
  static StackKeeper* shared() {
    static StackKeeper* keeper = [] {
      const auto screen = connectToXcbScreen(nullptr);
      return screen ? new StackKeeper(*screen) : nullptr;
    }();
    return keeper;
  }

  void add(QWidget* overlay) {
    std::erase_if(overlays_, [](const QPointer<QWidget>& w) { return w.isNull(); });
    overlays_.push_back(overlay);
  }

 private:
  explicit StackKeeper(const XcbScreen& screen)
      : c_(screen.connection),
        root_(screen.root),
        windowManagerSelection_(internXcbAtom(c_, "WM_S" + std::to_string(screen.number))),
        manager_(internXcbAtom(c_, "MANAGER")),
        notifier_(xcb_get_file_descriptor(c_), QSocketNotifier::Read) {
    // A window manager that starts announces itself to the root's structure
    // listeners (the MANAGER message).
    const uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &structure);
    followWindowManager();
    QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { readEvents(); });
  }

  // Selects the root's substructure only while no window manager runs, and
  // otherwise the destruction of the window manager's selection window.
  void followWindowManager() {
    const Freed<xcb_get_selection_owner_reply_t> reply{
        xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, windowManagerSelection_), nullptr)};
    windowManager_ = reply ? reply->owner : xcb_window_t{XCB_NONE};
    if (windowManager_ != XCB_NONE) {
      const uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
      if (xcb_generic_error_t* gone = xcb_request_check(
              c_, xcb_change_window_attributes_checked(c_, windowManager_, XCB_CW_EVENT_MASK, &structure))) {
        std::free(gone);
        windowManager_ = XCB_NONE;
      }
    }
    const uint32_t mask =
        XCB_EVENT_MASK_STRUCTURE_NOTIFY | (windowManager_ == XCB_NONE ? XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY : 0);
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c_);
  }

  void readEvents() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
      handle(event);
      std::free(event);
    }
  }

  void handle(const xcb_generic_event_t* event) {
    switch (event->response_type & 0x7F) {
      case XCB_CLIENT_MESSAGE: {
        const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (m->type == manager_ && m->data.data32[1] == windowManagerSelection_) followWindowManager();
        return;
      }
      case XCB_DESTROY_NOTIFY: {
        const auto* d = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        if (windowManager_ != XCB_NONE && d->window == windowManager_) {
          followWindowManager();
          // Left by the window manager, other windows may lie over ours.
          if (windowManager_ == XCB_NONE) raiseOverAll();
        }
        return;
      }
      case XCB_MAP_NOTIFY: {
        const auto* m = reinterpret_cast<const xcb_map_notify_event_t*>(event);
        if (m->event == root_ && !m->override_redirect) keepAboveOf(m->window);
        return;
      }
      case XCB_CONFIGURE_NOTIFY: {
        // A window raised or restacked, or only moved.
        const auto* m = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        if (m->event == root_ && m->window != root_ && !m->override_redirect) keepAboveOf(m->window);
        return;
      }
      default: return;
    }
  }

  std::vector<xcb_window_t> shownOverlays() const {
    std::vector<xcb_window_t> shown;
    for (const QPointer<QWidget>& overlay : overlays_)
      if (overlay && overlay->isVisible()) shown.push_back(static_cast<xcb_window_t>(overlay->winId()));
    return shown;
  }

  // The overlays that lie below `window` go just above it, in the order
  // they had: over it, still under whatever lies over it.
  void keepAboveOf(xcb_window_t window) {
    const std::vector<xcb_window_t> overlays = shownOverlays();
    if (overlays.empty() || std::ranges::find(overlays, window) != overlays.end()) return;
    const Freed<xcb_query_tree_reply_t> tree{xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr)};
    if (!tree) return;
    // Bottom to top.
    const xcb_window_t* children = xcb_query_tree_children(tree.p);
    const std::vector<xcb_window_t> stack(children, children + xcb_query_tree_children_length(tree.p));
    const auto above = std::ranges::find(stack, window);
    if (above == stack.end()) return;
    // The topmost first, so that each next one goes under it.
    for (auto it = std::make_reverse_iterator(above); it != stack.rend(); ++it) {
      if (std::ranges::find(overlays, *it) == overlays.end()) continue;
      const uint32_t values[] = {window, XCB_STACK_MODE_ABOVE};
      xcb_configure_window(c_, *it, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    }
    xcb_flush(c_);
  }

  void raiseOverAll() {
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    for (const xcb_window_t overlay : shownOverlays())
      xcb_configure_window(c_, overlay, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(c_);
  }

  xcb_connection_t* c_;
  xcb_window_t root_;
  xcb_atom_t windowManagerSelection_;
  xcb_atom_t manager_;
  xcb_window_t windowManager_ = XCB_NONE;  // its selection window, none while no window manager runs
  QSocketNotifier notifier_;
  std::vector<QPointer<QWidget>> overlays_;
};

}  // namespace
#endif

namespace OverlayStacking {

void keepAboveWithoutWindowManager(QWidget* overlay) {
#ifdef TOVIK_HAVE_XCB
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  if (StackKeeper* keeper = StackKeeper::shared()) keeper->add(overlay);
#else
  (void)overlay;
#endif
}

}  // namespace OverlayStacking
