/*
 * Builds the main window's widget tree and lays it out around the control-board column on the
 * right, handing the preview's editing, the popups, the simple-layout switch, the output feed and
 * the source pictures to separate rooms that share its views and its `alive_` flag. The
 * constructor's order matters: views first, then rooms (they take the view pointers), then button
 * wiring (it needs the editing room), then `viewDidLoad`, which binds the camera's and view
 * model's observables. Listeners, delayed work and main-queue hops all check `alive_`, which the
 * destructor clears, so nothing runs on a destroyed window. Layout is recomputed wholesale by
 * `layoutViews` from a handful of constraint fields that the listeners change.
 */
#include "main/MainController.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <algorithm>
#include <chrono>
#include <utility>

#include "OutlineBudget.h"
#include "camera/AnalysisFacade.h"
#include "camera/CameraManager.h"
#include "camera/USBManager.h"
#include "config/ConfigManager.h"
#include "controlboard/ControlBoardController.h"
#include "controlboard/ControlBoardViewModel.h"
#include "controlboard/SmallControlBoardController.h"
#include "dispatch/MainQueue.h"
#include "i18n/Localized.h"
#include "log/LogManager.h"
#include "main/BasePositionView.h"
#include "main/MainControllerWiring.h"
#include "main/MainWindowRules.h"
#include "main/PreviewMouseAdaptor.h"
#include "main/WindowFrameKeys.h"
#include "qt/UserDefaults.h"
#include "render/BorderView.h"
#include "render/LayoutView.h"
#include "render/MetalManager.h"
#include "render/PerspectiveProjection.h"
#include "shell/ConnectController.h"
#include "shell/CustomWindow.h"
#include "widgets/CustomButton.h"
#include "widgets/CustomView.h"
#include "widgets/FocusRing.h"
#include "widgets/FocusScope.h"
#include "widgets/ImageAssets.h"
#include "widgets/NamedColors.h"
#include "widgets/ToolTipDelayStyle.h"

namespace corvane {

namespace {

using Geometry = MainWindowGeometry;

// A localisation key's text for a Qt widget.
QString text(const char* key) { return QString::fromStdString(localized(key)); }

// A pill-shaped outline button 28 high: the corner radius of 14, half the height, rounds both
// ends; the fixed size keeps layouts from stretching it.
CustomButton* makeTextButton(QWidget* parent, int width) {
  auto* b = new CustomButton(QRect(0, 0, width, 28), parent);
  b->setCornerRadius(14);
  b->setBorderWidth(1);
  b->setBorderColor(NamedColors::color("veryLightPinkColor"));
  b->setActiveBorderColor(NamedColors::color("tintColor"));
  b->setTextColor(NamedColors::color("veryLightPinkColor"));
  b->setActiveTextColor(NamedColors::color("tintColor"));
  b->setFixedSize(width, 28);
  return b;
}

}  // namespace

MainController::Environment MainController::Environment::process() {
  return mainControllerWiring();
}

MainController* MainController::fromStoryboard() {
  return new MainController(Environment::process());
}

// Each manager left unset falls back to the process's shared one. The default board-view getter is
// read lazily and gives nullptr until the control board has been made.
MainController::MainController(Environment environment, QWidget* parent)
    : QWidget(parent), env_(std::move(environment)) {
  if (!env_.camera) env_.camera = &CameraManager::shared();
  if (!env_.viewModel) env_.viewModel = &ControlBoardViewModel::shared();
  if (!env_.config) env_.config = &ConfigManager::shared();
  if (!env_.metal) env_.metal = &MetalManager::shared();
  if (!env_.logger) env_.logger = &LogManager::shared();
  if (!env_.defaults) env_.defaults = &platform::UserDefaults::shared();
  if (!env_.controlBoardMetalView) {
    env_.controlBoardMetalView = [this]() -> LayoutView* {
      return controlBoardController_ ? controlBoardController_->metalView : nullptr;
    };
  }
  setObjectName("MainController");
  setMinimumSize(MainWindowRules::kMinimumContentSize);
  // The rooms made next capture these view pointers, so the views must exist first.
  buildViews();
  makeRooms();
  // The button wiring calls into the editing room, so it follows makeRooms.
  wireButtons();
  editing_->setupRoiEditing();
  viewDidLoad();
}

void MainController::makeRooms() {
  // The rooms' delayed work goes through afterDelay, so it is dropped once this window is gone.
  auto delay = [this](double seconds, std::function<void()> work) {
    afterDelay(seconds, std::move(work));
  };

  PreviewEditing::Views editingViews{this,
                                     contentView,
                                     controlView,
                                     powerbyImage.data(),
                                     controlBorderView,
                                     basePositionView,
                                     fovStackView};
  PreviewEditing::Hooks editingHooks;
  editingHooks.showNote = [this](const QString& note) { showPictureNote(note); };
  editingHooks.menuWebsite = [this] { menuWebsite(); };
  editingHooks.isSimpleMode = [this] { return isSimpleMode(); };
  editingHooks.leaveSimpleLayout = [this] { leaveSimpleUILater(); };
  editingHooks.viewMultiple = [this] {
    return QSizeF(controlViewWidthMultiple, controlViewHeightMultiple);
  };
  editingHooks.afterDelay = delay;
  // Every room gets the same alive_ flag, so their own deferred work also stops with this window.
  editing_ = std::make_unique<PreviewEditing>(
      PreviewEditing::Environment{env_.camera, env_.viewModel, env_.config, env_.logger},
      std::move(editingViews), std::move(editingHooks), alive_);

  MainPopups::Environment popupsEnvironment{env_.camera,
                                            env_.viewModel,
                                            env_.config,
                                            env_.logger,
                                            env_.defaults,
                                            env_.update,
                                            env_.saveRoi,
                                            env_.advertisement,
                                            env_.companyModel,
                                            env_.makeConnectController,
                                            env_.makeLanguageViewController,
                                            env_.makeSettingViewController};
  MainPopups::Hooks popupsHooks;
  // Cancelling an edit changes what is shown, so the layout is redone right after it.
  popupsHooks.cancelEdit = [this] {
    editing_->onClickEditCancel();
    layoutViews();
  };
  popupsHooks.isSimpleMode = [this] { return isSimpleMode(); };
  popupsHooks.showSimpleLayout = [this] { showSimpleUI(true); };
  popupsHooks.leaveSimpleLayout = [this] { leaveSimpleUI(); };
  popupsHooks.openAddress = [this](const std::string& address, const char* what) {
    return openAddress(address, what);
  };
  popupsHooks.closeNavigator = [this] { onClickSplitWindow(); };
  popupsHooks.afterDelay = delay;
  popups_ = std::make_unique<MainPopups>(
      std::move(popupsEnvironment),
      MainPopups::Views{contentView, notifyView, notifyImageView, basePositionView, navigatorView},
      std::move(popupsHooks), alive_);

  SimpleLayoutSwitch::Hooks switchHooks;
  switchHooks.checkNotification = [this] { checkNotification(); };
  // Only stores the width; the room calls its layout hook to apply it.
  switchHooks.setControlBoardWidth = [this](double width) { controlBoardWidthConstraints = width; };
  switchHooks.layout = [this] { layoutViews(); };
  switchHooks.showNavigator = [this](bool shown) { showNavigator(shown); };
  switchHooks.showBoardsSimple = [this](bool simple) {
    controlBoardController()->showSimpleUI(simple);
    smallControlBoardController()->showSimpleUI(simple);
  };
  switchHooks.focusChanged = [this] {
    if (focusScope_) focusScope_->update();
  };
  simpleLayout_ = std::make_unique<SimpleLayoutSwitch>(
      SimpleLayoutSwitch::Environment{env_.camera, env_.viewModel, env_.config, env_.defaults},
      SimpleLayoutSwitch::Views{this, scrollView.data(), smallControlBoardView, powerbyImage.data(),
                                basePositionView.data()},
      std::move(switchHooks), alive_);

  // The feed gets the address of metalView rather than its value, so it follows each later choice
  // setupMetalViews makes.
  feed_ = std::make_unique<OutputFeed>(
      OutputFeed::Environment{env_.metal, env_.viewModel, env_.logger, env_.deviceMonitor,
                              env_.startSinkStream, env_.isSinkConnected, env_.sendPixelBuffer,
                              env_.enqueueFrame},
      OutputFeed::Views{controlMetalView, controlBorderView, &metalView}, alive_);
  feed_->streamStateApplied = [this](bool streaming) { onStreamState(streaming); };
}

// Cleared first so that queued main-queue and clock work sees a dead window and skips its body.
MainController::~MainController() {
  *alive_ = false;
  if (env_.setStreamStateDelegate) env_.setStreamStateDelegate(nullptr);
}

void MainController::debugLine(const char* function, const std::string& message) {
  env_.logger->debug(message, __FILE__, function, __LINE__);
}

// ---- the widget tree ----

void MainController::buildViews() {
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(0x1E, 0x1E, 0x1E));
  setPalette(palette);

