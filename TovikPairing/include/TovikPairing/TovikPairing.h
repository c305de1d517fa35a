#pragma once
// Pairs a phone with this computer by a six-digit code on the local network:
// the parts without Qt. The channel, timers, DNS-SD (DnsSd.h, AvahiDnsSd.h,
// FakeDnsSd.h), ShortCodeHost.h and CodeDiscovery.h are in the library
// TovikPairingNet.

#include "TovikPairing/Base64.h"
#include "TovikPairing/CodeClient.h"
#include "TovikPairing/CodeFrames.h"
#include "TovikPairing/CodeInvitation.h"
#include "TovikPairing/CodePacket.h"
#include "TovikPairing/CodeSeal.h"
#include "TovikPairing/DisplayName.h"

namespace TovikPairing {

// Version of the pairing protocol spoken by this library.
inline constexpr int protocolVersion = 1;

}  // namespace TovikPairing
