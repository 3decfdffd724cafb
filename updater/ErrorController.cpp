/*
 * Shows the end page of a version check or an update: a picture drawn in code, a message, an
 * optional detail line and one button whose click runs whatever `action` the flow has set.
 * setFinished, setFailed and setCheckFailed each set the picture, message, detail and button text
 * together, so the last one called decides the whole page.
 */
#include "ErrorController.h"

#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include "LanguageManager.h"

namespace updater {

namespace {

// The two pictures: a green tick in a ring, or a red cross in a ring.
QPixmap icon(bool finished) {
  // The 6-pixel pen is centred on the ring's edge, so the ring inset by 6 (6 to 90) paints from 3
  // to 93 and stays inside the 96-pixel square.
  const int size = 96;
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QColor colour = finished ? QColor(0x34, 0xc7, 0x59) : QColor(0xe5, 0x39, 0x35);
  p.setPen(QPen(colour, 6));
  p.drawEllipse(QRectF(6, 6, size - 12, size - 12));
  if (finished) {
    p.drawPolyline(QPolygonF({QPointF(28, 50), QPointF(43, 64), QPointF(69, 34)}));
  } else {
    p.drawLine(QPointF(34, 34), QPointF(62, 62));
    p.drawLine(QPointF(62, 34), QPointF(34, 62));
  }
  return pixmap;
}

}  // namespace

ErrorController::ErrorController(QWidget* parent) : QWidget(parent) {
  imageView = new QLabel(this);
  imageView->setAlignment(Qt::AlignCenter);
  messageLabel = new QLabel(this);
  messageLabel->setAlignment(Qt::AlignCenter);
  messageLabel->setWordWrap(true);
  messageLabel->setStyleSheet("font-size: 18px;");
  detailLabel = new QLabel(this);
  detailLabel->setAlignment(Qt::AlignCenter);
  detailLabel->setWordWrap(true);
  // Hidden until setDetail gets text, so an empty detail takes no room in the layout.
  detailLabel->setHidden(true);
  actionButton = new QPushButton(this);
  actionButton->setMinimumWidth(140);
  auto* layout = new QVBoxLayout(this);
  // The stretches above and below keep the block centred vertically.
  layout->addStretch();
  layout->addWidget(imageView);
  layout->addWidget(messageLabel);
  layout->addWidget(detailLabel);
  layout->addSpacing(16);
  layout->addWidget(actionButton, 0, Qt::AlignHCenter);
  layout->addStretch();
  connect(actionButton, &QPushButton::clicked, this, [this] { onClickActionButton(); });
}

void ErrorController::setImage(const QString& name) {
  imageName_ = name;
  // Any name other than "icon_finish" draws the red cross.
  imageView->setPixmap(icon(name == "icon_finish"));
}

void ErrorController::setFinished(const QString& name) {
  setImage("icon_finish");
  messageLabel->setText(name + " firmware is latest version.");
  setDetail(QString());
  actionButton->setText("Close");
}

void ErrorController::setFailed(const QString& name, const QString& detail) {
  setDetail(detail);
  setImage("icon_unfinish");
  messageLabel->setText("An error occurred during the installation of " + name +
                        " firmware.\n Please reconnect the camera and try again.");
  actionButton->setText("Reinstall");
}

void ErrorController::setCheckFailed(CheckFailure failure, int httpStatus, const QString& detail) {
  setDetail(detail);
  setImage("icon_unfinish");
  const auto& language = LanguageManager::shared();
  auto text = [&](const char* key) { return QString::fromStdString(language.localized(key)); };
  switch (failure) {
    case CheckFailure::unreachable:
      messageLabel->setText(text("updater_check_unreachable_name"));
      break;
    case CheckFailure::errorAnswer:
      // arg fills the localized text's lowest-numbered % marker with the status, e.g. 404.
      messageLabel->setText(text("updater_check_error_answer_name").arg(httpStatus));
      break;
    case CheckFailure::unreadable:
      messageLabel->setText(text("updater_check_unreadable_name"));
      break;
  }
  actionButton->setText(
      QString::fromStdString(LanguageManager::shared().localized("updater_try_again_name")));
}

void ErrorController::setDetail(const QString& detail) {
  detailLabel->setText(detail);
  detailLabel->setHidden(detail.isEmpty());
}

QString ErrorController::reasonLine(const std::string& reason) {
  QString line = QString::fromStdString(reason).trimmed();
  // An empty or all-blank reason stays empty, which setDetail then hides; " disk full " becomes
  // "Disk full.", while "Done!" keeps its own ending.
  if (line.isEmpty()) return line;
  line[0] = line[0].toUpper();
  if (!line.endsWith('.') && !line.endsWith('!') && !line.endsWith('?')) line += '.';
  return line;
}

void ErrorController::onClickActionButton() {
  // With no action set, a click does nothing.
  if (action) action();
}

}  // namespace updater
