#include "shell/WindowStart.h"

#include "i18n/Localized.h"
#include "log/LogManager.h"
#include "shell/AlertManager.h"

namespace corvane {

void WindowStart::refuse(const QString& title, const std::string& why) {
  CV_LOG_ERROR("the window \"" + title.toStdString() + "\" cannot be opened: " + why);
  AlertManager& alerts = AlertManager::shared();
  alerts.showMessage(localizedText("error_msg_window_not_opened").arg(title));
  // The alert is over the main window, which another window of the program may cover.
  if (AlertController* alert = alerts.alertController(); alert && alert->isVisible()) {
    alert->window()->raise();
    alert->window()->activateWindow();
  }
}

}  // namespace corvane
