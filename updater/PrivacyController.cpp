#include "PrivacyController.h"

#include <QVBoxLayout>
#include <cerrno>
#include <utility>

#include "ErrorController.h"
#include "LanguageManager.h"
#include "update/FirmwareFile.h"

namespace updater {

PrivacyController::PrivacyController(QWidget* parent) : QWidget(parent) {
  auto& language = LanguageManager::shared();
  QString text = QString::fromStdString(language.localized("updater_privacy_text_name"));
  textLabel = new QLabel(this);
  textLabel->setWordWrap(true);
  textLabel->setTextFormat(Qt::RichText);
  // 16-point text with lines 24 apart.
  textLabel->setText(
      "<div style=\"font-family: 'Helvetica Neue', Helvetica, sans-serif;"
      " font-size: 16px; line-height: 24px;\">" +
      text.toHtmlEscaped() + "</div>");
  textLabel->setProperty("plainText", text);
  reasonLabel = new QLabel(this);
  reasonLabel->setWordWrap(true);
  reasonLabel->setTextFormat(Qt::PlainText);
  reasonLabel->setHidden(true);
  adviceLabel = new QLabel(this);
  adviceLabel->setWordWrap(true);
  adviceLabel->setTextFormat(Qt::PlainText);
  adviceLabel->setText(QString::fromStdString(language.localized(adviceKey({}))));
  // The button does what the text asks: start the update again.
  settingButton =
      new QPushButton(QString::fromStdString(language.localized("updater_try_again_name")), this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(48, 24, 48, 24);
  layout->addStretch();
  layout->addWidget(textLabel);
  layout->addSpacing(8);
  layout->addWidget(reasonLabel);
  layout->addSpacing(8);
  layout->addWidget(adviceLabel);
  layout->addSpacing(16);
  layout->addWidget(settingButton, 0, Qt::AlignHCenter);
  layout->addStretch();
  connect(settingButton, &QPushButton::clicked, this, [this] { onClickSetting(); });
}

void PrivacyController::setReason(const std::string& reason) {
  QString line = ErrorController::reasonLine(reason);
  reasonLabel->setText(line);
  reasonLabel->setHidden(line.isEmpty());
  adviceLabel->setText(
      QString::fromStdString(LanguageManager::shared().localized(adviceKey(reason))));
}

std::string PrivacyController::adviceKey(const std::string& reason) {
  // The framework ends a failed copy's reason with what the write met, in these words.
  using qd4718::FirmwareFile;
  const std::pair<int, const char*> advice[] = {{ENOSPC, "updater_privacy_full_name"},
                                                {EROFS, "updater_privacy_read_only_name"},
                                                {EACCES, "updater_privacy_permission_name"},
                                                {ENOENT, "updater_privacy_not_mounted_name"}};
  for (const auto& [error, key] : advice)
    if (reason.ends_with(FirmwareFile::writeProblem(error))) return key;
  // No room, with a file an earlier copy left that could not be removed: that file is in the way.
  if (reason.find(FirmwareFile::kLeftoverKept) != std::string::npos)
    return "updater_privacy_leftover_name";
  // A volume pulled during the copy: what to do is what a volume gone needs.
  if (reason.ends_with(FirmwareFile::kRemoved)) return "updater_privacy_not_mounted_name";
  return "updater_privacy_other_name";
}

void PrivacyController::onClickSetting() {
  if (action) action();
}

}  // namespace updater
