/*
 * The decision functions take the environment values as arguments and only choose. The apply
 * functions read the real environment and write the choice back with setenv, overwriting.
 */
#include "qt/DisplayPlatform.h"

#include <cstdlib>

namespace platform {

namespace {
bool present(const char* value) { return value && *value; }
}  // namespace

std::optional<std::string> DisplayPlatform::preferred(const char* qpaPlatform,
                                                      const char* waylandDisplay,
                                                      const char* x11Display) {
  // For example, QT_QPA_PLATFORM unset, WAYLAND_DISPLAY "wayland-0" and DISPLAY ":0" give "xcb". A
  // set plugin, or a missing Wayland or X display, gives none.
  if (present(qpaPlatform) || !present(waylandDisplay) || !present(x11Display)) return std::nullopt;
  return std::string("xcb");
}

void DisplayPlatform::applyPreferred() {
  if (auto plugin = preferred(std::getenv("QT_QPA_PLATFORM"), std::getenv("WAYLAND_DISPLAY"),
                              std::getenv("DISPLAY")))
    ::setenv("QT_QPA_PLATFORM", plugin->c_str(), 1);
}

std::optional<std::string> DisplayPlatform::frameCallbackTimeout(const char* current) {
  if (present(current)) return std::nullopt;
  // "0" is supplied only when nothing is set; a value the user set is left alone.
  return std::string("0");
}

void DisplayPlatform::applyFrameCallbackTimeout() {
  if (auto timeout = frameCallbackTimeout(std::getenv("QT_WAYLAND_FRAME_CALLBACK_TIMEOUT")))
    ::setenv("QT_WAYLAND_FRAME_CALLBACK_TIMEOUT", timeout->c_str(), 1);
}

}  // namespace platform
