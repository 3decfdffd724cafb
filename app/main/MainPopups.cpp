/*
 * Owns the window's popup hosts and the controllers shown in them. Each host is a transparent
 * CustomView over the content that keeps mouse events from reaching the preview. The constructor
 * makes every host hidden except the connection host, and it builds the update, settings and
 * language controllers. setupPopupControllers() must run afterwards: it adds the record and
 * advertisement popups, the Escape bindings and the update controller's callbacks. Fades animate a
 * QGraphicsOpacityEffect. A generation counter lets a later request cancel the delayed hide left
 * by an earlier fade-out. Delayed work goes through the window's afterDelay hook, and callbacks
 * that capture this first check the window's alive flag.
 */
#include "main/MainPopups.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <utility>

#include "controlboard/ControlBoardViewModel.h"
#include "log/LogManager.h"
#include "main/BasePositionView.h"
#include "qt/UserDefaults.h"
#include "shell/LanguageViewController.h"
#include "shell/SettingViewController.h"
#include "util/ImageSequenceAnimation.h"
#include "widgets/CustomButton.h"
#include "widgets/CustomView.h"
#include "widgets/ImageAssets.h"
#include "widgets/NamedColors.h"

namespace corvane {

// The settings and language controllers stay null when their factory is missing, which leaves
// those hosts empty.
MainPopups::MainPopups(Environment environment, Views views, Hooks hooks, std::weak_ptr<bool> alive)
    : env_(std::move(environment)),
      views_(std::move(views)),
      hooks_(std::move(hooks)),
      alive_(std::move(alive)) {
  QWidget* content = views_.content;
  popupView_ = makePopupHost(content);
  popupView_->show();
  updateView_ = makePopupHost(content);
  updateController_ = new UpdateController(env_.update, updateView_);
  (new QHBoxLayout(updateView_))->addWidget(updateController_);
  settingView_ = makePopupHost(content);
  if (env_.makeSettingViewController)
    settingViewController_ = env_.makeSettingViewController(settingView_);
  saveRoiView_ = makePopupHost(content);
  languageView_ = makePopupHost(content);
  if (env_.makeLanguageViewController)
    languageViewController_ = env_.makeLanguageViewController(languageView_);
  advertisementView_ = makePopupHost(content);
}

// These are the hosts that layout() centres in the content. The connection host is not among them
// because it covers the preview instead.
std::vector<QWidget*> MainPopups::centredHosts() const {
  return {updateView_.data(), settingView_.data(), saveRoiView_.data(), languageView_.data(),
          advertisementView_.data()};
}

QWidget* MainPopups::connectController() {
  // Made once, on first use. Without a factory, an empty QWidget in the connection host takes its
  // place.
  if (!connectController_) {
    connectController_ = env_.makeConnectController ? env_.makeConnectController(popupView_)
                                                    : new QWidget(popupView_);
    connectController_->setObjectName("ConnectController");
  }
  return connectController_;
}

void MainPopups::setupConnectionContent() {
  QWidget* content = connectController();
  // Removes every other direct widget child of the host, so the connection content is the only one
  // left. The fade animations are QObjects, not widgets, so this search leaves them alone.
  for (QWidget* child : popupView_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (child != content) child->setParent(nullptr), child->deleteLater();
  content->setParent(popupView_);
  content->setGeometry(popupView_->rect());
  content->show();
}

void MainPopups::fitConnectionContent() {
  if (connectController_) connectController_->setGeometry(popupView_->rect());
}

void MainPopups::layout(const QRect& preview, int contentWidth, int height) {
  popupView_->setGeometry(preview);
  fitConnectionContent();
  // A fixed 440×320 box centred in the content; for example, a 1200×800 content gives (380, 240,
  // 440, 320).
  QRect middle(contentWidth / 2 - 220, height / 2 - 160, 440, 320);
  for (QWidget* host : centredHosts()) host->setGeometry(middle);
  // The language and settings popups keep their own size, centred.
  for (auto [host, popup] : {std::pair{languageView_.data(), languageViewController_.data()},
                             std::pair{settingView_.data(), settingViewController_.data()}}) {
    if (!popup) continue;
    QSize size = popup->size();
    // A 500×400 popup in a 1200×800 content puts its host at (350, 200). The popup is moved to (0,
    // 0) so that it fills its host exactly.
    host->setGeometry(contentWidth / 2 - size.width() / 2, height / 2 - size.height() / 2,
                      size.width(), size.height());
    popup->move(0, 0);
  }
}

void MainPopups::toggleHost(QWidget* host) {
  if (!host) return;
  // Flips the host's visibility. It is raised only when it becomes visible.
  host->setVisible(host->isHidden());
  // A popup shows above the connection view, which is raised whenever the state changes.
  if (host->isVisible()) host->raise();
}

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
  // With no company record, or no closure to fetch one, the badge keeps whatever visibility it
  // already has.
  if (company) {
    const auto& notification = company->data.notification;
    if (!notification) {
      views_.notify->hide();
    } else {
      QVariant stored = env_.defaults->object("NotificationId");
      // The badge counts as seen only when the stored "NotificationId" is a string equal to the
      // notification's id. A notification without an id is therefore never seen and always
      // animates.
      bool seen = stored.isValid() && stored.typeId() == QMetaType::QString && notification->_id &&
                  stored.toString().toStdString() == *notification->_id;
      if (seen)
        views_.notify->hide();
      else
        startNotifyAnimation();
    }
  }
}

void MainPopups::onClickNotify() {
  debugLine("onClickNotify");
  // The animation stops even when there turns out to be no notification to open.
  stopNotifyAnimation();
  std::optional<CompanyModel> company =
      env_.companyModel ? env_.companyModel() : std::optional<CompanyModel>();
  if (!company || !company->data.notification) return;
  const NotificationModel& notification = *company->data.notification;
  // Stores the id so that showNotification() hides the badge from now on.
  if (notification._id)
    env_.defaults->set("NotificationId", QString::fromStdString(*notification._id));
  if (notification.content) hooks_.openAddress(*notification.content, "notification");
}

void MainPopups::startNotifyAnimation() {
  debugLine("startNotifyAnimation");
  views_.notify->show();
  // An existing layer is kept, so repeated calls never stack a second animation.
  if (notifyAnimationLayer_) return;
  views_.notifyImage->clear();
  QList<QPixmap> frames;
  // Frames icon_notification0001 to icon_notification0012. Images that fail to load are left out
  // rather than ending the sequence.
  for (int i = 1; i <= 12; ++i) {
    QPixmap frame = ImageAssets::named(QString::asprintf("icon_notification%04d", i));
    if (!frame.isNull()) frames.push_back(frame);
  }
  notifyAnimationLayer_ = ImageSequenceAnimation::addImageSequenceAnimation(
      frames, 1.0f, views_.notifyImage->rect(), views_.notifyImage);
  notifyAnimationLayer_->show();
}

void MainPopups::stopNotifyAnimation() {
  debugLine("stopNotifyAnimation");
  if (!notifyAnimationLayer_) return;
  // Deleting the layer removes it and its animation together; the still icon then takes its place.
  delete notifyAnimationLayer_.data();
  notifyAnimationLayer_ = nullptr;
  views_.notifyImage->setPixmap(ImageAssets::named("icon_notification"));
}

bool MainPopups::isNotifyAnimating() const {
  if (!notifyAnimationLayer_) return false;
  auto* animation = notifyAnimationLayer_->findChild<ImageSequenceAnimation*>();
  return animation && animation->isRunning();
}

// ---- closing them all, the dimming and the connection pane ----

bool MainPopups::closeAllPopups() {
  // The connection host is not in this list, so it stays as it is. The notification badge,
  // however, is hidden along with the popups.
  for (QWidget* host : {views_.notify.data(), settingView_.data(), saveRoiView_.data(),
                        languageView_.data(), advertisementView_.data(), updateView_.data()})
    if (host) host->hide();
  // An edit in progress is cancelled through the window's hook before the simple layout is asked
  // for.
  if (env_.viewModel->editMode->value() != EditMode::none) hooks_.cancelEdit();
  // The simple layout takes the window's place a moment later; until then the answer is no.
  auto done = std::make_shared<bool>(false);
  hooks_.afterDelay(0.1, [this, done] {
    hooks_.showSimpleLayout();
    *done = true;
  });
  return *done;
}

double MainPopups::alphaOf(const QWidget* view) {
  // A null view reads as 0, while a widget the window never dimmed reads as 1.
  if (!view) return 0;
  if (auto* button = qobject_cast<const CustomButton*>(view)) return button->alphaValue();
  if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect()))
    return effect->opacity();
  return 1.0;
}

