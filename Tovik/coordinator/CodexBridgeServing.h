#pragma once
// The bridge server as the coordinator holds it: serving from creation until
// `stop`; released off the main thread, because its release waits for the
// connections in progress, which may wait for the main thread.

class CodexBridgeServing {
 public:
  virtual ~CodexBridgeServing() = default;
  // Closes the listener and the lock and removes the socket; never waits.
  virtual void stop() = 0;
};
