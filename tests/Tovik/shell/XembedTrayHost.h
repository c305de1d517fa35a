#pragma once
// The smallest system tray an X11 desktop offers: a strip that owns the
// _NET_SYSTEM_TRAY_S0 selection and embeds each icon window that asks to be
// docked (the freedesktop system tray and XEmbed protocols). It runs on its
// own X connection, so it sees the dock requests that Qt sends to it.

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <vector>

class XembedTrayHost {
 public:
  static constexpr int iconSize = 24;

  // Takes the tray selection with a strip at (x, y) of the given width.
  XembedTrayHost(int x, int y, int width) {
    int screenNumber = 0;
    c_ = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c_)) return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
    for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&it);
    xcb_screen_t* screen = it.data;
    root_ = screen->root;

    host_ = xcb_generate_id(c_);
    const uint32_t values[] = {0xE8E8EC, 1, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, host_, root_, static_cast<int16_t>(x), static_cast<int16_t>(y),
                      static_cast<uint16_t>(width), iconSize, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(c_, host_);

    selection_ = atom("_NET_SYSTEM_TRAY_S0");
    opcode_ = atom("_NET_SYSTEM_TRAY_OPCODE");
    xembed_ = atom("_XEMBED");
    const uint32_t horizontal = 0;
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, host_, atom("_NET_SYSTEM_TRAY_ORIENTATION"), XCB_ATOM_CARDINAL,
                        32, 1, &horizontal);
    xcb_set_selection_owner(c_, host_, selection_, XCB_CURRENT_TIME);

    // Clients that started before the tray learn of it from this.
    xcb_client_message_event_t manager{};
    manager.response_type = XCB_CLIENT_MESSAGE;
    manager.format = 32;
    manager.window = root_;
    manager.type = atom("MANAGER");
    manager.data.data32[0] = XCB_CURRENT_TIME;
    manager.data.data32[1] = selection_;
    manager.data.data32[2] = host_;
    xcb_send_event(c_, 0, root_, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&manager));
    xcb_flush(c_);
  }
  ~XembedTrayHost() {
    if (c_) xcb_disconnect(c_);
  }
  XembedTrayHost(const XembedTrayHost&) = delete;
  XembedTrayHost& operator=(const XembedTrayHost&) = delete;

  bool owner() {
    auto* reply = xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, selection_), nullptr);
    const bool mine = reply && reply->owner == host_;
    std::free(reply);
    return mine;
  }

  // Handles the requests that arrived; call it while waiting.
  void pump() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
      if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
        auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
        if (message->type == opcode_ && message->data.data32[1] == 0 /* SYSTEM_TRAY_REQUEST_DOCK */)
          dock(message->data.data32[2]);
      }
      std::free(event);
    }
  }

  const std::vector<xcb_window_t>& docked() const { return docked_; }

 private:
  xcb_atom_t atom(const char* name) {
    auto* reply =
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return a;
  }

  void dock(xcb_window_t icon) {
    const int16_t x = static_cast<int16_t>(4 + docked_.size() * iconSize);
    xcb_reparent_window(c_, icon, host_, x, 0);
    const uint32_t size[] = {iconSize, iconSize};
    xcb_configure_window(c_, icon, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    xcb_map_window(c_, icon);
    xcb_client_message_event_t notify{};
    notify.response_type = XCB_CLIENT_MESSAGE;
    notify.format = 32;
    notify.window = icon;
    notify.type = xembed_;
    notify.data.data32[0] = XCB_CURRENT_TIME;
    notify.data.data32[1] = 0;  // XEMBED_EMBEDDED_NOTIFY
    notify.data.data32[3] = host_;
    xcb_send_event(c_, 0, icon, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
    xcb_flush(c_);
    docked_.push_back(icon);
  }

  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0;
  xcb_window_t host_ = 0;
  xcb_atom_t selection_ = 0;
  xcb_atom_t opcode_ = 0;
  xcb_atom_t xembed_ = 0;
  std::vector<xcb_window_t> docked_;
};
