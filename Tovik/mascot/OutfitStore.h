#pragma once
// The mascot's outfits. Until outfits are earned and chosen none is worn.

#include <optional>

#include "Outfit.h"
#include "Published.h"

class OutfitStore {
 public:
  static OutfitStore& shared();

  // The outfit to wear now; none for no outfit.
  Published<std::optional<Outfit>> current;
};
