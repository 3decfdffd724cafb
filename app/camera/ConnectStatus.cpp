/*
 * Turns a connection run's news into the state to show: connected is answered once, when both the
 * preparation and a first frame arrived while the run is on, in either order.
 */
#include "camera/ConnectStatus.h"

namespace corvane {

std::optional<ConnectMode> ConnectStatus::runStarted(bool reconnect) {
  running_ = true;
  prepared_ = frameSeen_ = false;
  // A reopening answers none, so the state shown stays as it was.
  if (reconnect) return std::nullopt;
  return ConnectMode::searching;
}

std::optional<ConnectMode> ConnectStatus::prepared() {
  if (!running_) return std::nullopt;
  prepared_ = true;
  return connectedWhenBoth();
}

std::optional<ConnectMode> ConnectStatus::firstFrame() {
  if (!running_) return std::nullopt;
  frameSeen_ = true;
  return connectedWhenBoth();
}

std::optional<ConnectMode> ConnectStatus::connectedWhenBoth() {
  if (!prepared_ || !frameSeen_) return std::nullopt;
  // Told once: later frames of the same set-up change nothing.
  running_ = false;
  return ConnectMode::connected;
}

void ConnectStatus::stopped() { running_ = prepared_ = frameSeen_ = false; }

}  // namespace corvane