  contentView = new QWidget(this);
  controlView = new QWidget(contentView);
  // The preview always composes in control mode; setupMetalViews sets this again on each call.
  controlMetalView = new LayoutView(controlView, *env_.metal);
  controlMetalView->mode = LayoutMode::control;
  controlMetalView->followFrames();
  // The ROI overlay: transparent, and the preview beneath gets every press.
  controlBorderView = new BorderView(*env_.config, controlView);

  navigatorView = new QWidget(contentView);
  navigatorContentView = new QWidget(navigatorView);
  navigatorTitleLabel = new QLabel(navigatorContentView);
  navigatorTitleLabel->setStyleSheet("color: #E6E1E1;");
  // The navigator's close button, a 28-wide pill showing a × glyph.
  splitWindowButton = makeTextButton(navigatorContentView, 28);
  splitWindowButton->setTitle(QString::fromUtf8("\u00D7"));
  navigatorMetalView = new LayoutView(navigatorContentView, *env_.metal);
  navigatorView->hide();

  notifyView = new QWidget(contentView);
  notificationButton = makeTextButton(notifyView, 120);
  notifyImageView = new QLabel(notifyView);
  notifyImageView->setGeometry(0, 0, 28, 28);
  notificationButton->move(32, 0);
  // 160 wide holds the 28-wide icon, a 4-pixel gap and the 120-wide button placed at x 32.
  notifyView->setGeometry(Geometry::kContentMargin, 8, 160, 28);
  // Shown by the notification check when the cloud has one.
  notifyView->hide();

  basePositionView = new BasePositionView(QRect(0, 0, 145, 30), contentView);

  fovStackView = new QWidget(contentView);
  auto* fovRow = new QHBoxLayout(fovStackView);
  fovRow->setContentsMargins(0, 0, 0, 0);
  fov1Button = makeTextButton(fovStackView, 72);
  fov2Button = makeTextButton(fovStackView, 72);
  fov3Button = makeTextButton(fovStackView, 72);
  // The tags are what onVerticalFov hands to MainWindowRules::fovButtons to pick the lit button.
  fov1Button->tag = 0;
  fov2Button->tag = 1;
  fov3Button->tag = 2;
  for (auto* b : {fov1Button.data(), fov2Button.data(), fov3Button.data()}) fovRow->addWidget(b);
  fovStackView->hide();

  ignoreView = new CustomView(QRect(), contentView);
  ignoreView->setColor(NamedColors::color("black50Color"));
  ignoreView->setCornerRadius(14);
  ignoreLabel = new QLabel(ignoreView);
  ignoreLabel->setAlignment(Qt::AlignCenter);
  ignoreLabel->setStyleSheet("color: #E6E1E1;");
  ignoreView->hide();

  editButtonStackView = new QWidget(contentView);
  auto* editRow = new QHBoxLayout(editButtonStackView);
  editRow->setContentsMargins(0, 0, 0, 0);
  editCancelButton = makeTextButton(editButtonStackView, 90);
  editOKButton = makeTextButton(editButtonStackView, 90);
  editRow->addWidget(editCancelButton);
  editRow->addWidget(editOKButton);
  editButtonStackView->hide();

  powerbyImage = new QLabel(contentView);
  powerbyImage->setPixmap(ImageAssets::named("powerby"));

  // The popups' hosts come next, above these, made by the popups' room.

  // The control-board column: the full board scrolls, the small one sits in its own host.
  scrollView = new QScrollArea(this);
  scrollView->setFocusPolicy(Qt::NoFocus);  // Tab goes through to the board's controls
  scrollView->setFrameShape(QFrame::NoFrame);
  scrollView->setWidgetResizable(true);
  scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The column shows the window's own background until the board fills it.
  scrollView->setStyleSheet("QScrollArea { background: transparent; }");
  scrollView->viewport()->setAutoFillBackground(false);
  smallControlBoardView = new QWidget(this);
}

