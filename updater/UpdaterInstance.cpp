#include "UpdaterInstance.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "LanguageManager.h"
#include "LogManager.h"
#include "qt/WindowSystem.h"
#include "util/SignalQuitter.h"

namespace updater {

UpdaterInstance::UpdaterInstance(corvane::SingleInstance::Environment environment)
    : instance_(std::move(environment)) {}

std::optional<int> UpdaterInstance::start() {
  using Start = corvane::SingleInstance::Start;
  switch (instance_.start()) {
    case Start::first:
      // At once, so that a start at the same instant finds someone to wait for.
      instance_.listen();
      return std::nullopt;
    case Start::unchecked:
      return std::nullopt;
    case Start::answered:
      UPDATER_LOG_INFO("[Updater] An updater runs already: its window comes forward");
      return 0;
    case Start::interrupted:
      UPDATER_LOG_INFO("[Updater] The start ended by a signal");
      return 0;
    case Start::busy:
      break;
  }
  UPDATER_LOG_ERROR("[Updater] An updater runs already and does not answer");
  const auto& language = LanguageManager::shared();
  QMessageBox box(QMessageBox::Information,
                  QString::fromStdString(language.localized("updater_window_title_name")),
                  QString::fromStdString(language.localized("updater_already_running_name")));
  // A quit does not end a dialog's own loop before the program's loop runs.
  corvane::SignalQuitter::whenSignalled(&box, [&box] { box.reject(); });
  if (!corvane::SignalQuitter::received()) box.exec();
  return 1;
}

void UpdaterInstance::serve(QWidget* window) {
  corvane::SingleInstance::Handlers handlers;
  QPointer<QWidget> target(window);
  handlers.activate = [target] {
    if (!target) return;
    if (target->isMinimized()) target->showNormal();
    // A compositor hides a minimised window without a word and lets no window raise itself:
    // the window mapped anew is a new one to it, which it shows in front.
    const auto abilities =
        platform::WindowSystem::of(QGuiApplication::platformName().toStdString());
    if (!abilities.reportsMinimise && target->isVisible()) target->hide();
    target->show();
    target->raise();
    target->activateWindow();
  };
  instance_.serve(std::move(handlers));
}

}  // namespace updater
