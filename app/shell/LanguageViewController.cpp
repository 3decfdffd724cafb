/*
 * A small popup that lists the languages and, on OK, starts the program again in the chosen one.
 * Environment gathers the shared services and callbacks the controller uses, so a caller can hand
 * in others. The constructor builds the views at once. OK first compares the chosen table with the
 * one in force through LanguageRestart::isChange, then asks for confirmation in an alert; only an
 * accepted alert stores the choice, starts the program anew and calls terminate. Close, and an
 * unchanged choice, only run closeAction, which the owner sets.
 */
#include "shell/LanguageViewController.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>

#include "Workspace.h"
#include "i18n/LanguageManager.h"
#include "i18n/Localized.h"
#include "qt/UserDefaults.h"
#include "shell/AlertManager.h"
#include "shell/LanguageRestart.h"
#include "shell/LanguagePopUpButton.h"
#include "shell/RelaunchArguments.h"
#include "shell/ShellStyle.h"
#include "widgets/CustomButton.h"
#include "widgets/CustomView.h"

namespace corvane {

namespace {

constexpr int kWidth = 360;
constexpr int kHeight = 190;

}  // namespace

// The process's shared instances; a caller can build its own Environment instead.
LanguageViewController::Environment LanguageViewController::Environment::process() {
  Environment env;
  env.languages = &LanguageManager::shared();
  env.defaults = &platform::UserDefaults::shared();
  env.workspace = &platform::Workspace::shared();
  // The alert service is asked for on first use: it needs the main window's controller,
  // which may be making this popup.
  env.alerts = nullptr;
  // Read when the restart happens, not now: the lambda calls RelaunchArguments::process only when
  // apply runs.
  env.relaunchArguments = [] { return RelaunchArguments::process(); };
  env.terminate = [] { QCoreApplication::quit(); };
  return env;
}

LanguageViewController::LanguageViewController(Environment environment, QWidget* parent)
    : QWidget(parent), env_(std::move(environment)) {
  setObjectName("LanguageViewController");
  // The fixed size every child rectangle below is measured from.
  resize(kWidth, kHeight);
  viewDidLoad();
}

void LanguageViewController::viewDidLoad() {
  backgroundView_ = ShellStyle::panel(QRect(0, 0, kWidth, kHeight), this);
  titleLabel_ =
      ShellStyle::label(QRect(24, 18, kWidth - 80, 30), localizedText("menu_help_language_name"),
                        backgroundView_, 15, true);
  titleLabel_->setObjectName("titleLabel");
  // 28 wide at kWidth - 44 = 316, so its right edge sits at 344, 16 from the panel's edge, as it
  // is from the top.
  closeButton_ =
      ShellStyle::tabButton(QRect(kWidth - 44, 16, 28, 28), QStringLiteral("✕"), backgroundView_);
  closeButton_->setObjectName("closeButton");
  languagePullDownButton_ = new LanguagePopUpButton(backgroundView_);
  languagePullDownButton_->setGeometry(24, 66, kWidth - 48, 32);
  // Centred: (360 - 120) / 2 = 120 across, and 190 - 58 = 132 down, so its bottom edge is 26 above
  // the panel's.
  okButton_ = ShellStyle::button(QRect((kWidth - 120) / 2, kHeight - 58, 120, 32),
                                 localizedText("button_ok_name"), backgroundView_);
  okButton_->setObjectName("okButton");

  connect(okButton_, &QAbstractButton::clicked, this, [this] { onClickOk(); });
  connect(closeButton_, &QAbstractButton::clicked, this, [this] { onClickClose(); });
  connect(languagePullDownButton_, &QComboBox::activated, this,
          [this] { onClickLanguagePullDownButton(); });
  // From the keyboard: the list first (it has the focus when the popup opens), OK, then close.
  QWidget::setTabOrder(languagePullDownButton_, okButton_);
  QWidget::setTabOrder(okButton_, closeButton_);
  setupLanguageList();
}

void LanguageViewController::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Only Return or Enter while the list has the focus becomes OK; every other key, and Enter on
  // another control, takes the default handling.
  if (!enter || !languagePullDownButton_->hasFocus()) return QWidget::keyPressEvent(event);
  // A held key repeats: only its first press clicks, so one press gives one confirmation alert.
  if (!event->isAutoRepeat()) okButton_->click();
  event->accept();
}

void LanguageViewController::setupLanguageList() {
  // Without a language manager the list is not filled here.
  if (!env_.languages) return;
  // Each language is named in the language the program shows now.
  const std::string locale = LanguageChoice::displayLocale(env_.languages->collatorIdentifier());
  languagePullDownButton_->reload(*env_.languages, [&locale](const std::string& code) {
    return LanguageChoice::displayName(code, locale);
  });
}

void LanguageViewController::onClickOk() {
  // The language in force again: nothing to restart for.
  if (!LanguageRestart::isChange(
          languagePullDownButton_->selectedTable(),
          env_.languages ? env_.languages->currentTablePath() : std::nullopt)) {
    onClickClose();
    return;
  }
  // Looked up only now, when it is needed, unless the environment brought one.
  AlertManager& alerts = env_.alerts ? *env_.alerts : AlertManager::shared();
  QPointer<LanguageViewController> self(this);
  alerts.showAlert(localizedText("menu_restart_desc"), [self, &alerts](bool accepted) {
    // A refused alert, or a popup destroyed while the alert was open, changes nothing.
    if (!accepted || !self) return;
    const Environment& env = self->env_;
    std::string why;
    // On failure nothing was stored or started; the reason is shown and this instance keeps
    // running with the popup still open.
    if (!LanguageRestart::apply(self->languagePullDownButton_->selectedTable(), env.defaults,
                                env.languages, env.workspace, env.relaunchArguments, &why)) {
      alerts.showMessage(localizedText("alert_language_not_saved").arg(QString::fromStdString(why)));
      return;
    }
    // Reached once the choice is stored, whether or not the new start succeeded: this instance
    // then ends.
    if (env.terminate) env.terminate();
  });
}

void LanguageViewController::onClickClose() {
  if (closeAction) closeAction();
}

}  // namespace corvane