void MainController::layoutViews() {
  // The column is cut from the window's right edge and the content takes the rest, clamped at
  // zero. Example: a window 1200 wide with a 300 column gives content 900 wide, the column at x
  // 900.
  double column = controlBoardWidthConstraints;
  double w = width(), h = height();
  double contentWidth = std::max(0.0, w - column);
  contentView->setGeometry(0, 0, int(contentWidth), int(h));
  scrollView->setGeometry(int(contentWidth), 0, int(column), int(h));
  smallControlBoardView->setGeometry(int(contentWidth), 0, int(column), int(h));
  // A column without width shows nothing: what it holds takes neither Tab nor a key.
  scrollView->setVisible(column > 0 && !isSimpleMode());
  smallControlBoardView->setVisible(column > 0 && isSimpleMode());

  // The simple layout ignores the navigator; the full one leaves room for it when shown and for
  // the band under it.
  Geometry::Content content =
      isSimpleMode()
          ? Geometry::simpleContentLayout(QSizeF(contentWidth, h), controlViewAspectConstraint)
          : Geometry::contentLayout(QSizeF(contentWidth, h), controlViewAspectConstraint,
                                    navigatorShown, navigatorBottomConstraints);
  QRect preview = content.controlView.toAlignedRect();
  controlView->setGeometry(preview);
  controlMetalView->setGeometry(0, 0, preview.width(), preview.height());
  controlBorderView->setGeometry(0, 0, preview.width(), preview.height());
  navigatorView->setGeometry(content.navigatorView.toAlignedRect());
  QRect panel = navigatorView->rect();
  // The navigator's content is clamped to its panel and centred across it. Example: a panel 400
  // wide and a constraint of 320 put it at x 40, 320 wide.
  int nw = int(std::min<double>(navigatorWidthConstraints, panel.width()));
  int nh = int(std::min<double>(navigatorHeightConstraints, panel.height()));
  navigatorContentView->setGeometry((panel.width() - nw) / 2, 0, nw, nh);
  int title = int(Geometry::kNavigatorTitleHeight);
  navigatorTitleLabel->setGeometry(0, 0, nw, title);
  // Top right of the navigator's title, one pixel down; clamped at 0 when the content is narrower
  // than the button.
  splitWindowButton->move(std::max(0, nw - splitWindowButton->width()), 1);
  navigatorMetalView->setGeometry(0, title, nw, std::max(0, nh - title));

  QSize base = basePositionView->size();
  int margin = int(Geometry::kContentMargin);
  // Beside the notification it sits 8 to its right on the same row; otherwise bottom left, raised
  // by the band kept under the navigator while the navigator is hidden.
  if (basePositionAnchor == BasePositionAnchor::notify)
    basePositionView->move(notifyView->geometry().right() + 8, notifyView->y());
  else
    basePositionView->move(margin, int(h) - base.height() - margin -
                                       int(navigatorShown ? 0 : navigatorBottomConstraints));
  QSize fov = fovStackView->sizeHint();
  // Centred under the preview 8 below it, but never lower than 4 above the window's bottom edge.
  fovStackView->setGeometry(preview.center().x() - fov.width() / 2,
                            std::min(int(h) - fov.height() - 4, preview.bottom() + 8), fov.width(),
                            fov.height());
  QSize edit = editButtonStackView->sizeHint();
  editButtonStackView->setGeometry(int(contentWidth) - edit.width() - margin,
                                   int(h) - edit.height() - margin, edit.width(), edit.height());
  // A 180-wide badge centred over the preview, 36 above its top, clamped to the window's top.
  ignoreView->setGeometry(preview.center().x() - 90, std::max(0, preview.top() - 36), 180, 28);
  ignoreLabel->setGeometry(ignoreView->rect());
  powerbyImage->setGeometry(int(contentWidth) - 140, int(h) - 36, 124, 28);
  // The popups are placed last, against the preview rectangle just computed.
  popups_->layout(preview, int(contentWidth), int(h));
}

void MainController::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Lays out first so the aspect and navigator updates read the new sizes; each of them lays out
  // again only when its rule gives a new value.
  layoutViews();
  updateControlViewAspect();
  updateNavigatorSize();
}

// ---- start-up ----

void MainController::viewDidLoad() {
  debugLine("viewDidLoad");
  initlayout();
  auto* dim = new QGraphicsOpacityEffect(powerbyImage);
  dim->setOpacity(0.5);
  powerbyImage->setGraphicsEffect(dim);
  localizeTexts();
  addObservable();
  // Registered only after the listeners are bound, so a stream-state callback finds them in place.
  if (env_.setStreamStateDelegate) env_.setStreamStateDelegate(this);
  popups_->setupPopupControllers();
  focusRing = new FocusRing(this);
  // What lies behind a popup or an editor: the content and both board columns; an alert over
  // everything keeps its own keys.
  focusScope_ = new FocusScope(
      this, {contentView.data(), scrollView.data(), smallControlBoardView.data()},
      [this]() -> FocusScope::Scope {
        if (QWidget* popup = popups_->escapeKey.top()) return {{popup}, true, true};
        switch (controlBoardViewModel().editMode->value()) {
          case EditMode::ignore:
            return {{editButtonStackView.data()}, false, true};
          case EditMode::fov:
            return {{fovStackView.data(), basePositionView.data(), editButtonStackView.data()},
                    false,
                    true};
          case EditMode::none:
            break;
        }
        if (isSimpleMode()) return {{smallControlBoardView.data()}, false, false};
        return {};
      },
      this);
  // The popups' centred hosts are watched too, so their showing and hiding refreshes the scope.
  for (QWidget* host : popups_->centredHosts()) focusScope_->watch(host);
  focusScope_->update();
}

// Made on first use with the process's environment, but with this window's managers put in, so
// both share the same camera, model and configuration.
ControlBoardController* MainController::controlBoardController() {
  if (!controlBoardController_) {
    ControlBoardController::Environment board = ControlBoardController::Environment::process();
    board.camera = env_.camera;
    board.viewModel = env_.viewModel;
    board.config = env_.config;
    board.metal = env_.metal;
    board.defaults = env_.defaults;
    controlBoardController_ = new ControlBoardController(board);
    // Popped out by its button (after the board's own handler has shown it), the Navigator
    // takes the keyboard on its close button: the button pressed has gone from the board.
    connect(controlBoardController_->splitButton, &QAbstractButton::clicked, this, [this] {
      // One main-queue hop later, after the board's handler and the split listeners have shown the
      // panel.
      afterListeners([this] {
        if (navigatorShown && splitWindowButton) splitWindowButton->setFocus(Qt::TabFocusReason);
      });
    });
  }
  return controlBoardController_;
}

