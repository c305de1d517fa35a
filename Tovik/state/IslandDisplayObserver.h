#pragma once
// One observation of one notification name on one notification centre,
// removed when the observer is released.

#include <QString>
#include <functional>

#include "NotificationCenter.h"

class IslandDisplayObserver {
 public:
  IslandDisplayObserver(NotificationCenter& center, const QString& name, std::function<void()> handler);
  ~IslandDisplayObserver();
  IslandDisplayObserver(const IslandDisplayObserver&) = delete;
  IslandDisplayObserver& operator=(const IslandDisplayObserver&) = delete;

 private:
  NotificationCenter& center_;
  NotificationCenter::Token token_;
};
