// GIO before anything of Qt: its headers use the name `signals`.
#include <gio/gio.h>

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