// Made on first use; its full-window action leaves the simple layout on a later turn of the main
// queue.
SmallControlBoardController* MainController::smallControlBoardController() {
  if (!smallControlBoardController_) {
    SmallControlBoardController::Environment board;
    board.camera = env_.camera;
    board.config = env_.config;
    smallControlBoardController_ = new SmallControlBoardController(board);
    smallControlBoardController_->fullWindowAction = [this] { leaveSimpleUILater(); };
  }
  return smallControlBoardController_;
}

void MainController::initlayout() {
  debugLine("initlayout");
  // Putting the board in the scroll area parents it there; the scroll bars are then reset to the
  // top left.
  scrollView->setWidget(controlBoardController());
  scrollView->horizontalScrollBar()->setValue(0);
  scrollView->verticalScrollBar()->setValue(0);
  smallControlBoardController()->setParent(smallControlBoardView);
  smallControlBoardController()->setGeometry(0, 0, int(Geometry::smallControlBoardWidth),
                                             int(Geometry::smallControlBoardHeight));
  smallControlBoardView->resize(int(Geometry::smallControlBoardWidth),
                                int(Geometry::smallControlBoardHeight));
  scrollView->show();
  smallControlBoardView->hide();
  setupControlBoard();
  setupPopupView();
  // Showing the powerby image reserves 41 pixels under the navigator for it; without it no band is
  // kept.
  if (env_.config->showPowerby) {
    navigatorBottomConstraints = 41;
    powerbyImage->show();
  } else {
    navigatorBottomConstraints = 0;
    powerbyImage->hide();
  }
  if (basePositionView) basePositionView->setupView();
  // Stored in seconds, applied to tool tips in milliseconds: a delay of 1.5 becomes 1500.
  env_.defaults->set("NSInitialToolTipDelay", kInitialToolTipDelay);
  ToolTipDelayStyle::apply(int(kInitialToolTipDelay * 1000));
}

void MainController::localizeTexts() {
  fov1Button->setTitle(text("button_fov1_name"));
  fov2Button->setTitle(text("button_fov2_name"));
  fov3Button->setTitle(text("button_fov3_name"));
  editOKButton->setTitle(text("button_ok_name"));
  editCancelButton->setTitle(text("button_cancel_name"));
  ignoreLabel->setText(text("setting_ignore_area_name"));
  navigatorTitleLabel->setText(text("Navigator_panel_name"));
  notificationButton->setTitle(text("notification_text"));
}

void MainController::addObservable() {
  std::weak_ptr<bool> weak = alive_;
  // Runs `work` while this window exists.
  auto guard = [this, weak](auto work) {
    return [this, weak, work](auto... args) {
      auto alive = weak.lock();
      if (alive && *alive) work(args...);
    };
  };
  CameraManager& camera = cameraManager();
  ControlBoardViewModel& model = controlBoardViewModel();

  camera.loadRecord->bindAndNotify(guard([this](bool) {
    updateFocusRect();
    updateSelectOriRect();
    updateBannerIconArea();
    CameraManager& c = cameraManager();
    // The counts are zeroed once told, so a later notification of the same record does not show
    // the note again.
    if (c.recordBoxesLeftOut > 0 || c.recordIgnoreAreasLeftOut > 0) {
      // The placeholders take, in order, the boxes left out, the ignore areas left out and the
      // outline budget.
      showPictureNote(text("tips_roi_record_left_out")
                          .arg(c.recordBoxesLeftOut)
                          .arg(c.recordIgnoreAreasLeftOut)
                          .arg(orlith::OutlineBudget::kOutlines));
    }
    c.recordBoxesLeftOut = c.recordIgnoreAreasLeftOut = 0;
  }));
  // Audio fit is offered while a microphone array gives the speaker's direction.
  camera.isSpeakerConnect->bindAndNotify(guard([this](bool connected) {
    controlBoardController()->shouldAudioFit = connected;
    // The board's layout depends on audio fit, so it is redone each time the microphone connection
    // changes.
    controlBoardController()->initlayout();
    smallControlBoardController()->shouldAudioFit(connected);
  }));
  camera.connectMode->bindAndNotify(guard([this](ConnectMode mode) { onConnectMode(int(mode)); }));
  // Made here because it needs the connection observable; the navigator's board view is passed as
  // the getter, so the board is read when needed, not now.
  sourcePictures_ = std::make_unique<SourcePictures>(
      camera.connectMode, *env_.metal,
      SourcePictures::Views{
          {controlMetalView, navigatorMetalView}, env_.controlBoardMetalView, controlBorderView},
      MetalContext::shared().renderQueue);
  camera.setRoiDicEntry("MainController", [this, weak](const auto& output, const auto& control) {
    auto alive = weak.lock();
    if (alive && *alive) feed_->onRoiPairs(output, control);
  });
  // The camera manager may call these from any thread: the work goes to the main queue.
  camera.setDisplayModeDicEntry("MainController", [this, weak] {
    platform::MainQueue::shared().async([this, weak] {
      auto alive = weak.lock();
      if (alive && *alive) onDisplayModeChanged();
    });
  });
  // A change of auto tracking redoes the selection with keep false and index -1.
  camera.isAutoTracking->bindAndNotify(guard([this](bool) { selectRect(false, -1); }));
  camera.setFitModeDicEntry("MainController", [this, weak] {
    platform::MainQueue::shared().async([this, weak] {
      auto alive = weak.lock();
      if (alive && *alive) onFitModeChanged();
    });
  });
  camera.verticalFov->bindAndNotify(guard([this](VerticalFovMode mode) { onVerticalFov(mode); }));
  // The board's panels changed: the column shows it from its top again, yet never hides the
  // control the keyboard is on (a short screen shows only part of the board).
  model.frame->bind(guard([this](QRectF) {
    QWidget* board = scrollView->widget();
    if (board) board->adjustSize();
    scrollView->horizontalScrollBar()->setValue(0);
    scrollView->verticalScrollBar()->setValue(0);
    QWidget* focus = window()->focusWidget();
    if (board && focus && board->isAncestorOf(focus) && focus->isVisible())
      scrollView->ensureWidgetVisible(focus, 0, 8);
  }));
  // The choice is kept in the configuration as the default for the large navigator as well as
  // shown.
  model.splitWindow->bind(guard([this](bool split) {
    env_.config->defaultLargeNavigator = split;
    showNavigator(split);
  }));
  model.advancedEffect->bind(guard([this](bool shown) { onAdvancedEffect(shown); }));
  model.mirror->bind(guard([this](bool mirror) { setMirror(mirror); }));
  // bindAndNotify runs the listener once now, so the edit-mode layout applies from the start.
  model.editMode->bindAndNotify(guard([this](EditMode mode) { onEditMode(mode); }));

  // Without a menu to wire, the listeners above are all that is bound.
  if (!env_.assignMenuEvents) return;
  // Takes a MainPopups getter for a popup host and toggles that host when the command comes.
  auto toggle = [this, guard](QWidget* (MainPopups::*host)() const) {
    return std::function<void()>(
        guard([this, host] { MainPopups::toggleHost((popups_.get()->*host)()); }));
  };
  // The menu's commands reach the window's action of that name, the one the preview's context
  // menu runs too.
  auto action = [this, guard](const char* name) {
    return std::function<void()>(guard([this, name] { sendAction(name); }));
  };
  env_.assignMenuEvents({
      {"menuLanguageEvent", toggle(&MainPopups::languageView)},
      {"menuUpdateEvent", guard([this] { onMenuUpdate(); })},
      {"menuAutoDetectEvent", action("menuDetectBody")},
      {"menuDetectOnceEvent", action("menuDetectOnce")},
      {"menuAutoTrackEvent", action("menuAutoTrack")},
      {"menuCleanAllEvent", action("menuCleanAll")},
      {"menuWebsiteEvent", guard([this] { menuWebsite(); })},
      {"menuTrackAllEvent", action("menuTrackAll")},
      {"menuUntrackAllEvent", action("menuUntrackAll")},
      {"menuPreferencesiEvent", toggle(&MainPopups::settingView)},
      {"menuLoadRoiEvent", action("menuLoadRoi")},
      {"menuSaveRoiEvent", action("menuSaveRoi")},
  });
}

