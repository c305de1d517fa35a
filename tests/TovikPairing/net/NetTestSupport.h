#pragma once
// The event loop of the channel and timer tests.

#include <QByteArray>
#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <string>

#include "TovikPairing/CodeFrames.h"
#include "TovikPairing/CodePacket.h"

namespace PairingNetTest {

inline QCoreApplication& application() {
  static int argc = 1;
  static char name[] = "tovik-pairing-test";
  static char* argv[] = {name, nullptr};
  static auto* app = new QCoreApplication(argc, argv);
  return *app;
}

// Runs the event loop until the condition holds or the deadline passes.
inline bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds timeout = std::chrono::seconds(20)) {
  application();
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Runs the event loop for a while, for checks that something did not happen.
inline void spin(std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// One frame on the wire around the body.
inline QByteArray frameOf(const std::string& body) {
  const auto frame =
      TovikPairing::CodeFrames::encode({reinterpret_cast<const std::uint8_t*>(body.data()), body.size()});
  return QByteArray(reinterpret_cast<const char*>(frame.data()), static_cast<qsizetype>(frame.size()));
}

inline QByteArray packetFrame(const TovikPairing::CodePacket& packet) {
  return frameOf(TovikPairing::encodeCodePacket(packet));
}

}  // namespace PairingNetTest
