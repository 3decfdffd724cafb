#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <string>

namespace updater {

// Shown when the audio firmware could not be written to the audio device's volume: says what
// stood in the way, what the user can do about that very thing, and starts the update again.
// There is no settings pane on Linux that grants a program access to a volume: what the user
// does here is make the volume writable (plug it in again, free space, mount it writable) and
// try again.
class PrivacyController : public QWidget {
  Q_OBJECT
 public:
  explicit PrivacyController(QWidget* parent = nullptr);

  // Why the copy failed (the volume not mounted, read-only, full), as the framework says it;
  // shown as a line, followed by the advice for that reason. Empty hides the line.
  void setReason(const std::string& reason);
  void onClickSetting();
  // The language table's key of the advice for a reason.
  static std::string adviceKey(const std::string& reason);

  QLabel* textLabel;
  QLabel* reasonLabel;
  QLabel* adviceLabel;
  QPushButton* settingButton;
  // What the button does (the main controller sets it to start the update again).
  std::function<void()> action;
};

}  // namespace updater