void MainController::onConnectMode(int raw) { onConnectModeChanged(ConnectMode(raw)); }

void MainController::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Shows coming from the window system, such as a restore from minimised, do not count as an
  // appearance.
  if (event->spontaneous()) return;
  viewDidAppear();
}

void MainController::viewDidAppear() {
  debugLine("viewDidAppear");
  // Later appearances only redo the composing views; the start-up steps below run on the first one
  // alone.
  if (!firstAppear) {
    setupMetalViews();
    return;
  }
  if (UpdateController* update = popups_->updateController()) update->checkAutomatically();
  setupBasePositionView();
  firstAppear = false;
  // Nothing has the keyboard at the start: Space presses no control unseen, the first Tab
  // reaches the first control.
  setFocus(Qt::OtherFocusReason);
  updateControlViewAspect();
  updateNavigatorSize();
  updateBannerIconArea();
  checkNotification();
  // Cameras plugged in after a connection run gave up are found when they arrive.
  if (env_.deviceMonitor) cameraManager().watchDeviceArrivals(*env_.deviceMonitor);
  // When the camera extension cannot be reached, device notifications are registered and one more
  // activation is requested.
  if (!connectCameraExtension()) {
    registerForDeviceNotifications();
    ++activationRequests_;
    if (env_.activateCameraExtension) env_.activateCameraExtension();
  }
  if (env_.config->enableNewDetectLayout && env_.config->enableLaunchDetect)
    cameraManager().isFaceAutoDetect->setValue(true);
  if (auto* own = qobject_cast<CustomWindow*>(window())) own->setCustomWindowDelegate(this, this);
  // Starting compact: with the camera there, or while a program watches the virtual camera.
  if ((env_.config->defaultSimple &&
       cameraManager().connectMode->value() == ConnectMode::connected) ||
      (env_.isStreaming && env_.isStreaming()))
    closeAllPopups();
  setupMetalViews();
}

void MainController::windowZoom() {
  auto* own = qobject_cast<CustomWindow*>(window());
  if (!isSimpleMode() && own) own->zoomFrame();
}

void MainController::handleKeyDown(QKeyEvent* event) {
  // Escape acts first, on the top popup, the edit or the panel, in that order; only when it did
  // nothing does the key go on.
  if (event && event->key() == Qt::Key_Escape &&
      popups_->escapeKey.press(controlBoardViewModel().editMode->value(),
                               [this] { editing_->onClickEditCancel(); }))
    return;
  // Behind a popup nothing is edited from the keyboard.
  if (popups_->escapeKey.top()) return;
  editing_->keyDown(event);
}

void MainController::windowDidResize() {
  reanchorBasePosition();
  // The views read back what the camera shows at the new size.
  if (cameraManager().connectMode->value() == ConnectMode::connected) {
    updateControlViewAspect();
    updateNavigatorSize();
    updateFocusRect();
    updateBannerIconArea();
  }
  controlBoardController()->refreshLater();
  QWidget* top = window();
  bool custom = qobject_cast<CustomWindow*>(top) != nullptr;
  // The connection content is fitted only in the full layout of the program's own window.
  if (!isSimpleMode() && custom) popups_->fitConnectionContent();
  auto* own = qobject_cast<CustomWindow*>(top);
  // The frame is stored from the unzoomed size, so a zoomed window does not overwrite the size it
  // returns to; the rules decide which keys to write.
  for (const auto& [key, value] :
       WindowFrameKeys::onResize(own ? own->unzoomedSize() : top->size(), isSimpleMode(),
                                 isFullScreen_, custom, top->isMaximized()))
    env_.defaults->set(QString::fromStdString(key), value);
}

void MainController::windowDidMove() {
  auto* own = qobject_cast<CustomWindow*>(window());
  // As on resize: the unzoomed position is kept, and the rules decide what is stored.
  for (const auto& [key, value] :
       WindowFrameKeys::onMove(own ? own->unzoomedPos() : window()->pos(), isSimpleMode(), own,
                               own && own->placeKnown(), window()->isMaximized()))
    env_.defaults->set(QString::fromStdString(key), value);
}

