#include "OutfitStore.h"

OutfitStore& OutfitStore::shared() {
  static OutfitStore store;
  return store;
}

void OutfitStore::minuteTick(double idleSeconds, const QDateTime& now) {
  (void)idleSeconds;
  (void)now;
}
