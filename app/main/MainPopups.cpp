#include "main/MainPopups.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <utility>

#include "controlboard/ControlBoardViewModel.h"
#include "log/LogManager.h"
#include "main/BasePositionView.h"
#include "main/MainController.h"
#include "qt/UserDefaults.h"
#include "shell/LanguageViewController.h"
#include "shell/SettingViewController.h"
#include "util/ImageSequenceAnimation.h"
#include "widgets/CustomButton.h"
#include "widgets/CustomView.h"
#include "widgets/ImageAssets.h"
#include "widgets/NamedColors.h"

namespace corvane {

MainPopups::MainPopups(MainController& window, Environment environment, std::weak_ptr<bool> alive)
    : window_(window), env_(std::move(environment)), alive_(std::move(alive)) {}

void MainPopups::debugLine(const char* function, const std::string& message) {
  env_.logger->debug(message, __FILE__, function, __LINE__);
}

CustomView* MainPopups::makePopupHost(QWidget* parent) {
  auto* v = new CustomView(QRect(), parent);
  v->setColor(NamedColors::clear());
  // A popup takes every mouse event in its frame: none reaches the preview beneath.
  v->setAttribute(Qt::WA_NoMousePropagation);
  v->hide();
  return v;
}

// ---- the notification ----

void MainPopups::showNotification() {
  std::optional<CompanyModel> company =
      env_.companyModel ? env_.companyModel() : std::optional<CompanyModel>();
  if (company) {
    const auto& notification = company->data.notification;
    if (!notification) {
      window_.notifyView->hide();
    } else {
      QVariant stored = env_.defaults->object("NotificationId");
      bool seen = stored.isValid() && stored.typeId() == QMetaType::QString && notification->_id &&
                  stored.toString().toStdString() == *notification->_id;
      if (seen)
        window_.notifyView->hide();
      else
        startNotifyAnimation();
    }
  }
}

void MainPopups::onClickNotify() {
  debugLine("onClickNotify");
  stopNotifyAnimation();
  std::optional<CompanyModel> company =
      env_.companyModel ? env_.companyModel() : std::optional<CompanyModel>();
  if (!company || !company->data.notification) return;
  const NotificationModel& notification = *company->data.notification;
  if (notification._id)
    env_.defaults->set("NotificationId", QString::fromStdString(*notification._id));
  if (notification.content) window_.openAddress(*notification.content, "notification");
}

void MainPopups::startNotifyAnimation() {
  debugLine("startNotifyAnimation");
  window_.notifyView->show();
  if (window_.notifyAnimationLayer) return;
  window_.notifyImageView->clear();
  QList<QPixmap> frames;
  for (int i = 1; i <= 12; ++i) {
    QPixmap frame = ImageAssets::named(QString::asprintf("icon_notification%04d", i));
    if (!frame.isNull()) frames.push_back(frame);
  }
  window_.notifyAnimationLayer = ImageSequenceAnimation::addImageSequenceAnimation(
      frames, 1.0f, window_.notifyImageView->rect(), window_.notifyImageView);
  window_.notifyAnimationLayer->show();
}

void MainPopups::stopNotifyAnimation() {
  debugLine("stopNotifyAnimation");
  if (!window_.notifyAnimationLayer) return;
  delete window_.notifyAnimationLayer.data();
  window_.notifyAnimationLayer = nullptr;
  window_.notifyImageView->setPixmap(ImageAssets::named("icon_notification"));
}

bool MainPopups::isNotifyAnimating() const {
  if (!window_.notifyAnimationLayer) return false;
  auto* animation = window_.notifyAnimationLayer->findChild<ImageSequenceAnimation*>();
  return animation && animation->isRunning();
}

// ---- closing them all, the dimming and the connection pane ----

bool MainPopups::closeAllPopups() {
  for (QWidget* host :
       {window_.notifyView.data(), window_.settingView.data(), window_.saveRoiView.data(),
        window_.languageView.data(), window_.advertisementView.data(), window_.updateView.data()})
    if (host) host->hide();
  if (env_.viewModel->editMode->value() != EditMode::none) {
    window_.editing().onClickEditCancel();
    window_.layoutViews();
  }
  // The simple layout takes the window's place a moment later; until then the answer is no.
  auto done = std::make_shared<bool>(false);
  window_.afterDelay(0.1, [this, done] {
    window_.showSimpleUI(true);
    *done = true;
  });
  return *done;
}

double MainPopups::alphaOf(const QWidget* view) {
  if (!view) return 0;
  if (auto* button = qobject_cast<const CustomButton*>(view)) return button->alphaValue();
  if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect()))
    return effect->opacity();
  return 1.0;
}

void MainPopups::setAlpha(QWidget* view, double alpha) {
  if (!view) return;
  if (auto* button = qobject_cast<CustomButton*>(view)) return button->setAlphaValue(alpha);
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
  if (!effect) {
    effect = new QGraphicsOpacityEffect(view);
    view->setGraphicsEffect(effect);
  }
  effect->setOpacity(alpha);
}