void MainController::onStreamState(bool streaming) {
  if (!streaming) {
    // The output goes back to 1280 x 720 before anything else sees the stop.
    cameraManager().setResolutionChange(true);
    setupMetalViews();
    if (isSimpleMode()) leaveSimpleUI();
    return;
  }
  // A stream start closes the popups, except in the simple layout.
  if (!isSimpleMode()) closeAllPopups();
}

void MainController::setupBasePositionView() {
  debugLine("setupBasePositionView");
  if (!basePositionView) return;
  std::weak_ptr<bool> weak = alive_;
  // The handler checks the alive flag because it is called from the view, which may outlive this
  // window.
  basePositionView->onClickHandler = [this, weak] {
    auto alive = weak.lock();
    if (!alive || !*alive) return;
    debugLine("setupBasePositionView");
    editing_->beginFovEdit();
  };
}

void MainController::checkNotification() {
  popups_->showNotification();
  // The board's set-up follows, since the notification's visibility decides where the base
  // position anchors.
  setupControlBoard();
}

// ---- layout rules ----

void MainController::setupControlBoard() {
  debugLine("setupControlBoard");
  ControlBoardViewModel& model = controlBoardViewModel();
  // Stored again so that its listeners run.
  model.splitWindow->setValue(model.splitWindow->value());
  // Chosen from whether the notification shows and whether the navigator is split out.
  basePositionAnchor =
      Geometry::controlBoardAnchor(!notifyView->isHidden(), model.splitWindow->value());
  layoutViews();
}

void MainController::setupPopupView() { popups_->setupConnectionContent(); }

void MainController::updateControlViewAspect() {
  CameraFormat format = cameraManager().cameraFormat();
  // The aspect and multiple change only when the rules give a value for the camera's format;
  // otherwise the last ones stay.
  if (auto aspect = Geometry::controlViewAspect(format.width, format.height)) {
    controlViewAspectConstraint = *aspect;
    layoutViews();
  }
  // The multiple is what the editing room reads back through its viewMultiple hook; both axes take
  // the same one.
  if (auto multiple = Geometry::controlViewMultiple(format.width, controlView->width())) {
    controlViewWidthMultiple = *multiple;
    controlViewHeightMultiple = *multiple;
  }
  popups_->fitConnectionContent();
}

void MainController::updateNavigatorSize() {
  if (auto size = Geometry::navigatorSize(navigatorView->size())) {
    navigatorWidthConstraints = size->width();
    navigatorHeightConstraints = size->height();
    layoutViews();
  }
}

void MainController::showNavigator(bool show) {
  // The flag is set before any layout, since layoutViews reads navigatorShown to leave room for
  // the panel.
  navigatorView->setVisible(show);
  navigatorShown = show;
  updateControlViewAspect();
  updateBannerIconArea();
  layoutViews();
  // Measured after the layout, from the panel's new size; the anchor is chosen last from the band
  // left under the preview.
  updateNavigatorSize();
  setupMetalViews();
  reanchorBasePosition();
}

void MainController::reanchorBasePosition() {
  // Below a preview with room under it, else beside a shown notification; else it stays.
  double band = contentView->height() - (controlView->y() + controlView->height());
  if (auto anchor = Geometry::basePositionAnchor(band, !notifyView->isHidden()))
    basePositionAnchor = *anchor;
  layoutViews();
}

void MainController::setupMetalViews() {
  // The navigator always composes at the output's fixed size, whichever view shows it.
  env_.metal->setNavigatorSize(QSizeF(Geometry::kOutputWidth, Geometry::kOutputHeight));
  LayoutView* boardView = env_.controlBoardMetalView ? env_.controlBoardMetalView() : nullptr;
  bool split = controlBoardViewModel().splitWindow->value();
  // Without the board's own preview the panel's view composes, shown or not.
  metalView = Geometry::navigatorSource(split) == NavigatorSource::navigatorPanel || !boardView
                  ? navigatorMetalView.data()
                  : boardView;
  if (metalView) {
    // Only the navigator's composing view filters; the preview never does.
    metalView->mode = LayoutMode::navigator;
    metalView->activate_filter = true;
  }
  controlMetalView->mode = LayoutMode::control;
  controlMetalView->activate_filter = false;
  applyCameraEnvironment();
}

void MainController::applyCameraEnvironment() {
  CameraManager& camera = cameraManager();
  // Both composing views take the same camera environment; a view not yet set is skipped.
  for (LayoutView* view : {metalView.data(), controlMetalView.data()}) {
    if (!view) continue;
    LayoutView::Environment environment = view->environment().withConfiguration(*env_.config);
    environment.camera.projection = camera.projection();
    environment.camera.is360Camera = camera.is360Camera();
    // Only a full panorama continues past its right edge; a file or a 180-degree picture ends
    // there.
    environment.wrapSource = camera.is360Camera();
    environment.camera.verticalFov = camera.verticalFov->value();
    if (USBManager* usb = camera.usbManager()) environment.camera.api_version = usb->api_version();
    // A tile is looked into through the camera's projection only when the camera gave one: a
    // file's picture (no fields of view) is sampled as it is, or its tiles come out black.
    environment.enablePerspectiveProjection = environment.enablePerspectiveProjection &&
                                              PerspectiveProjection::canProject(environment.camera);
    view->setEnvironment(environment);
  }
}

// Can be empty; every caller here checks it before use.
std::shared_ptr<AnalysisFacade> MainController::facade() const { return cameraManager().manager(); }

void MainController::updateSelectOriRect() { editing_->roiEditor().updateSelectOriRect(); }

void MainController::selectRect(bool keep, int64_t index) {
  editing_->roiEditor().selectRect(keep, int(index));
}

// ---- actions of the window's buttons ----

void MainController::wireButtons() {
  auto on = [this](CustomButton* button, std::function<void()> action) {
    // The action is copied into each connection, so the lambdas passed in may capture the room by
    // pointer.
    connect(button, &QAbstractButton::clicked, this, [action] { action(); });
  };
  PreviewEditing* editing = editing_.get();
  on(fov1Button, [editing] { editing->onClickFOV1(); });
  on(fov2Button, [editing] { editing->onClickFOV2(); });
  on(fov3Button, [editing] { editing->onClickFOV3(); });
  on(editOKButton, [editing] { editing->onClickEditOK(); });
  on(editCancelButton, [editing] { editing->onClickEditCancel(); });
  on(notificationButton, [this] { popups_->onClickNotify(); });
  on(splitWindowButton, [this] { onClickSplitWindow(); });
}

