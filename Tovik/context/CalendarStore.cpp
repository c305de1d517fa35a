#include "CalendarStore.h"

CalendarStore& CalendarStore::shared() {
  static auto* store = new CalendarStore();
  return *store;
}
