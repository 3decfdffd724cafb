#pragma once

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QRectF>
#include <QScrollArea>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SelvoRoiPair.h"
#include "camera/ConnectMode.h"
#include "camera/VerticalFovMode.h"
#include "cloud/AdvertisementViewController.h"
#include "cloud/CompanyModel.h"
#include "cloud/UpdateController.h"
#include "controlboard/EditMode.h"
#include "ipc/MachManagerDelegate.h"
#include "main/MainPopups.h"
#include "main/MainWindowGeometry.h"
#include "main/MouseState.h"
#include "main/OutputFeed.h"
#include "main/PreviewEditing.h"
#include "main/RoiEditor.h"
#include "main/SaveRoiViewController.h"
#include "main/SimpleLayoutSwitch.h"
#include "main/SourcePictures.h"
#include "qt/DeviceMonitor.h"
#include "render/BorderProperty.h"
#include "render/LayoutRoiPair.h"
#include "shell/CustomWindowDelegate.h"
#include "video/PixelBuffer.h"

namespace platform {
class UserDefaults;
}

namespace corvane {

class AnalysisFacade;
class BasePositionView;
class BorderView;
class CameraManager;
class ConfigManager;
class ControlBoardController;
class ControlBoardViewModel;
class CustomButton;
class CustomView;
class FocusRing;
class FocusScope;
class ImageView;
class LayoutView;
class LogManager;
class MetalManager;
class SmallControlBoardController;

// The main window's content: the live preview with its ROI overlay, the navigator panel, the
// control-board column, the popup hosts and the editing buttons. It builds and lays out the
// widget tree, wires the camera side, the board's view model and the virtual camera together,
// and on its first appearance starts the update check, the virtual-camera connection (or the
// extension's activation) and the notification check. Its rooms own their state and work on the
// views it hands each of them: the editing on the preview, the popups, the simple layout and the
// output feed; it connects what each room asks for. Main thread only.
class MainController : public QWidget,
                       public CustomWindowDelegate,
                       public platform::MachManagerDelegate {
  Q_OBJECT

 public:
  // What the window works with; process() gives the program's own (mainControllerWiring()).
  struct Environment {
    CameraManager* camera = nullptr;
    ControlBoardViewModel* viewModel = nullptr;
    ConfigManager* config = nullptr;
    MetalManager* metal = nullptr;
    LogManager* logger = nullptr;
    platform::UserDefaults* defaults = nullptr;
    platform::DeviceMonitor* deviceMonitor = nullptr;
    UpdateController::Environment update;
    // The application's company record, none until fetched.
    std::function<std::optional<CompanyModel>()> companyModel;
    // Finds the virtual camera's loopback device by its card label and starts its sink; true
    // when it runs.
    std::function<bool()> startSinkStream;
    // Whether the sink is connected now (it drops its device when the device goes away).
    std::function<bool()> isSinkConnected;
    // Asks for the virtual camera's loopback device to be made.
    std::function<void()> activateCameraExtension;
    // Whether the virtual camera is being watched by a program.
    std::function<bool()> isStreaming;
    // Hands the application delegate's menu slots their closures (the names of the menu events,
    // in order, with their bodies).
    std::function<void(const std::vector<std::pair<std::string, std::function<void()>>>&)>
        assignMenuEvents;
    // Makes the connection popup's content; none: an empty view.
    std::function<QWidget*(QWidget* parent)> makeConnectController;
    // The language and settings popups, made inside their hosts; each closes by hiding its
    // host. None: the hosts stay empty.
    std::function<QWidget*(QWidget* host)> makeLanguageViewController;
    std::function<QWidget*(QWidget* host)> makeSettingViewController;
    // The control board's own navigator preview, once the board exists; none: the panel's.
    std::function<LayoutView*()> controlBoardMetalView;
    // The composed output's two roads to the virtual camera: the link to its assistant first,
    // then the sink stream.
    std::function<void(const platform::PixelBufferRef&)> sendPixelBuffer;
    std::function<void(const platform::PixelBufferRef&)> enqueueFrame;
    // The record popup's picture and folder (its camera, board and settings are the window's).
    SaveRoiViewController::Environment saveRoi;
    // The advertisement popup's; none: no advertisement popup.
    std::optional<AdvertisementViewController::Environment> advertisement;
    // Registers the window for the virtual camera's stream state (none: unregisters).
    std::function<void(platform::MachManagerDelegate*)> setStreamStateDelegate;
    // Starts the link to the virtual camera's assistant again where the system refused its
    // thread, at each connection of a camera or a clip; none: nothing is started.
    std::function<void()> startVirtualCameraLink;
    // Opens a web address in the user's browser; true when the browser was started.
    std::function<bool(const std::string& address)> openURL;
    // The maker's page (website command) and the vendor's product page (its update command);
    // empty: nothing opens.
    std::string makerURL;
    std::string vendorProductURL;

    static Environment process();
  };

  // The program's controller, as the view router makes it.
  static MainController* fromStoryboard();

  explicit MainController(Environment environment, QWidget* parent = nullptr);
  ~MainController() override;

  // A short note over the top of the picture (object name "pictureNote"), gone after a few
  // seconds: a box the picture has no room for, a layout that did not fit whole.
  void showPictureNote(const QString& message);

  // ---- outlets (non-owning, into the widget tree) ----
  QPointer<QWidget> smallControlBoardView;
  QPointer<QScrollArea> scrollView;
  double controlBoardWidthConstraints = MainWindowGeometry::kControlBoardWidth;
  QPointer<QWidget> contentView;
  QPointer<QWidget> controlView;
  QPointer<LayoutView> controlMetalView;
  QPointer<BorderView> controlBorderView;
  double controlViewAspectConstraint = MainWindowGeometry::kDefaultAspect;
  QPointer<BasePositionView> basePositionView;
  QPointer<QWidget> fovStackView;
  QPointer<CustomButton> fov1Button, fov2Button, fov3Button;
  QPointer<CustomView> ignoreView;
  QPointer<QWidget> editButtonStackView;
  QPointer<CustomButton> editCancelButton, editOKButton;
  QPointer<QWidget> navigatorView;
  QPointer<LayoutView> navigatorMetalView;
  QPointer<QWidget> navigatorContentView;
  QPointer<QLabel> navigatorTitleLabel;
  QPointer<CustomButton> splitWindowButton;  // closes the navigator panel
  double navigatorWidthConstraints = 0, navigatorHeightConstraints = 0,
         navigatorBottomConstraints = 0;
  QPointer<QLabel> powerbyImage;
  QPointer<QLabel> notifyImageView;
  QPointer<QLabel> ignoreLabel;
  QPointer<QWidget> notifyView;
  BasePositionAnchor basePositionAnchor = BasePositionAnchor::content;
  QPointer<CustomButton> notificationButton;
  // The outline around the control that has the keyboard focus.
  QPointer<FocusRing> focusRing;

  // ---- child controllers and shared objects ----
  QWidget* connectController() { return popups_->connectController(); }
  CameraManager& cameraManager() const { return *env_.camera; }
  ControlBoardViewModel& controlBoardViewModel() const { return *env_.viewModel; }
  // The full board (in the scrolling column) and the small one (simple layout), each made on
  // first use over this window's camera, settings and view model.
  ControlBoardController* controlBoardController();
  SmallControlBoardController* smallControlBoardController();
  QPointer<LayoutView> metalView;

  // ---- geometry state ----
  // Frame pixels per view pixel of the preview.
  double controlViewWidthMultiple = 1.0, controlViewHeightMultiple = 1.0;
  bool firstAppear = true;
  bool needInit = true;
  bool isFullScreen_ = false;
  bool navigatorShown = false;

  // ---- start-up ----
  void viewDidLoad();
  void viewDidAppear();
  void addObservable();
  void initlayout();
  void setupControlBoard();
  void setupPopupView();
  void setupBasePositionView();
  void localizeTexts();
  bool connectCameraExtension() { return feed_->connectCameraExtension(); }
  void registerForDeviceNotifications() { feed_->registerForDeviceNotifications(); }
  void checkNotification();

  // ---- layout rules ----
  void updateControlViewAspect();
  void updateNavigatorSize();
  void showNavigator(bool show);
  // The base-position button below the preview when there is room, else beside the notification.
  void reanchorBasePosition();
  void setupMetalViews();
  void updateBannerIconArea() { editing_->updateBannerIconArea(); }
  void updateSelectOriRect();
  void updateFocusRect() { editing_->updateFocusRect(); }
  // Keeps the focus or picture-in-picture rectangle (camera pixels) in the settings.
  void saveFocusRect(const QRectF& rect) { editing_->saveFocusRect(rect); }

  // ---- per-frame ROI road (the output feed) ----
  using RoiPairs = OutputFeed::RoiPairs;
  void updateRoiPairList(const RoiPairs& output, const RoiPairs& control) {
    feed_->updateRoiPairList(output, control);
  }

  // The facade, made and registered by the camera manager when there is none.
  std::shared_ptr<AnalysisFacade> facade() const;
  // The composing views' camera description: projection, field-of-view mode and api level.
  void applyCameraEnvironment();

  // ---- the rooms ----
  PreviewEditing& editing() const { return *editing_; }
  MainPopups& popups() const { return *popups_; }
  SimpleLayoutSwitch& simpleLayout() const { return *simpleLayout_; }
  OutputFeed& outputFeed() const { return *feed_; }

  // ---- mouse editing on the preview and its context menu ----
  // The editor's view of the camera, the board and the settings, as they are now.
  void fillRoiEditorContext() { editing_->fillRoiEditorContext(); }
  // The window's actions the menus reach by name (see sendAction()).
  Q_INVOKABLE void menuDelete() { editing_->menuDelete(); }
  Q_INVOKABLE void menuDetectBody() { editing_->menuDetectBody(); }
  Q_INVOKABLE void menuDetectOnce() { editing_->menuDetectOnce(); }
  Q_INVOKABLE void menuAutoTrack() { editing_->menuAutoTrack(); }
  Q_INVOKABLE void menuCleanAll() { editing_->menuCleanAll(); }
  Q_INVOKABLE void menuTrackAll() { editing_->menuTrackAll(); }
  Q_INVOKABLE void menuUntrackAll() { editing_->menuUntrackAll(); }
  void menuWebsite();
  Q_INVOKABLE void menuLoadRoi();
  Q_INVOKABLE void menuSaveRoi();

  // ---- actions of the window's buttons ----
  // Closes the popped-out Navigator (its close button, Escape); the keyboard that was in it goes
  // back to the board's pop-out button.
  void onClickSplitWindow();
  void setMirror(bool mirror);
  // Selects the rectangle with id `index` (-1: none) and opens its transform when `keep`.
  void selectRect(bool keep, int64_t index);
  void startNotifyAnimation() { popups_->startNotifyAnimation(); }
  bool isNotifyAnimating() const { return popups_->isNotifyAnimating(); }

  // ---- listener bodies ----
  void onConnectModeChanged(ConnectMode mode);
  void onVerticalFov(VerticalFovMode mode);
  void onEditMode(EditMode mode);
  void onDisplayModeChanged();
  void onFitModeChanged();
  void onAdvancedEffect(bool shown);

  // ---- window operations ----
  void onMenuUpdate();
  // The menu's commands that act on the preview: the window's action of that name, if it has
  // one (the preview's context menu gives them).
  bool sendAction(const char* action);
  void leaveSimpleUI() { simpleLayout_->leaveSimpleUI(); }
  // The ways back from the simple layout (a double click on its picture, the small board's
  // button): leaveSimpleUI() on the main queue, while the simple layout is still on.
  void leaveSimpleUILater() { simpleLayout_->leaveSimpleUILater(); }
  void showSimpleUI(bool) override { simpleLayout_->showSimpleUI(); }
  using QWidget::setCursor;
  void setCursor(MouseState state);
  // The opacity the window gave a control (1 when it gave none).
  static double alphaOf(const QWidget* view) { return MainPopups::alphaOf(view); }
  static void setAlpha(QWidget* view, double alpha) { MainPopups::setAlpha(view, alpha); }

  // ---- the program's window hands these over ----
  bool isSimpleMode() const override { return simpleLayout_->isSimpleMode(); }
  bool isFullScreen() const override { return isFullScreen_; }
  void setIsFullScreen(bool fullScreen) override { isFullScreen_ = fullScreen; }
  bool closeAllPopups() override { return popups_->closeAllPopups(); }
  void windowZoom() override;
  // The arrow keys nudge the rectangle being edited by 5 frame pixels; forward delete removes it.
  void handleKeyDown(QKeyEvent* event) override;
  // The window's frame goes to "WindowWidth", "WindowHeight", "WindowX" and "WindowY".
  void windowDidResize() override;
  void windowDidMove() override;
  // Minimised from the simple layout, the window comes back from the taskbar in the full one.
  void windowDidMiniaturize() override { simpleLayout_->windowDidMiniaturize(); }
  void windowDidDeminiaturize() override { simpleLayout_->windowDidDeminiaturize(); }
  // The virtual camera started or stopped streaming; any thread, the work runs on the main queue
  // while the window exists (once a turn for a flood of states).
  void streamStateChanged(bool streaming) override { feed_->streamStateChanged(streaming); }

  // ---- popups ----
  // Shows or hides the record popup, in its save or load state.
  void toggleSaveRoiPopup(bool saveState) { popups_->toggleSaveRoiPopup(saveState); }
  // Fades the update popup in (back to the normal layout first) or out over 0.3 s.
  void showUpdatePopup(bool show) { popups_->showUpdatePopup(show); }
  // Shows or hides the advertisement of the signed-in account, when it has one that shows.
  void toggleAdvertisementPopup() { popups_->toggleAdvertisementPopup(); }
  SaveRoiViewController* saveRoi() const { return popups_->saveRoi(); }
  AdvertisementViewController* advertisement() const { return popups_->advertisement(); }

  // How often the device-arrival observer was installed, and the activation was asked for.
  int deviceObserverCount() const { return feed_->deviceObserverCount(); }
  int activationRequests() const { return activationRequests_; }

  static constexpr double kInitialToolTipDelay = 0.8;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildViews();
  // Makes the rooms over their slices of the widget tree and connects what they ask for.
  void makeRooms();
  void layoutViews();
  void debugLine(const char* function, const std::string& message = "");
  void onConnectMode(int mode);
  // Runs `work` on the main queue after `seconds` while the window exists.
  void afterDelay(double seconds, std::function<void()> work);
  // Runs `work` on the main queue after what waits there now (the listeners of a value just
  // stored), while the controller lives.
  void afterListeners(std::function<void()> work);
  // The window's answer to the virtual camera's stream state.
  void onStreamState(bool streaming);
  void wireButtons();
  bool openAddress(const std::string& address, const char* what);

  Environment env_;
  QPointer<ControlBoardController> controlBoardController_;
  QPointer<SmallControlBoardController> smallControlBoardController_;
  QPointer<QLabel> pictureNote_;
  uint64_t pictureNoteGeneration_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  int activationRequests_ = 0;
  std::unique_ptr<PreviewEditing> editing_;
  std::unique_ptr<MainPopups> popups_;
  std::unique_ptr<SimpleLayoutSwitch> simpleLayout_;
  std::unique_ptr<OutputFeed> feed_;
  // The preview and the composed views go dark while the source is gone.
  std::unique_ptr<SourcePictures> sourcePictures_;
  // The keyboard held by the popup on top, else by an open editor of the preview, else by the
  // simple layout's column.
  QPointer<FocusScope> focusScope_;
};

}  // namespace corvane
