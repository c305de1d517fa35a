#include "OutfitStore.h"

OutfitStore& OutfitStore::shared() {
  static OutfitStore store;
  return store;
}
