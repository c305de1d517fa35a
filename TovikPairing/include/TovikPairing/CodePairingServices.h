#pragma once
// The outside effects of both ends of code pairing: the network's service
// discovery, the continuous clock and the random source. The app passes the
// real ones; tests pass FakeDnsSd, ManualContinuousTime and fixed bytes.

#include <memory>

#include "TovikPairing/CodeRandom.h"
#include "TovikPairing/ContinuousTimer.h"
#include "TovikPairing/DnsSd.h"

namespace TovikPairing {

struct CodePairingServices {
  std::shared_ptr<DnsSd> dnsSd;
  std::shared_ptr<ContinuousTimeSource> time;
  CodeRandom random = CodeRandom::system();
};

}  // namespace TovikPairing
