#pragma once
// DNS-SD through the Avahi daemon (libavahi-client on the Qt event loop).
// The client is made so that it waits for an absent daemon and follows one
// that restarts: publications and browsers report `waiting` meanwhile and
// are made again once the daemon runs.

#include <memory>

#include "TovikPairing/DnsSd.h"

namespace TovikPairing {

std::shared_ptr<DnsSd> makeAvahiDnsSd();

}  // namespace TovikPairing
