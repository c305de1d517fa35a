#include "MediaKeys.h"

MediaKeys& MediaKeys::shared() {
  static auto* service = new MediaKeys();
  return *service;
}

void MediaKeys::start() { running_ = true; }

void MediaKeys::stop() { running_ = false; }
