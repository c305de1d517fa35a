/*
 * Builds the table of callbacks through which AppState acts on preference changes. Each lambda
 * looks up its shared object only when it is called, so building the table touches no service.
 * AppState also runs the two sound callbacks while it loads, but the other five only once loading
 * has finished.
 */
#include "StoreServices.h"

#include <QUuid>

#include "CalendarStore.h"
#include "ClipboardHistory.h"
#include "MacMonitor.h"
#include "MediaKeys.h"
#include "SoundEngine.h"
#include "WeatherStore.h"

namespace {

void switchService(auto& service, bool on) {
  if (on) service.start();
  else service.stop();
}

}  // namespace

AppStateServices standardStoreServices() {
  return {
      .setSoundVolume = [](float v) { SoundEngine::shared().setVolume(v); },
      .setSoundEnabled = [](bool on) { SoundEngine::shared().setSoundEnabled(on); },
      .switchClipboardHistory = [](bool on) { switchService(ClipboardHistory::shared(), on); },
      .switchMediaKeys = [](bool on) { switchService(MediaKeys::shared(), on); },
      .switchMacMonitor = [](bool on) { switchService(MacMonitor::shared(), on); },
      .switchWeather = [](bool on) { switchService(WeatherStore::shared(), on); },
      .switchCalendar =
          [](bool on) {
            PermissionAccess& permission = CalendarStore::shared().permission;
            if (on) {
              permission.enabled = true;
              permission.refresh();
            } else {
              // Order matters: the switch is off and the generation new before onUnavailable runs,
              // so whatever it calls already sees both.
              permission.enabled = false;
              permission.generation = QUuid::createUuid();  // late answers of earlier requests are dropped
              if (permission.onUnavailable) permission.onUnavailable();
            }
          },
  };
}
