#pragma once

#include <QRect>
#include <memory>
#include <optional>

namespace platform {
class UserDefaults;
}

namespace corvane {

class CameraManager;
class ConfigManager;
class ControlBoardViewModel;
class MainController;

// The main window's way into the simple layout (the picture with the small board, floating
// above other windows at the size the picture takes) and back to the full one, restoring the
// stored frame; a minimise from the simple layout comes back full. Part of the main window,
// over its widget tree. Main thread only.
class SimpleLayoutSwitch {
 public:
  // The slice of the window's environment the switch uses.
  struct Environment {
    CameraManager* camera = nullptr;
    ControlBoardViewModel* viewModel = nullptr;
    ConfigManager* config = nullptr;
    platform::UserDefaults* defaults = nullptr;
  };

  // `alive` is the window's: queued work runs only while it holds true.
  SimpleLayoutSwitch(MainController& window, Environment environment, std::weak_ptr<bool> alive);

  void showSimpleUI();
  void leaveSimpleUI();
  // leaveSimpleUI() on the main queue, while the simple layout is still on.
  void leaveSimpleUILater();
  void windowDidMiniaturize();
  void windowDidDeminiaturize();
  // The frame of the screen that holds the window's centre (or origin).
  std::optional<QRect> currentScreenFrame(bool useCenter) const;

 private:
  CameraManager& cameraManager() const { return *env_.camera; }
  ControlBoardViewModel& controlBoardViewModel() const { return *env_.viewModel; }

  MainController& window_;
  Environment env_;
  std::weak_ptr<bool> alive_;
  bool miniaturizedFromSimple_ = false;
};

}  // namespace corvane
