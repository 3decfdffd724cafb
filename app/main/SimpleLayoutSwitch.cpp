#include "main/SimpleLayoutSwitch.h"

#include <QGuiApplication>
#include <QScreen>
#include <utility>
#include <vector>

#include "camera/CameraManager.h"
#include "config/ConfigManager.h"
#include "controlboard/ControlBoardViewModel.h"
#include "dispatch/MainQueue.h"
#include "main/MainWindowGeometry.h"
#include "main/MainWindowPlacement.h"
#include "main/MainWindowRules.h"
#include "qt/UserDefaults.h"
#include "shell/CustomWindow.h"

namespace corvane {

using Geometry = MainWindowGeometry;

SimpleLayoutSwitch::SimpleLayoutSwitch(Environment environment, Views views, Hooks hooks,
                                       std::weak_ptr<bool> alive)
    : env_(std::move(environment)),
      views_(std::move(views)),
      hooks_(std::move(hooks)),
      alive_(std::move(alive)) {}

std::optional<QRect> SimpleLayoutSwitch::currentScreenFrame(bool useCenter) const {
  std::vector<QRect> screens;
  for (QScreen* screen : QGuiApplication::screens()) screens.push_back(screen->geometry());
  std::optional<QRect> primary;
  if (QScreen* screen = QGuiApplication::primaryScreen()) primary = screen->geometry();
  QWidget* top = views_.content->window();
  bool ownWindow = qobject_cast<CustomWindow*>(top) != nullptr;
  return Geometry::screenFrame(top ? top->frameGeometry() : QRect(), useCenter, screens, primary,
                               ownWindow);
}

void SimpleLayoutSwitch::leaveSimpleUI() {
  hooks_.checkNotification();
  auto* top = qobject_cast<CustomWindow*>(views_.content->window());
  if (!top) return;
  CameraManager& camera = cameraManager();
  if (camera.cameraFormat().enableVFov && camera.is360Camera()) views_.basePosition->show();
  isSimpleMode_ = false;
  views_.fullBoard->show();
  views_.smallBoard->hide();
  hooks_.setControlBoardWidth(MainWindowRules::kControlBoardWidth);
  controlBoardViewModel().splitWindow->setValue(env_.config->defaultLargeNavigator);
  hooks_.layout();
  hooks_.showBoardsSimple(false);
  views_.badge->setVisible(env_.config->showPowerby);
  hooks_.focusChanged();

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
  views_.content->setMinimumSize(MainWindowRules::kMinimumContentSize);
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
    if (alive && *alive && isSimpleMode_) leaveSimpleUI();
  });
}

void SimpleLayoutSwitch::windowDidMiniaturize() { miniaturizedFromSimple_ = isSimpleMode_; }

void SimpleLayoutSwitch::windowDidDeminiaturize() {
  // The simple layout's own minimise is its way out: the window comes back full.
  if (std::exchange(miniaturizedFromSimple_, false)) leaveSimpleUILater();
}

void SimpleLayoutSwitch::showSimpleUI() {
  QWidget* top = views_.content->window();
  if (!qobject_cast<CustomWindow*>(top)) return;
  views_.basePosition->hide();
  isSimpleMode_ = true;
  views_.fullBoard->hide();
  views_.badge->hide();
  views_.smallBoard->show();
  hooks_.setControlBoardWidth(MainWindowRules::kSimpleControlBoardWidth);
  hooks_.showNavigator(false);
  hooks_.showBoardsSimple(true);
  hooks_.layout();
  hooks_.focusChanged();
  CameraFormat format = cameraManager().cameraFormat();
  std::optional<QRect> screen = currentScreenFrame(false);
  if (!screen) return;
  auto simple = MainWindowRules::simpleFrame(format.width, format.height, *screen);
  if (!simple) return;
  bool level = top->windowFlags() & Qt::WindowStaysOnTopHint;
  // What the window holds above and beside this view (its menu bar) comes on top of the content.
  QSize chrome = (top->size() - views_.content->size()).expandedTo(QSize(0, 0));
  // The view's own minimum belongs to the normal layout; here it is the content.
  views_.content->setMinimumSize(simple->content);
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
