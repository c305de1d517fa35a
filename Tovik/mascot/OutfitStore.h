#pragma once
// The mascot's outfits and the counters that earn them. Until outfits are
// earned and chosen none is worn and the counters are not kept: the minute
// tick only arrives.

#include <QDateTime>
#include <optional>

#include "Outfit.h"
#include "Published.h"

class OutfitStore {
 public:
  static OutfitStore& shared();

  // Once a minute: the seconds since the user's last input and the time.
  void minuteTick(double idleSeconds, const QDateTime& now);

  // The outfit to wear now; none for no outfit.
  Published<std::optional<Outfit>> current;
};
