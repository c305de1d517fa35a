#pragma once
// What a launcher's busy pointer follows: the start-up notification messages
// sent to the root window of a display (_NET_STARTUP_INFO_BEGIN and its
// 20-byte continuations), read on a connection of their own.

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

class StartupNotices {
 public:
  explicit StartupNotices(const std::string& display)
      : c_(xcb_connect(display.c_str(), nullptr)), root_(xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root) {
    // Start-up notification messages are sent to the root with this mask.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  }
  ~StartupNotices() { xcb_disconnect(c_); }
  StartupNotices(const StartupNotices&) = delete;
  StartupNotices& operator=(const StartupNotices&) = delete;

  // The messages seen since last asked, each put together from its pieces.
  std::vector<std::string> take() {
    const xcb_atom_t begin = atom("_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = atom("_NET_STARTUP_INFO");
    while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
      const bool client = (event->response_type & 0x7f) == XCB_CLIENT_MESSAGE;
      const xcb_client_message_event_t m = *reinterpret_cast<const xcb_client_message_event_t*>(event);
      std::free(event);
      if (!client || (m.type != begin && m.type != more)) continue;
      if (m.type == begin) partial_.clear();
      const char* bytes = reinterpret_cast<const char*>(m.data.data8);
      const size_t length = strnlen(bytes, 20);
      partial_.append(bytes, length);
      if (length < 20) messages_.push_back(std::move(partial_)), partial_.clear();
    }
    return std::exchange(messages_, {});
  }

  // Whether the notification of `id` has been ended since last asked.
  bool ended(const std::string& id) {
    for (const std::string& m : take())
      if (m.starts_with("remove:") && (m.find("ID=\"" + id + "\"") != std::string::npos ||
                                       m.find("ID=" + id) != std::string::npos))
        return true;
    return false;
  }

 private:
  xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return found;
  }

  xcb_connection_t* const c_;
  const xcb_window_t root_;
  std::string partial_;
  std::vector<std::string> messages_;
};
