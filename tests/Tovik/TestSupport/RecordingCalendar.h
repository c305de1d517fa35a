#pragma once
// Calendar services for page and tile tests: the links opened are only
// recorded.

#include <QUrl>
#include <vector>

#include "CalendarStore.h"

inline CalendarStore::Services recordingOpens(std::vector<QUrl>& opened) {
  CalendarStore::Services s;
  s.open = [&opened](const QUrl& url) { opened.push_back(url); };
  return s;
}