void MainPopups::showConnectionPopup() {
  if (window_.basePositionView) window_.basePositionView->expand();
  ++popupGeneration_;
  window_.popupView->raise();
  if (!window_.popupView->isHidden()) return;
  setAlpha(window_.popupView, 0.0);
  window_.popupView->show();
  auto* fade =
      new QPropertyAnimation(window_.popupView->graphicsEffect(), "opacity", window_.popupView);
  fade->setDuration(300);
  fade->setEndValue(1.0);
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void MainPopups::hideConnectionPopup() {
  if (window_.basePositionView) window_.basePositionView->scheduleCollapse(2.0);
  uint64_t generation = ++popupGeneration_;
  if (window_.popupView->isHidden()) return;
  setAlpha(window_.popupView, alphaOf(window_.popupView));
  auto* fade =
      new QPropertyAnimation(window_.popupView->graphicsEffect(), "opacity", window_.popupView);
  fade->setDuration(300);
  fade->setEndValue(0.0);
  fade->start(QAbstractAnimation::DeleteWhenStopped);
  // Hidden when the fade has run, unless the popup was asked for again meanwhile.
  window_.afterDelay(0.3, [this, generation] {
    if (generation != popupGeneration_) return;
    window_.popupView->hide();
    setAlpha(window_.popupView, 1.0);
  });
}

// ---- the popups in their hosts ----

void MainPopups::setupPopupControllers() {
  std::weak_ptr<bool> weak = alive_;
  // Each close hides its host, while the window exists.
  auto hider = [weak](QPointer<QWidget> host) {
    return [weak, host] {
      auto alive = weak.lock();
      if (alive && *alive && host) host->hide();
    };
  };
  SaveRoiViewController::Environment record = env_.saveRoi;
  record.camera = env_.camera;
  record.viewModel = env_.viewModel;
  record.config = env_.config;
  record.defaults = env_.defaults;
  saveRoi_ = new SaveRoiViewController(record, window_.saveRoiView);
  saveRoi_->closeAction = hider(window_.saveRoiView.data());
  window_.saveRoiViewController = saveRoi_.data();
  (new QHBoxLayout(window_.saveRoiView))->addWidget(saveRoi_);
  window_.saveRoiView->layout()->setContentsMargins(0, 0, 0, 0);

  if (env_.advertisement) {
    advertisement_ =
        new AdvertisementViewController(*env_.advertisement, window_.advertisementView);
    advertisement_->closeAction = hider(window_.advertisementView.data());
    window_.advertisementViewController = advertisement_.data();
    (new QHBoxLayout(window_.advertisementView))->addWidget(advertisement_);
    window_.advertisementView->layout()->setContentsMargins(0, 0, 0, 0);
  }

  // Escape closes each popup as its own Cancel or close does.
  QPointer<UpdateController> update = window_.updateController;
  escapeKey.add(window_.updateView, [update] {
    if (update) update->cancelButton->isHidden() ? update->onClickOK() : update->onClickCancel();
  });
  escapeKey.add(window_.settingView, [this] {
    if (auto* c = qobject_cast<SettingViewController*>(window_.settingViewController.data()))
      c->onClickClose();
    else if (window_.settingView)
      window_.settingView->hide();
  });
  escapeKey.add(window_.saveRoiView, [this] { saveRoi_->onClickClose(); });
  escapeKey.add(window_.languageView, [this] {
    if (auto* c = qobject_cast<LanguageViewController*>(window_.languageViewController.data()))
      c->onClickClose();
    else if (window_.languageView)
      window_.languageView->hide();
  });
  escapeKey.add(window_.advertisementView, [this] {
    if (advertisement_) advertisement_->onClickCenterClose();
  });
  escapeKey.addPanel(window_.navigatorView, [this] { window_.onClickSplitWindow(); });

  if (window_.updateController) {
    window_.updateController->displayHandle = [this, weak](bool show) {
      auto alive = weak.lock();
      if (alive && *alive) showUpdatePopup(show);
    };
    window_.updateController->adAction = [this, weak] {
      auto alive = weak.lock();
      if (alive && *alive) toggleAdvertisementPopup();
    };
  }
}

void MainPopups::toggleSaveRoiPopup(bool saveState) {
  if (!saveRoi_ || !window_.saveRoiView) return;
  saveRoi_->isSaveState = saveState;
  if (!window_.saveRoiView->isHidden()) {
    window_.saveRoiView->hide();
    return;
  }
  window_.saveRoiView->raise();
  window_.saveRoiView->show();  // the popup's appearance captures or shows its record
}

void MainPopups::showUpdatePopup(bool show) {
  if (!window_.updateView) return;
  uint64_t generation = ++updateFadeGeneration_;
  if (show) {
    if (window_.isSimpleMode_) window_.leaveSimpleUI();
    setAlpha(window_.updateView, 0.0);
    window_.updateView->raise();
    window_.updateView->show();
  } else {
    if (window_.updateView->isHidden()) return;
    setAlpha(window_.updateView, alphaOf(window_.updateView));
  }
  auto* fade =
      new QPropertyAnimation(window_.updateView->graphicsEffect(), "opacity", window_.updateView);
  fade->setDuration(300);
  fade->setEndValue(show ? 1.0 : 0.0);
  fade->start(QAbstractAnimation::DeleteWhenStopped);
  if (show) return;
  // Hidden once the fade has run, unless the popup was asked for again meanwhile.
  window_.afterDelay(0.3, [this, generation] {
    if (generation != updateFadeGeneration_ || !window_.updateView) return;
    window_.updateView->hide();
    setAlpha(window_.updateView, 1.0);
  });
}

void MainPopups::toggleAdvertisementPopup() {
  if (!advertisement_ || !window_.advertisementView) return;
  QPointer<QWidget> host = window_.advertisementView.data();
  advertisement_->presentCurrentAdvertisement([host] {
    if (host) host->setVisible(host->isHidden());
  });
}

}  // namespace corvane
