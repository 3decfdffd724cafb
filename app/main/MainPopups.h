#pragma once

#include <QLabel>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud/AdvertisementViewController.h"
#include "cloud/CompanyModel.h"
#include "cloud/UpdateController.h"
#include "main/EscapeKey.h"
#include "main/SaveRoiViewController.h"
#include "widgets/CustomView.h"

namespace platform {
class UserDefaults;
}

namespace corvane {

class BasePositionView;
class CameraManager;
class ConfigManager;
class ControlBoardViewModel;
class LogManager;

// The main window's popups: the hosts of the connection, update, settings, record, language and
// advertisement popups with what they hold, their toggles and fades, closing them all, the
// Escape key's order over them, the dimming of a view (an opacity), and the notification's
// animation. It owns the hosts and their state; it asks the window, through its hooks, for what
// the window holds. Main thread only.
class MainPopups {
 public:
  // The slice of the window's environment the popups use.
  struct Environment {
    CameraManager* camera = nullptr;
    ControlBoardViewModel* viewModel = nullptr;
    ConfigManager* config = nullptr;
    LogManager* logger = nullptr;
    platform::UserDefaults* defaults = nullptr;
    UpdateController::Environment update;
    SaveRoiViewController::Environment saveRoi;
    std::optional<AdvertisementViewController::Environment> advertisement;
    std::function<std::optional<CompanyModel>()> companyModel;
    // The connection popup's content; none: an empty view.
    std::function<QWidget*(QWidget* parent)> makeConnectController;
    // The language and settings popups, made inside their hosts; none: the hosts stay empty.
    std::function<QWidget*(QWidget* host)> makeLanguageViewController;
    std::function<QWidget*(QWidget* host)> makeSettingViewController;
  };
  // The window's views the popups work beside.
  struct Views {
    // The hosts' parent, above the preview.
    QPointer<QWidget> content;
    QPointer<QWidget> notify;
    QPointer<QLabel> notifyImage;
    QPointer<BasePositionView> basePosition;
    // The panel popped out beside the preview (Escape closes it).
    QPointer<QWidget> navigator;
  };
  // What the popups ask of the window; the window connects them.
  struct Hooks {
    // Cancels an open edit of the preview, as its Cancel button does, and lays the window out.
    std::function<void()> cancelEdit;
    std::function<bool()> isSimpleMode;
    std::function<void()> showSimpleLayout;
    std::function<void()> leaveSimpleLayout;
    // Opens a web address the cloud gave (`what` names it in the log).
    std::function<bool(const std::string& address, const char* what)> openAddress;
    // The close of the popped-out panel.
    std::function<void()> closeNavigator;
    // Runs work on the main queue after some seconds, while the window exists.
    std::function<void(double seconds, std::function<void()> work)> afterDelay;
  };

  // Makes the hosts in `views.content`, hidden but the connection popup's; `alive` is the
  // window's: closes run only while it holds true.
  MainPopups(Environment environment, Views views, Hooks hooks, std::weak_ptr<bool> alive);

  // A host of a popup: clear, hidden, and taking every mouse event in its frame.
  static CustomView* makePopupHost(QWidget* parent);

  // ---- the hosts and what they hold ----
  CustomView* popupView() const { return popupView_; }  // the connection popup
  QWidget* updateView() const { return updateView_; }
  QWidget* settingView() const { return settingView_; }
  QWidget* saveRoiView() const { return saveRoiView_; }
  QWidget* languageView() const { return languageView_; }
  QWidget* advertisementView() const { return advertisementView_; }
  // The hosts of the popups over the middle of the window (all but the connection popup).
  std::vector<QWidget*> centredHosts() const;
  UpdateController* updateController() const { return updateController_; }
  QWidget* settingViewController() const { return settingViewController_; }
  QWidget* languageViewController() const { return languageViewController_; }
  SaveRoiViewController* saveRoi() const { return saveRoi_; }
  AdvertisementViewController* advertisement() const { return advertisement_; }
  // The connection popup's content; the shell's connection view once it exists.
  QWidget* connectController();

  // Makes the record, update and advertisement popups in their hosts, each closing by hiding
  // its host, and the Escape key's order.
  void setupPopupControllers();
  // Puts the connection view into its host, alone.
  void setupConnectionContent();
  // The connection popup over the preview, the others centred in a content `contentWidth` by
  // `height`; the language and settings popups keep their own size.
  void layout(const QRect& preview, int contentWidth, int height);
  // The connection view fills its host.
  void fitConnectionContent();
  // Shows a host that is hidden (above the others), hides one that shows.
  static void toggleHost(QWidget* host);

  // Shows or hides the record popup, in its save or load state.
  void toggleSaveRoiPopup(bool saveState);
  // Fades the update popup in (back to the normal layout first) or out over 0.3 s.
  void showUpdatePopup(bool show);
  // Shows or hides the advertisement of the signed-in account, when it has one that shows.
  void toggleAdvertisementPopup();

  // The connection pane over the preview fades in, or out and then hides.
  void showConnectionPopup();
  void hideConnectionPopup();
  // Hides every popup and cancels an open edit; the simple layout follows a moment later, so
  // the answer now is no.
  bool closeAllPopups();

  // The notification of the application's company, animated until seen (its id stored).
  void showNotification();
  // Opens the notification's address and keeps its id as seen.
  void onClickNotify();
  void startNotifyAnimation();
  void stopNotifyAnimation();
  bool isNotifyAnimating() const;
  QLabel* notifyAnimationLayer() const { return notifyAnimationLayer_; }

  // The opacity the window gave a control (1 when it gave none).
  static double alphaOf(const QWidget* view);
  static void setAlpha(QWidget* view, double alpha);

  // Escape closes the popup on top as its own Cancel or close does.
  EscapeKey escapeKey;

 private:
  void debugLine(const char* function, const std::string& message = "");

  Environment env_;
  Views views_;
  Hooks hooks_;
  std::weak_ptr<bool> alive_;
  QPointer<CustomView> popupView_;
  QPointer<QWidget> updateView_, settingView_, saveRoiView_, languageView_, advertisementView_;
  QPointer<QWidget> connectController_;
  QPointer<UpdateController> updateController_;
  QPointer<QWidget> settingViewController_, languageViewController_;
  QPointer<SaveRoiViewController> saveRoi_;
  QPointer<AdvertisementViewController> advertisement_;
  QPointer<QLabel> notifyAnimationLayer_;
  uint64_t updateFadeGeneration_ = 0;
  uint64_t popupGeneration_ = 0;
};

}  // namespace corvane
