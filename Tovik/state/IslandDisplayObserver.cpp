/*
 * Registers a handler without passing it the notification, and removes it by token on destruction;
 * the centre must outlive the observer.
 */
#include "IslandDisplayObserver.h"

IslandDisplayObserver::IslandDisplayObserver(NotificationCenter& center, const QString& name,
                                             std::function<void()> handler)
    : center_(center), token_(center.addObserver(name, [handler = std::move(handler)](const Notification&) {
        handler();
      })) {}

IslandDisplayObserver::~IslandDisplayObserver() { center_.removeObserver(token_); }
