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
  // Why a version check says nothing of what is offered.
  enum class CheckFailure {
    unreachable,  // no answer came: the server could not be reached
    errorAnswer,  // the server answered with an error status
    unreadable,   // the answer is no version answer (no JSON, no "data", no link)
  };
  // The version check failed (`httpStatus`: the server's, when it answered; `detail`, when
  // given, a line under the message). The button tries again.
  void setCheckFailed(CheckFailure failure, int httpStatus = 0, const QString& detail = QString());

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
