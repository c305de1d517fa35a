#pragma once
// The mascot's outfits and the counters that earn them. Until outfits are
// worn the counters are not kept: the minute tick only arrives.

#include <QDateTime>

class OutfitStore {
 public:
  static OutfitStore& shared();

  // Once a minute: the seconds since the user's last input and the time.
  void minuteTick(double idleSeconds, const QDateTime& now);
};