void MainPopups::setAlpha(QWidget* view, double alpha) {
  if (!view) return;
  // Buttons keep their own alpha value. Other widgets get an opacity effect that is made once,
  // owned by the widget, and reused after that.
  if (auto* button = qobject_cast<CustomButton*>(view)) return button->setAlphaValue(alpha);
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
  if (!effect) {
    effect = new QGraphicsOpacityEffect(view);
    view->setGraphicsEffect(effect);
  }
  effect->setOpacity(alpha);
}

void MainPopups::showConnectionPopup() {
  if (views_.basePosition) views_.basePosition->expand();
  // The bump makes any pending delayed hide from hideConnectionPopup() give up, even when the host
  // is already showing.
  ++popupGeneration_;
  popupView_->raise();
  if (!popupView_->isHidden()) return;
  // setAlpha must run before the animation is built: it creates the effect that graphicsEffect()
  // returns for the animation to drive.
  setAlpha(popupView_, 0.0);
  popupView_->show();
  auto* fade = new QPropertyAnimation(popupView_->graphicsEffect(), "opacity", popupView_);
  fade->setDuration(300);
  fade->setEndValue(1.0);
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void MainPopups::hideConnectionPopup() {
  if (views_.basePosition) views_.basePosition->scheduleCollapse(2.0);
  uint64_t generation = ++popupGeneration_;
  if (popupView_->isHidden()) return;
  // Re-applying the current opacity creates the effect if the host had none (alphaOf gives 1.0
  // then) without changing what is shown.
  setAlpha(popupView_, alphaOf(popupView_));
  auto* fade = new QPropertyAnimation(popupView_->graphicsEffect(), "opacity", popupView_);
  fade->setDuration(300);
  fade->setEndValue(0.0);
  fade->start(QAbstractAnimation::DeleteWhenStopped);
  // Hidden when the fade has run, unless the popup was asked for again meanwhile.
  hooks_.afterDelay(0.3, [this, generation] {
    // Example: a hide at generation 5, followed by a show within 0.3 s that raises it to 6, makes
    // this body see 5 ≠ 6 and leave the host up.
    if (generation != popupGeneration_) return;
    popupView_->hide();
    setAlpha(popupView_, 1.0);
  });
}

// ---- the popups in their hosts ----

void MainPopups::setupPopupControllers() {
  std::weak_ptr<bool> weak = alive_;
  // Each close hides its host, while the window exists.
  auto hider = [weak](QPointer<QWidget> host) {
    return [weak, host] {
      auto alive = weak.lock();
      // The host is held by a QPointer, so a close after either the window or the host is gone
      // does nothing.
      if (alive && *alive && host) host->hide();
    };
  };
  // Starts from the record popup's own environment, then points its camera, view model, config and
  // defaults at the window's.
  SaveRoiViewController::Environment record = env_.saveRoi;
  record.camera = env_.camera;
  record.viewModel = env_.viewModel;
  record.config = env_.config;
  record.defaults = env_.defaults;
  saveRoi_ = new SaveRoiViewController(record, saveRoiView_);
  saveRoi_->closeAction = hider(saveRoiView_.data());
  (new QHBoxLayout(saveRoiView_))->addWidget(saveRoi_);
  saveRoiView_->layout()->setContentsMargins(0, 0, 0, 0);

  if (env_.advertisement) {
    advertisement_ = new AdvertisementViewController(*env_.advertisement, advertisementView_);
    advertisement_->closeAction = hider(advertisementView_.data());
    (new QHBoxLayout(advertisementView_))->addWidget(advertisement_);
    advertisementView_->layout()->setContentsMargins(0, 0, 0, 0);
  }

  // Escape closes each popup as its own Cancel or close does.
  QPointer<UpdateController> update = updateController_;
  escapeKey.add(updateView_, [update] {
    // With the Cancel button hidden, Escape acts as OK; otherwise it acts as Cancel.
    if (update) update->cancelButton->isHidden() ? update->onClickOK() : update->onClickCancel();
  });
  escapeKey.add(settingView_, [this] {
    // Only a SettingViewController has its own close. A host holding any other content is simply
    // hidden.
    if (auto* c = qobject_cast<SettingViewController*>(settingViewController_.data()))
      c->onClickClose();
    else if (settingView_)
      settingView_->hide();
  });
  escapeKey.add(saveRoiView_, [this] { saveRoi_->onClickClose(); });
  escapeKey.add(languageView_, [this] {
    if (auto* c = qobject_cast<LanguageViewController*>(languageViewController_.data()))
      c->onClickClose();
    else if (languageView_)
      languageView_->hide();
  });
  escapeKey.add(advertisementView_, [this] {
    if (advertisement_) advertisement_->onClickCenterClose();
  });
  escapeKey.addPanel(views_.navigator, [this] { hooks_.closeNavigator(); });

  if (updateController_) {
    // This is captured raw, so the alive flag must be checked before it is used.
    updateController_->displayHandle = [this, weak](bool show) {
      auto alive = weak.lock();
      if (alive && *alive) showUpdatePopup(show);
    };
    updateController_->adAction = [this, weak] {
      auto alive = weak.lock();
      if (alive && *alive) toggleAdvertisementPopup();
    };
  }
}

void MainPopups::toggleSaveRoiPopup(bool saveState) {
  if (!saveRoi_ || !saveRoiView_) return;
  // The state is stored before the visibility check, so a call that only hides the popup still
  // changes the state it will show in next time.
  saveRoi_->isSaveState = saveState;
  if (!saveRoiView_->isHidden()) {
    saveRoiView_->hide();
    return;
  }
  saveRoiView_->raise();
  saveRoiView_->show();  // the popup's appearance captures or shows its record
}

void MainPopups::showUpdatePopup(bool show) {
  if (!updateView_) return;
  uint64_t generation = ++updateFadeGeneration_;
  if (show) {
    // Showing leaves the simple layout first and starts from zero opacity. Only a hide schedules
    // the final hide and the reset of opacity to 1.
    if (hooks_.isSimpleMode()) hooks_.leaveSimpleLayout();
    setAlpha(updateView_, 0.0);
    updateView_->raise();
    updateView_->show();
  } else {
    if (updateView_->isHidden()) return;
    setAlpha(updateView_, alphaOf(updateView_));
  }
  auto* fade = new QPropertyAnimation(updateView_->graphicsEffect(), "opacity", updateView_);
  fade->setDuration(300);
  fade->setEndValue(show ? 1.0 : 0.0);
  fade->start(QAbstractAnimation::DeleteWhenStopped);
  if (show) return;
  // Hidden once the fade has run, unless the popup was asked for again meanwhile.
  hooks_.afterDelay(0.3, [this, generation] {
    // The host is also checked here, because it may have been destroyed during the 0.3 s wait.
    if (generation != updateFadeGeneration_ || !updateView_) return;
    updateView_->hide();
    setAlpha(updateView_, 1.0);
  });
}

void MainPopups::toggleAdvertisementPopup() {
  if (!advertisement_ || !advertisementView_) return;
  QPointer<QWidget> host = advertisementView_.data();
  // The controller decides when the callback runs. The callback flips the host's visibility, and
  // only while the host still exists.
  advertisement_->presentCurrentAdvertisement([host] {
    if (host) host->setVisible(host->isHidden());
  });
}

}  // namespace corvane
