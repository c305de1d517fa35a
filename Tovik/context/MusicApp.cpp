// GIO names a struct member `signals`, which Qt defines as a keyword macro.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include "MusicApp.h"

bool MusicApp::open() {
  GAppInfo* app = g_app_info_get_default_for_type("audio/mpeg", FALSE);
  if (!app) return false;
  GError* error = nullptr;
  const bool started = g_app_info_launch(app, nullptr, nullptr, &error);
  if (error) g_error_free(error);
  g_object_unref(app);
  return started;
}
