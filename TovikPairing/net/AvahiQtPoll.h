#pragma once
// Avahi's main-loop abstraction on the Qt event loop: watches become socket
// notifiers, timeouts single-shot timers. Avahi may free a watch or timeout
// from inside its own callback, so the Qt objects go with deleteLater.

#include <avahi-common/watch.h>

namespace TovikPairing {

class AvahiQtPoll {
 public:
  AvahiQtPoll();
  const AvahiPoll* poll() const { return &poll_; }

 private:
  AvahiPoll poll_;
};

}  // namespace TovikPairing
