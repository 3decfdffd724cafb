/*
 * A dimmed layer that covers its parent widget's whole rect and takes every mouse click, with a
 * panel centred on it. setup loads a model and picks the buttons: the cancel and OK pair in
 * confirm mode, otherwise the single confimButton_, plus an optional link-styled row below. Every
 * button and Escape go through answer, which clears the model, tells the presenter, refreshes the
 * FocusScope key hold and only then runs the model's handler. The parent is watched through an
 * event filter so the alert follows its resizes, and a reparent moves the filter, the geometry and
 * the key hold to the new parent.
 */
#include "shell/AlertController.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <algorithm>
#include <vector>

#include "i18n/Localized.h"
#include "shell/AlertManager.h"
#include "shell/ShellStyle.h"
#include "widgets/CustomButton.h"
#include "widgets/FocusScope.h"
#include "widgets/NamedColors.h"

namespace corvane {

namespace {

// The panel's size without the extra row; layoutPanel adds kOtherRowHeight when that row shows.
constexpr int kPanelWidth = 420;
constexpr int kPanelHeight = 190;
// The extra row's widget starts at kPanelHeight - 8 = 182 and is kOtherRowHeight - 8 = 32 high, so
// it ends at 214, inside the 230-high grown panel.
constexpr int kOtherRowHeight = 40;
constexpr int kButtonWidth = 120;
constexpr int kButtonHeight = 32;

}  // namespace

// Hidden from the start, so nothing shows before a model is set; the parent's Resize events are
// filtered from here on, so the alert follows them.
AlertController::AlertController(QWidget* parent) : CustomView(QRect(), parent) {
  setObjectName("AlertController");
  hide();
  viewDidLoad();
  if (parent) {
    watchedParent_ = parent;
    parent->installEventFilter(this);
  }
  // With no parent this makes no hold; a hold is made when a ParentChange gives the alert a host.
  holdKeysOn(parent);
}

// keys_ is also a QObject child of this alert, but deleting it here in the body removes it before
// QObject tears down the buttons it refers to, and the deletion unparents it, so it is not
// destroyed twice.
AlertController::~AlertController() { delete keys_; }

// Made with no parent, so there is no watched parent and no key hold until it is reparented.
AlertController* AlertController::instantiate() { return new AlertController(); }

void AlertController::viewDidLoad() {
  // The dimmed layer takes every click, so the window beneath cannot be used.
  disableMouseEvent = true;
  setColor(NamedColors::color("black50Color"));

  panel_ = ShellStyle::panel(QRect(0, 0, kPanelWidth, kPanelHeight), this);
  messageLabel_ = ShellStyle::label(QRect(24, 20, kPanelWidth - 48, 100), QString(), panel_);
  messageLabel_->setObjectName("messageLabel");
  messageLabel_->setWordWrap(true);
  messageLabel_->setAlignment(Qt::AlignCenter);

  // With these constants the buttons' top is 190 - 32 - 24 = 134.
  const int buttonsTop = kPanelHeight - kButtonHeight - 24;
  buttonStackView_ = new QWidget(panel_);
  buttonStackView_->setObjectName("buttonStackView");
  buttonStackView_->setGeometry(0, buttonsTop, kPanelWidth, kButtonHeight);
  const int gap = 16;
  // Centres the pair with a 16-pixel gap: (420 - 240 - 16) / 2 = 82, so cancel spans 82 to 202 and
  // OK spans 218 to 338.
  const int left = (kPanelWidth - 2 * kButtonWidth - gap) / 2;
  cancelButton_ = ShellStyle::button(QRect(left, 0, kButtonWidth, kButtonHeight),
                                     localizedText("button_cancel_name"), buttonStackView_);
  cancelButton_->setObjectName("cancelButton");
  okButton_ = ShellStyle::button(QRect(left + kButtonWidth + gap, 0, kButtonWidth, kButtonHeight),
                                 localizedText("button_ok_name"), buttonStackView_);
  okButton_->setObjectName("okButton");

  // Centred at x = 150 and placed directly in the panel rather than in the stack, so setup can
  // show it while the stack is hidden.
  confimButton_ = ShellStyle::button(
      QRect((kPanelWidth - kButtonWidth) / 2, buttonsTop, kButtonWidth, kButtonHeight),
      localizedText("button_ok_name"), panel_);
  confimButton_->setObjectName("confimButton");

  otherButtonView_ = new QWidget(panel_);
  otherButtonView_->setObjectName("otherButtonView");
  otherButtonView_->setGeometry(0, kPanelHeight - 8, kPanelWidth, kOtherRowHeight - 8);
  otherButton_ = new QPushButton(otherButtonView_);
  otherButton_->setObjectName("otherButton");
  otherButton_->setFlat(true);
  otherButton_->setGeometry(24, 0, kPanelWidth - 48, kOtherRowHeight - 12);
  otherButton_->setCursor(Qt::PointingHandCursor);
  otherButton_->setStyleSheet("QPushButton { color: rgb(40, 150, 245); border: none; }");
  // Shown only by a setup whose model asks for it.
  otherButtonView_->hide();

  // The connections use this alert as their context, so they end when the alert is destroyed.
  connect(cancelButton_, &QAbstractButton::clicked, this, [this] { onClickCancel(); });
  connect(okButton_, &QAbstractButton::clicked, this, [this] { onClickOK(); });
  connect(confimButton_, &QAbstractButton::clicked, this, [this] { onClickConfirm(); });
  connect(otherButton_, &QAbstractButton::clicked, this, [this] { onClickOtherConfirm(); });
  layoutPanel();
}

void AlertController::setup(const AlertSetupModel& model) {
  model_ = model;
  messageLabel_->setText(model.message);
  const bool confirm = model.mode == AlertMode::confirm;
  buttonStackView_->setVisible(confirm);
  // Exactly one of the two button groups is visible after each setup.
  confimButton_->setVisible(!confirm);
  // An empty title in the model falls back to the localized default.
  cancelButton_->setTitle(model.cancelButtonString.isEmpty() ? localizedText("button_cancel_name")
                                                             : model.cancelButtonString);
  okButton_->setTitle(model.okButtonString.isEmpty() ? localizedText("button_ok_name")
                                                     : model.okButtonString);
  confimButton_->setTitle(localizedText("button_ok_name"));
  if (model.showOtherButton) {
    otherButton_->setText(model.otherMessage.value_or(QString()));
    otherButtonView_->show();
  } else {
    otherButtonView_->hide();
  }
  // Must follow the row's show or hide, because the panel's height depends on whether that row is
  // visible.
  layoutPanel();
  // Keys go to the alert's own default button, not to a control beneath it; when the alert is
  // answered they go back where they were.
  if (keys_) keys_->update();
  defaultButton()->setFocus(Qt::OtherFocusReason);
}

QWidget* AlertController::defaultButton() const {
  // With no model the single button is the default, the same as for a plain alert.
  return model_ && model_->mode == AlertMode::confirm ? okButton_ : confimButton_;
}

void AlertController::holdKeysOn(QWidget* host) {
  // Not at once: a key it sent on may be what moved the alert.
  if (keys_) keys_->deleteLater();
  // A null host only drops the old hold: keys stay free until a later reparent.
  if (!host) return;
  keys_ = new FocusScope(
      host, {host},
      [this]() -> FocusScope::Scope {
        // The scope callback is asked again at each update(); setup and answer call update() after
        // changing model_, so the hold is released while no model is shown.
        if (!model_) return {};
        return {{this}, true, true, defaultButton()};
      },
      this);
}

void AlertController::answer(const std::function<void(AlertSetupModel&)>& respond) {
  // Before any setup, or on a repeated click after an answer, this does nothing.
  if (!model_) return;
  AlertSetupModel model = std::move(*model_);
  // The model is cleared before the handler runs, so a handler that calls setup for a new alert
  // keeps its new model.
  model_.reset();
  if (presenter_) presenter_->alertDidAnswer(this);
  // After the reset the scope is empty, so the keys are released before the handler runs.
  if (keys_) keys_->update();
  respond(model);
}

void AlertController::onClickCancel() {
  answer([](AlertSetupModel& m) {
    if (m.confirmHandler) m.confirmHandler(false);
  });
}

void AlertController::onClickOK() {
  answer([](AlertSetupModel& m) {
    if (m.confirmHandler) m.confirmHandler(true);
  });
}

// The single button answers like OK, so a plain alert's confirmHandler receives true.
void AlertController::onClickConfirm() { onClickOK(); }

void AlertController::onClickOtherConfirm() {
  answer([](AlertSetupModel& m) {
    if (m.otherConfirmHandler) m.otherConfirmHandler();
  });
}

void AlertController::keyPressEvent(QKeyEvent* event) {
  // Every key other than Escape, and Escape when no model is shown, goes to the base class.
  if (event->key() != Qt::Key_Escape || !model_) return CustomView::keyPressEvent(event);
  if (model_->mode == AlertMode::confirm)
    onClickCancel();
  else
    onClickConfirm();
  event->accept();
}

bool AlertController::focusNextPrevChild(bool next) {
  // The candidates come in a fixed order (cancel, OK, confim, other), and only the visible,
  // enabled, tab-focusable ones are kept.
  std::vector<QWidget*> buttons;
  for (QWidget* b :
       {static_cast<QWidget*>(cancelButton_.data()), static_cast<QWidget*>(okButton_.data()),
        static_cast<QWidget*>(confimButton_.data()), static_cast<QWidget*>(otherButton_.data())})
    if (b && b->isVisible() && b->isEnabled() && (b->focusPolicy() & Qt::TabFocus))
      buttons.push_back(b);
  if (buttons.empty()) return CustomView::focusNextPrevChild(next);
  const auto at = std::find(buttons.begin(), buttons.end(), QApplication::focusWidget());
  const size_t n = buttons.size();
  // When the focus is not on one of the buttons, the start index makes Tab land on the first and
  // Backtab on the last: with n = 3, next gives (2 + 1) % 3 = 0 and previous gives (0 + 2) % 3 =
  // 2.
  size_t i = at == buttons.end() ? (next ? n - 1 : 0) : size_t(at - buttons.begin());
  i = next ? (i + 1) % n : (i + n - 1) % n;
  buttons[i]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

void AlertController::layoutPanel() {
  // isVisibleTo(panel_) still gives the right answer while the alert itself is hidden. In a 1000 x
  // 700 alert the panel sits at (290, 255), or at (290, 235) when it is 230 high.
  const int height = kPanelHeight + (otherButtonView_->isVisibleTo(panel_) ? kOtherRowHeight : 0);
  panel_->setGeometry((width() - kPanelWidth) / 2, (this->height() - height) / 2, kPanelWidth,
                      height);
}

void AlertController::resizeEvent(QResizeEvent* event) {
  CustomView::resizeEvent(event);
  layoutPanel();
}

bool AlertController::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride && model_) {
    // Return and Escape answer the alert, even where the window binds them to an action.
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
      // Accepting the override keeps the window's shortcut from firing, so the key comes to the
      // alert as an ordinary key press; this happens only while a model is shown.
      event->accept();
      return true;
    }
  }
  if (event->type() == QEvent::ParentChange) {
    // The alert covers the whole content of the window it is presented on, also after resizes.
    if (watchedParent_) watchedParent_->removeEventFilter(this);
    watchedParent_ = parentWidget();
    if (watchedParent_) {
      watchedParent_->installEventFilter(this);
      setGeometry(watchedParent_->rect());
    }
    // A null parent leaves no filter and no key hold.
    holdKeysOn(watchedParent_);
  }
  return CustomView::event(event);
}

bool AlertController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watchedParent_ && event->type() == QEvent::Resize)
    setGeometry(watchedParent_->rect());
  // The base result is passed on, so the parent still handles its own resize.
  return CustomView::eventFilter(watched, event);
}

}  // namespace corvane
