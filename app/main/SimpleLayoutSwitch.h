#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class UserDefaults;
}

namespace corvane {

class CameraManager;
class ConfigManager;
class ControlBoardViewModel;

// The main window's way into the simple layout (the picture with the small board, floating
// above other windows at the size the picture takes) and back to the full one, restoring the
// stored frame; a minimise from the simple layout comes back full. It owns which layout is on;
// it works on the views it is given and asks the window, through its hooks, for the rest. Main
// thread only.
class SimpleLayoutSwitch {
 public:
  // The slice of the window's environment the switch uses.
  struct Environment {
    CameraManager* camera = nullptr;
    ControlBoardViewModel* viewModel = nullptr;
    ConfigManager* config = nullptr;
    platform::UserDefaults* defaults = nullptr;
  };

  // The views the switch shows, hides and sizes.
  struct Views {
    // The window's content widget (inside the program's frame).
    QWidget* content = nullptr;
    QPointer<QWidget> fullBoard;   // the scrolling column of the full board
    QPointer<QWidget> smallBoard;  // the small board's host
    QPointer<QWidget> badge;       // the "powered by" picture
    QPointer<QWidget> basePosition;
  };
  // What the switch asks of the window; the window connects them.
  struct Hooks {
    std::function<void()> checkNotification;
    // The control-board column's width.
    std::function<void(double width)> setControlBoardWidth;
    std::function<void()> layout;
    std::function<void(bool shown)> showNavigator;
    // Both boards take the simple layout, or leave it.
    std::function<void(bool simple)> showBoardsSimple;
    // Which views hold the keyboard changed.
    std::function<void()> focusChanged;
  };

  // `alive` is the window's: queued work runs only while it holds true.
  SimpleLayoutSwitch(Environment environment, Views views, Hooks hooks, std::weak_ptr<bool> alive);

  bool isSimpleMode() const { return isSimpleMode_; }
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

  Environment env_;
  Views views_;
  Hooks hooks_;
  std::weak_ptr<bool> alive_;
  bool isSimpleMode_ = false;
  bool miniaturizedFromSimple_ = false;
};

}  // namespace corvane
