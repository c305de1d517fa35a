/*
 * Wraps each accepted socket in a channel and passes it to onChannel.
 */
#include "CompanionListener.h"

#include <unistd.h>

void CompanionListener::incomingConnection(qintptr socket) {
  auto channel = CompanionChannel::accepted(static_cast<int>(socket), transport_);
  if (onChannel)
    onChannel(std::move(channel));
}