void MainController::showPictureNote(const QString& message) {
  QWidget* host = controlView ? controlView.data() : contentView.data();
  if (!host) return;
  // One label is made on first use and reused; it lets mouse presses pass through to the preview
  // beneath.
  if (!pictureNote_) {
    pictureNote_ = new QLabel(host);
    pictureNote_->setObjectName(QStringLiteral("pictureNote"));
    pictureNote_->setWordWrap(true);
    pictureNote_->setAlignment(Qt::AlignCenter);
    pictureNote_->setAttribute(Qt::WA_TransparentForMouseEvents);
    pictureNote_->setStyleSheet(
        QStringLiteral("QLabel { background: rgba(0, 0, 0, 190); color: white; border-radius: 6px; "
                       "padding: 8px 14px; }"));
  }
  pictureNote_->setText(message);
  // 20 narrower than its host but at most 520 wide, and never under 120.
  const int width = std::min(host->width() - 20, 520);
  pictureNote_->setFixedWidth(std::max(width, 120));
  pictureNote_->adjustSize();
  pictureNote_->move((host->width() - pictureNote_->width()) / 2, 16);
  pictureNote_->raise();
  pictureNote_->show();
  // Only the latest note's timer hides it. Example: note A at 0 s and note B at 2 s; A's timer at
  // 4 s sees generation 2, not 1, and leaves B shown until 6 s.
  const uint64_t generation = ++pictureNoteGeneration_;
  afterDelay(4.0, [this, generation] {
    if (generation == pictureNoteGeneration_ && pictureNote_) pictureNote_->hide();
  });
}

// The clock fires the work at the due time, then it hops to the main queue; the alive check
// happens there, just before it runs.
void MainController::afterDelay(double seconds, std::function<void()> work) {
  std::weak_ptr<bool> weak = alive_;
  auto post = [this, weak, work = std::move(work)] {
    platform::MainQueue::shared().async([this, weak, work] {
      auto alive = weak.lock();
      if (alive && *alive) work();
    });
  };
  platform::Clock& clock = platform::Clock::shared();
  auto delay =
      std::chrono::duration_cast<platform::Clock::Duration>(std::chrono::duration<double>(seconds));
  clock.callAt(clock.now() + delay, post);
}

void MainController::onClickSplitWindow() {
  debugLine("onClickSplitWindow");
  // Read before the model changes, because hiding the panel moves the focus away from it.
  QWidget* focus = window()->focusWidget();
  const bool keysInPanel = focus && navigatorView->isAncestorOf(focus);
  controlBoardViewModel().splitWindow->setValue(false);
  if (!keysInPanel) return;
  // Once the panel has gone and the board shows its title again, the keyboard goes back to the
  // button that popped it out.
  afterListeners([this] {
    QWidget* popOut = controlBoardController_ ? controlBoardController_->splitButton : nullptr;
    if (popOut && popOut->isVisible()) popOut->setFocus(Qt::TabFocusReason);
  });
}

void MainController::afterListeners(std::function<void()> work) {
  std::weak_ptr<bool> weak = alive_;
  // A single main-queue hop, so the work runs after the listeners of the current change have run.
  platform::MainQueue::shared().async([weak, work = std::move(work)] {
    auto alive = weak.lock();
    if (alive && *alive) work();
  });
}

void MainController::setMirror(bool mirror) {
  debugLine("setMirror", mirror ? " true" : " false");
  controlBorderView->setMirror(mirror);
  // The facade is mirrored only when one exists; the overlay and the rectangles follow in any
  // case.
  if (auto manager = facade()) manager->setMirror(mirror);
  updateSelectOriRect();
  updateFocusRect();
}

// ---- listener bodies ----

void MainController::onConnectModeChanged(ConnectMode mode) {
  if (mode == ConnectMode::searching || mode == ConnectMode::connecting) {
    popups_->showConnectionPopup();
    return;
  }
  if (mode == ConnectMode::disconnected) {
    // Marks that the boards must be laid out afresh when a camera connects again.
    needInit = true;
    popups_->showConnectionPopup();
    if (isSimpleMode()) leaveSimpleUI();
    return;
  }
  CameraManager& camera = cameraManager();
  if (env_.startVirtualCameraLink) env_.startVirtualCameraLink();
  if (UpdateController* update = popups_->updateController()) update->checkAutomatically();
  // Only a stored position other than the one in force is set here (its listener sends it); a
  // reconnection's restore sends the one in force to the camera again itself, since a camera back
  // from a power loss holds its own default.
  const VerticalFovMode fov =
      MainWindowRules::storedVerticalFov(env_.defaults->object("VerticalFov"));
  if (fov != camera.verticalFov->value()) camera.verticalFov->setValue(fov);
  popups_->hideConnectionPopup();
  ControlBoardViewModel& model = controlBoardViewModel();
  // Stored again so its listener redoes the edit-mode layout for the connected camera.
  model.editMode->setValue(model.editMode->value());
  if (needInit) {
    // A (re)connected camera: both boards are laid out afresh and take the default mode.
    controlBoardController()->initlayout();
    controlBoardController()->selectDefaultDisplayMode();
    smallControlBoardController()->initlayout();
    smallControlBoardController()->setupDefaultMode();
    needInit = false;
  }
  updateControlViewAspect();
  updateNavigatorSize();
  updateFocusRect();
  updateBannerIconArea();
  controlBoardController()->refreshLater();
  // Without a vertical field of view the FOV controls are hidden: not shown, a click where they
  // are reaches what lies beneath, never them, and neither Tab nor a key reaches them.
  const bool fovShown = camera.cameraFormat().enableVFov;
  for (QWidget* view :
       std::initializer_list<QWidget*>{basePositionView, fov1Button, fov2Button, fov3Button}) {
    // The FOV controls are hidden by alpha, so they keep their place in the layout.
    setAlpha(view, fovShown ? 1.0 : 0.0);
    if (!view) continue;
    view->setAttribute(Qt::WA_TransparentForMouseEvents, !fovShown);
    view->setEnabled(fovShown);
  }
  setupMetalViews();
}

