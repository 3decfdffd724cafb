#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "dispatch/ThreadStart.h"

namespace corvane {

// Makes a window the user asked for while the program runs. A window that cannot have a thread
// it needs (a view's conversion queue) is not made: an alert names it by its title and says in
// the user's words why, the day log has the detail, none is given back, and the program goes on
// without it; a later request tries again. Main thread only.
class WindowStart {
 public:
  // `make` gives the window as a raw pointer (deleted when refused) or a unique_ptr.
  template <class Make>
  static auto make(Make&& make) {
    platform::ThreadStart::Refusable work;
    auto window = make();
    if (work.refused()) {
      // Made already, as far as it could be: its title names it to the user.
      const QString title = window ? window->windowTitle() : QString();
      discard(window);
      refuse(title, *work.refused());
    }
    return window;
  }

  // Tells the user that the window titled `title` could not be opened; `why` (which thread could
  // not be had) goes to the day log.
  static void refuse(const QString& title, const std::string& why);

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
