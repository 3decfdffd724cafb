/*
 * Maps a Qt platform plugin name to what its window system allows, then derives the maximise, zoom
 * and repaint-pacing choices from that; only names starting with "wayland" lose abilities.
 */
#include "qt/WindowSystem.h"

namespace platform {

WindowSystem::Abilities WindowSystem::of(std::string_view platformName) {
  // Every Wayland plugin's name starts so ("wayland", "wayland-egl", "wayland-brcm", ...).
  if (platformName.substr(0, 7) == "wayland") return {false, false, false};
  return {};
}

WindowSystem::MaximiseStep WindowSystem::onMaximised(const Abilities& abilities) {
  return abilities.sizesOwnMaximise ? MaximiseStep::zoomOwnFrame : MaximiseStep::letStand;
}

// Example: on Wayland (sizesOwnMaximise false) with maximisedNow true, the zoom asks the window
// system to restore.
WindowSystem::ZoomStep WindowSystem::zoom(const Abilities& abilities, bool maximisedNow) {
  if (abilities.sizesOwnMaximise) return ZoomStep::ownFrame;
  return maximisedNow ? ZoomStep::restore : ZoomStep::maximise;
}

bool WindowSystem::pacesRepaints(const Abilities& abilities) { return !abilities.sizesOwnMaximise; }

}  // namespace platform
