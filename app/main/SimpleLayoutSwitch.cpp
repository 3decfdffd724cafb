#include "main/SimpleLayoutSwitch.h"

#include <QGuiApplication>
#include <QScreen>
#include <utility>
#include <vector>

#include "camera/CameraManager.h"
#include "config/ConfigManager.h"
#include "controlboard/ControlBoardController.h"
#include "controlboard/ControlBoardViewModel.h"
#include "controlboard/SmallControlBoardController.h"
#include "dispatch/MainQueue.h"
#include "main/BasePositionView.h"
#include "main/MainController.h"
#include "main/MainWindowPlacement.h"
#include "main/MainWindowRules.h"
#include "qt/UserDefaults.h"
#include "shell/CustomWindow.h"
#include "widgets/FocusScope.h"

namespace corvane {

using Geometry = MainWindowGeometry;

SimpleLayoutSwitch::SimpleLayoutSwitch(MainController& window, Environment environment,
                                       std::weak_ptr<bool> alive)
    : window_(window), env_(std::move(environment)), alive_(std::move(alive)) {}

std::optional<QRect> SimpleLayoutSwitch::currentScreenFrame(bool useCenter) const {
  std::vector<QRect> screens;
  for (QScreen* screen : QGuiApplication::screens()) screens.push_back(screen->geometry());
  std::optional<QRect> primary;
  if (QScreen* screen = QGuiApplication::primaryScreen()) primary = screen->geometry();
  QWidget* top = window_.window();
  bool ownWindow = qobject_cast<CustomWindow*>(top) != nullptr;
  return Geometry::screenFrame(top ? top->frameGeometry() : QRect(), useCenter, screens, primary,
                               ownWindow);
}

void SimpleLayoutSwitch::leaveSimpleUI() {
  window_.checkNotification();
  auto* top = qobject_cast<CustomWindow*>(window_.window());
  if (!top) return;
  CameraManager& camera = cameraManager();
  if (camera.cameraFormat().enableVFov && camera.is360Camera()) window_.basePositionView->show();
  window_.isSimpleMode_ = false;
  window_.scrollView->show();
  window_.smallControlBoardView->hide();
  window_.controlBoardWidthConstraints = MainWindowRules::kControlBoardWidth;
  controlBoardViewModel().splitWindow->setValue(env_.config->defaultLargeNavigator);
  window_.layoutViews();
  window_.controlBoardController()->showSimpleUI(false);
  window_.smallControlBoardController()->showSimpleUI(false);
  window_.powerbyImage->setVisible(env_.config->showPowerby);
  if (window_.focusScope_) window_.focusScope_->update();

  std::vector<QRect> screens;
  for (QScreen* screen : QGuiApplication::screens()) screens.push_back(screen->geometry());
  std::optional<QRect> primary;
  if (QScreen* screen = QGuiApplication::primaryScreen()) primary = screen->geometry();
  QSize maximum = MainWindowRules::maximumContentSize(primary, currentScreenFrame(true), screens);
  QRect frame = MainWindowRules::restoredWindowFrame(
      env_.defaults->object("WindowWidth"), env_.defaults->object("WindowHeight"),
      env_.defaults->object("WindowX"), env_.defaults->object("WindowY"));
  // Changing a window flag makes a new native window: only when it is on.
  bool level = top->windowFlags() & Qt::WindowStaysOnTopHint;
  if (level) top->setWindowFlag(Qt::WindowStaysOnTopHint, false);
  window_.setMinimumSize(MainWindowRules::kMinimumContentSize);
  top->setMinimumSize(MainWindowRules::kMinimumContentSize);
  if (maximum.isValid()) top->setMaximumSize(maximum);
  top->placeFrame([frame](const QMargins& margins) {
    return MainWindowPlacement::fitted(QRect(frame.topLeft(), frame.size().grownBy(margins)),
                                       margins, CustomWindow::availableAreas());
  });
  if (level) top->show();
}

void SimpleLayoutSwitch::leaveSimpleUILater() {
  // Out of the event that asked: leaving changes the window's flags, which makes a new native
  // window.
  std::weak_ptr<bool> weak = alive_;
  platform::MainQueue::shared().async([this, weak] {
    auto alive = weak.lock();
    if (alive && *alive && window_.isSimpleMode_) leaveSimpleUI();
  });
}

void SimpleLayoutSwitch::windowDidMiniaturize() { miniaturizedFromSimple_ = window_.isSimpleMode_; }

void SimpleLayoutSwitch::windowDidDeminiaturize() {
  // The simple layout's own minimise is its way out: the window comes back full.
  if (std::exchange(miniaturizedFromSimple_, false)) leaveSimpleUILater();
}

void SimpleLayoutSwitch::showSimpleUI() {
  QWidget* top = window_.window();
  if (!qobject_cast<CustomWindow*>(top)) return;
  window_.basePositionView->hide();
  window_.isSimpleMode_ = true;
  window_.scrollView->hide();
  window_.powerbyImage->hide();
  window_.smallControlBoardView->show();
  window_.controlBoardWidthConstraints = MainWindowRules::kSimpleControlBoardWidth;
  window_.showNavigator(false);
  window_.controlBoardController()->showSimpleUI(true);
  window_.smallControlBoardController()->showSimpleUI(true);
  window_.layoutViews();
  if (window_.focusScope_) window_.focusScope_->update();
  CameraFormat format = cameraManager().cameraFormat();
  std::optional<QRect> screen = currentScreenFrame(false);
  if (!screen) return;
  auto simple = MainWindowRules::simpleFrame(format.width, format.height, *screen);
  if (!simple) return;
  bool level = top->windowFlags() & Qt::WindowStaysOnTopHint;
  // What the window holds above and beside this view (its menu bar) comes on top of the content.
  QSize chrome = (top->size() - window_.size()).expandedTo(QSize(0, 0));
  // The view's own minimum belongs to the normal layout; here it is the content.
  window_.setMinimumSize(simple->content);
  top->setMinimumSize(simple->content + chrome);
  top->setMaximumSize(simple->content + chrome);
  top->resize(simple->frame.size() + chrome);
  top->move(simple->frame.topLeft());
  // Floats above normal windows; the flag makes a new native window, so only when it changes.
  if (!level) {
    top->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    top->show();
  }
}

}  // namespace corvane
