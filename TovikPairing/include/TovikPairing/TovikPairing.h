#pragma once
// Pairs a phone with this computer by a six-digit code on the local network.

namespace TovikPairing {

// Version of the pairing protocol spoken by this library.
inline constexpr int protocolVersion = 1;

}  // namespace TovikPairing
