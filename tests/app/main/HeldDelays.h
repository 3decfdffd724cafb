#pragma once

#include <functional>
#include <utility>
#include <vector>

// The work a room asks the window to run later, held by the test: what was asked, with its
// delays, runs when the test says, as the window's queue would run it.
struct HeldDelays {
  std::vector<double> seconds;
  std::vector<std::function<void()>> work;

  // The room's afterDelay hook.
  std::function<void(double, std::function<void()>)> hook() {
    return [this](double delay, std::function<void()> later) {
      seconds.push_back(delay);
      work.push_back(std::move(later));
    };
  }
  // Runs what is held now; what that asks for is held again.
  void run() {
    auto held = std::move(work);
    work.clear();
    for (auto& w : held) w();
  }
};
