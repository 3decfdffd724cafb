#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cloud/AdvertisementViewController.h"
#include "cloud/CompanyModel.h"
#include "main/EscapeKey.h"
#include "main/SaveRoiViewController.h"

namespace platform {
class UserDefaults;
}

namespace corvane {

class CameraManager;
class ConfigManager;
class ControlBoardViewModel;
class CustomView;
class LogManager;
class MainController;

// The main window's popups: the record, update and advertisement popups made in their hosts,
// their toggles and fades, the connection pane's show and hide, closing them all, the Escape
// key's order over them, the dimming of a view (an opacity), and the notification's animation.
// Part of the main window, over the hosts of its widget tree. Main thread only.
class MainPopups {
 public:
  // The slice of the window's environment the popups use.
  struct Environment {
    CameraManager* camera = nullptr;
    ControlBoardViewModel* viewModel = nullptr;
    ConfigManager* config = nullptr;
    LogManager* logger = nullptr;
    platform::UserDefaults* defaults = nullptr;
    SaveRoiViewController::Environment saveRoi;
    std::optional<AdvertisementViewController::Environment> advertisement;
    std::function<std::optional<CompanyModel>()> companyModel;
  };

  // `alive` is the window's: delayed work runs only while it holds true.
  MainPopups(MainController& window, Environment environment, std::weak_ptr<bool> alive);

  // A host of a popup: clear, hidden, and taking every mouse event in its frame.
  static CustomView* makePopupHost(QWidget* parent);

  // Makes the record, update and advertisement popups in their hosts, each closing by hiding
  // its host.
  void setupPopupControllers();
  // Shows or hides the record popup, in its save or load state.
  void toggleSaveRoiPopup(bool saveState);
  // Fades the update popup in (back to the normal layout first) or out over 0.3 s.
  void showUpdatePopup(bool show);
  // Shows or hides the advertisement of the signed-in account, when it has one that shows.
  void toggleAdvertisementPopup();
  SaveRoiViewController* saveRoi() const { return saveRoi_; }
  AdvertisementViewController* advertisement() const { return advertisement_; }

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

  // The opacity the window gave a control (1 when it gave none).
  static double alphaOf(const QWidget* view);
  static void setAlpha(QWidget* view, double alpha);

  // Escape closes the popup on top as its own Cancel or close does.
  EscapeKey escapeKey;

 private:
  void debugLine(const char* function, const std::string& message = "");

  MainController& window_;
  Environment env_;
  std::weak_ptr<bool> alive_;
  QPointer<SaveRoiViewController> saveRoi_;
  QPointer<AdvertisementViewController> advertisement_;
  uint64_t updateFadeGeneration_ = 0;
  uint64_t popupGeneration_ = 0;
};

}  // namespace corvane
