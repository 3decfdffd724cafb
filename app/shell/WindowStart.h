#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "dispatch/ThreadStart.h"

namespace corvane {

// Makes a window the user asked for while the program runs. A window that cannot have a thread
// it needs (a view's conversion queue) is not made: an alert says why, none is given back, and
// the program goes on without it; a later request tries again. Main thread only.
class WindowStart {
 public:
  // `make` gives the window as a raw pointer (deleted when refused) or a unique_ptr.
  template <class Make>
  static auto make(Make&& make) {
    platform::ThreadStart::Refusable work;
    auto window = make();
    if (work.refused()) {
      discard(window);
      refuse(*work.refused());
    }
    return window;
  }

  // Tells the user that a window could not be opened, and why.
  static void refuse(const std::string& why);

 private:
  template <class Window>
  static void discard(std::unique_ptr<Window>& window) {
    window.reset();
  }
  template <class Window>
  static void discard(Window*& window) {
    delete window;
    window = nullptr;
  }
};

}  // namespace corvane
