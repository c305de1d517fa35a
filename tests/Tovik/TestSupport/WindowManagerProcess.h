#pragma once
// A window manager (openbox) of the check's own on its private X server, with
// the packaged settings rather than a user's; stopped when released.

#include <stdlib.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MonotonicClock.h"
#include "ProcessGroup.h"
#include "XvfbServer.h"

class WindowManagerProcess {
 public:
  // `binary` is the window manager's path.
  explicit WindowManagerProcess(const std::string& binary) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tovik-wm-XXXXXX").string();
    config_ = ::mkdtemp(pattern.data());
    ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);  // the packaged defaults, not a user's
    pid_ = ProcessGroup::spawn({binary, "--sm-disable"});
  }
  // For a check's main, on its private server: the window manager `name`
  // managing windows, or none (empty `name`: none asked for). When it is not
  // installed or does not start, none, with `exitCode` set to what main
  // returns: skipped, or 1.
  static std::unique_ptr<WindowManagerProcess> startForCheck(const std::string& name, const char* check,
                                                             int& exitCode) {
    if (name.empty()) return nullptr;
    const std::string binary = XvfbServer::findOnPath(name.c_str());
    if (binary.empty()) {
      std::fprintf(stderr, "%s is not installed; skipping the %s check under it.\n", name.c_str(), check);
      exitCode = XvfbServer::skipped;
      return nullptr;
    }
    auto wm = std::make_unique<WindowManagerProcess>(binary);
    if (!wm->runs()) {
      std::fprintf(stderr, "%s did not start.\n", name.c_str());
      exitCode = 1;
      return nullptr;
    }
    return wm;
  }
  ~WindowManagerProcess() {
    ProcessGroup::stop(pid_);
    std::filesystem::remove_all(config_);
  }
  // Whether it manages windows within the deadline. Naming itself on the
  // root window is not enough: openbox redirects map requests from then on
  // but drops those that come before it has finished starting, and a window
  // mapped in between is never shown. So a probe window of our own has to be
  // managed (the manager puts WM_STATE on it); a map it dropped is asked
  // again.
  bool runs() const {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const char* name = "WM_STATE";
    auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
    const xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    bool managed = false;
    const double deadline = MonotonicClock::now() + 20;
    while (pid_ > 0 && atom && !managed && MonotonicClock::now() < deadline) {
      auto* p = xcb_get_property_reply(c, xcb_get_property(c, 0, probe, atom->atom, atom->atom, 0, 1), nullptr);
      managed = p && xcb_get_property_value_length(p) > 0;
      std::free(p);
      if (managed) break;
      auto* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, probe), nullptr);
      if (a && a->map_state == XCB_MAP_STATE_UNMAPPED) xcb_map_window(c, probe);
      std::free(a);
      xcb_flush(c);
      ::usleep(200000);
    }
    xcb_destroy_window(c, probe);
    std::free(atom);
    xcb_disconnect(c);
    return managed;
  }

 private:
  pid_t pid_ = -1;
  std::filesystem::path config_;
};