void MainController::onVerticalFov(VerticalFovMode mode) {
  QList<CustomButton*> buttons =
      fovStackView->findChildren<CustomButton*>(Qt::FindDirectChildrenOnly);
  std::vector<int> tags;
  for (CustomButton* b : buttons) tags.push_back(b->tag);
  MainWindowRules::FovSelection selection = MainWindowRules::fovButtons(tags, mode);
  for (qsizetype i = 0; i < buttons.size(); ++i) {
    buttons[i]->isSelected = selection.selected[i];
    buttons[i]->setState(selection.selected[i]);
    buttons[i]->updateAppearance(selection.selected[i]);
  }
  // Setting mid runs the listener again, which lights the mid button.
  if (selection.fallBackToMid) cameraManager().verticalFov->setValue(VerticalFovMode::mid);
}

void MainController::onEditMode(EditMode mode) {
  ControlBoardViewModel& model = controlBoardViewModel();
  switch (mode) {
    case EditMode::none:
      debugLine("onEditMode", "Edit mode: none");
      editing_->showFovEditor(false);
      basePositionView->show();
      ignoreView->hide();
      controlBorderView->setInEditMode(false);
      // The column's width depends on the mode and on the simple layout; layoutViews applies it
      // below.
      controlBoardWidthConstraints = MainWindowRules::controlBoardWidth(mode, isSimpleMode());
      showNavigator(model.splitWindow->value());
      // The keys go back to the board, now shown again, before the editor's buttons go: else
      // their going hands the focus on to whatever control comes next.
      if (focusScope_) focusScope_->update();
      editButtonStackView->hide();
      // On a camera that is not 360 degrees, leaving an edit swaps the base position for the FOV
      // row.
      if (!cameraManager().is360Camera()) {
        basePositionView->hide();
        fovStackView->show();
      }
      break;
    case EditMode::fov:
      debugLine("onEditMode", "Edit mode: fov");
      editing_->showFovEditor(true);
      controlBorderView->setInEditMode(true);
      editButtonStackView->show();
      editButtonStackView->raise();  // above the badge in the same corner
      // The editor takes the keys while the board that had them is still there to say so.
      if (focusScope_) focusScope_->update();
      controlBoardWidthConstraints = MainWindowRules::controlBoardWidth(mode, isSimpleMode());
      showNavigator(false);
      break;
    case EditMode::ignore:
      debugLine("onEditMode", "Edit mode: ignore");
      editing_->showFovEditor(false);
      basePositionView->hide();
      ignoreView->show();
      if (auto manager = facade()) manager->StartIgnoreAreaEditing();
      controlBorderView->setInEditMode(false);
      editButtonStackView->show();
      editButtonStackView->raise();  // above the badge in the same corner
      // The editor takes the keys while the board that had them is still there to say so.
      if (focusScope_) focusScope_->update();
      controlBoardWidthConstraints = MainWindowRules::controlBoardWidth(mode, isSimpleMode());
      showNavigator(false);
      break;
  }
  // Every mode ends with a fresh layout, composing views and focus scope.
  layoutViews();
  setupMetalViews();
  if (focusScope_) focusScope_->update();
}

void MainController::onDisplayModeChanged() { editing_->displayModeChanged(); }

void MainController::onFitModeChanged() { editing_->fitModeChanged(); }

void MainController::onAdvancedEffect(bool shown) {
  if (!shown) return;
  // The effects open at the end of the board: bring its end into view.
  QScrollBar* bar = scrollView->verticalScrollBar();
  // The range may still hold the board's old height, so it is stretched to the board's full scroll
  // before moving to its end.
  if (QWidget* board = scrollView->widget())
    bar->setRange(0, std::max(bar->maximum(), board->height() - scrollView->viewport()->height()));
  bar->setValue(bar->maximum());
}

// ---- window operations ----

bool MainController::openAddress(const std::string& address, const char* what) {
  // The rules refuse anything that is not a web address; that is logged and nothing opens.
  if (!MainWindowRules::mayOpen(address)) {
    env_.logger->warning(
        std::string("not opened, the ") + what + " address is not a web address: " + address,
        __FILE__, "openAddress", __LINE__);
    return false;
  }
  // False when no opener is given.
  return env_.openURL && env_.openURL(address);
}

void MainController::menuWebsite() {
  debugLine("menuWebsite");
  std::optional<CompanyModel> company =
      env_.companyModel ? env_.companyModel() : std::optional<CompanyModel>();
  // The rules choose between the cloud's company page and the configured address; with neither
  // there is nothing to open.
  std::optional<std::string> address = MainWindowRules::websiteAddress(company, env_.makerURL);
  if (!address) {
    env_.logger->info("no web page to open: none from the cloud and none configured", __FILE__,
                      "menuWebsite", __LINE__);
    return;
  }
  if (openAddress(*address, "web page"))
    env_.logger->info("default browser was successfully opened", __FILE__, "menuWebsite", __LINE__);
}

void MainController::onMenuUpdate() {
  debugLine("onMenuUpdate");
  // For the one vendor this check names, an update opens a download page instead of running the
  // update check.
  if (env_.config->vendor == "Tobrin") {
    std::optional<CompanyModel> company =
        env_.companyModel ? env_.companyModel() : std::optional<CompanyModel>();
    std::optional<std::string> address =
        MainWindowRules::downloadAddress(company, env_.vendorProductURL);
    if (!address) {
      env_.logger->info("no download page to open", __FILE__, "onMenuUpdate", __LINE__);
      return;
    }
    openAddress(*address, "download page");
    return;
  }
  UpdateController* update = popups_->updateController();
  if (!update) return;
  update->mode = UpdateMode::manual;
  update->updateLayout();
  // A manual check; none runs when the layout has already found the latest version.
  if (update->mode != UpdateMode::allLastVersion) update->checkUpdate();
}

bool MainController::sendAction(const char* action) {
  // The website command is answered directly, without a lookup of a method by that name.
  if (std::string_view(action) == "menuWebsite") {
    menuWebsite();
    return true;
  }
  QByteArray signature = QByteArray(action) + "()";
  // Any other action must be a method of this object with no arguments; an unknown name is logged
  // and gives false.
  if (metaObject()->indexOfMethod(signature.constData()) < 0) {
    debugLine("sendAction", std::string("no action ") + action);
    return false;
  }
  return QMetaObject::invokeMethod(this, action);
}

void MainController::setCursor(MouseState state) {
  controlView->setCursor(PreviewMouseAdaptor::cursorFor(state));
}

// Loading and saving share one popup; the flag says which it is opened for.
void MainController::menuLoadRoi() { toggleSaveRoiPopup(false); }

void MainController::menuSaveRoi() { toggleSaveRoiPopup(true); }

}  // namespace corvane
