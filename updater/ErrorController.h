#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <string>

namespace updater {

// The end page of a check or an update that did not install: "latest version" (finished),
// "install error" (failed) or a version check that got no answer, with one button whose action
// the flow sets. A failure's reason stands in a line under the message.
class ErrorController : public QWidget {
  Q_OBJECT
 public:
  explicit ErrorController(QWidget* parent = nullptr);

  void setFinished(const QString& name);
  // `detail`, when given, says what went wrong (a line under the message).
  void setFailed(const QString& name, const QString& detail = QString());
  // The version check got no answer: the server could not be reached (`detail`: how it
  // failed). The button tries again.
  void setCheckFailed(const QString& detail = QString());

  // A reason as a line of the page: a sentence, with a capital and a full stop.
  static QString reasonLine(const std::string& reason);
  void onClickActionButton();

  // The picture shown: "icon_finish" or "icon_unfinish".
  QString imageName() const { return imageName_; }

  std::function<void()> action;

  QLabel* imageView;
  QLabel* messageLabel;
  QLabel* detailLabel;
  QPushButton* actionButton;

 private:
  void setImage(const QString& name);
  void setDetail(const QString& detail);
  QString imageName_;
};

}  // namespace updater
