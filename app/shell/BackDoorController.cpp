/*
 * Builds the hidden diagnostics window and keeps it in step with the camera. Environment::process
 * wires the window to the program's shared camera, USB, player and log managers, and
 * windowController makes the one window from that environment. The constructor builds the widgets
 * first and then binds them: each camera observable pushes its current value at once and every
 * later change. The Video/Image choice only reaches the player when Open file is clicked. Export
 * asks for a path, writes the logs there and reports the outcome in a message box.
 */
#include "shell/BackDoorController.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "Bundle.h"
#include "SystemInfo.h"
#include "camera/CameraManager.h"
#include "camera/PlayerManager.h"
#include "camera/USBManager.h"
#include "log/LogManager.h"
#include "shell/CustomWindow.h"
#include "shell/PlayerController.h"
#include "util/LogArchivePanel.h"

namespace corvane {

BackDoorController::Environment BackDoorController::Environment::process() {
  Environment env;
  env.camera = &CameraManager::shared();
  env.usb = &USBManager::shared();
  env.player = &PlayerManager::shared();
  env.logger = &LogManager::shared();
  env.osVersion = platform::SystemInfo::osVersionText();
  // A bundle without a short version leaves the version field empty instead of failing.
  env.studioVersion = platform::Bundle::main().shortVersion().value_or("");
  env.selectLogArchivePath = [](QWidget* parent) {
    return LogArchivePanel::selectLogArchivePath(parent);
  };
  env.showPlayerWindow = [] {
    // On the main window's screen, as this window.
    const QWidget* main = nullptr;
    // The last CustomWindow among the top-level widgets wins; with none, `main` stays null and
    // showWindow gets no window to open over.
    for (QWidget* window : QApplication::topLevelWidgets())
      if (dynamic_cast<CustomWindow*>(window)) main = window;
    PlayerController::windowController().showWindow(main);
  };
  // The commentary's Info lines: on the terminal only when the log's commentary is asked for.
  env.standardOutput = [](const std::string& line) { CV_LOG_INFO(line); };
  return env;
}

// Created on first call; every later call returns the same controller, built from the process
// environment.
SharedWindow<BackDoorController>& BackDoorController::windowController() {
  // Never destroyed: the window lives until the program ends.
  static auto* window = new SharedWindow<BackDoorController>(
      [] { return std::make_unique<BackDoorController>(Environment::process()); });
  return *window;
}

BackDoorController::BackDoorController(Environment environment, QWidget* parent)
    : QWidget(parent), env_(std::move(environment)) {
  // buildViews must run before viewDidLoad, which reads and binds the widgets it creates.
  setWindowTitle(QStringLiteral("Diagnostics"));
  setMinimumWidth(420);
  buildViews();
  viewDidLoad();
}

BackDoorController::~BackDoorController() = default;

int BackDoorController::cameraIndex(const std::vector<std::string>& names,
                                    const std::string& current) {
  auto last = std::find(names.rbegin(), names.rend(), current);
  // Searching from the end finds the last match; the distance from rend counts back to a forward
  // index. For names {"A","B","A"} and current "A", the match is rbegin, rend - rbegin is 3, and 3
  // - 1 gives index 2. No match, or an empty list, gives 0.
  return last == names.rend() ? 0 : int(names.rend() - last) - 1;
}

void BackDoorController::buildViews() {
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  macosLabel = new QLabel(this);
  studioVersionLabel = new QLineEdit(this);
  cameraVersionLabel = new QLineEdit(this);
  fpsLabel = new QLineEdit(this);
  selvoFPSLabel = new QLineEdit(this);
  cameraMenu = new QComboBox(this);
  cameraMenu->setMinimumWidth(240);
  form->addRow(QStringLiteral("System:"), macosLabel);
  form->addRow(QStringLiteral("Studio version:"), studioVersionLabel);
  form->addRow(QStringLiteral("Camera firmware:"), cameraVersionLabel);
  form->addRow(QStringLiteral("Capture FPS:"), fpsLabel);
  form->addRow(QStringLiteral("Analysis FPS:"), selvoFPSLabel);
  form->addRow(QStringLiteral("Camera:"), cameraMenu);
  layout->addLayout(form);

  auto* source = new QHBoxLayout;
  videoModeButton = new QRadioButton(QStringLiteral("Video"), this);
  imageModeButton = new QRadioButton(QStringLiteral("Image"), this);
  auto* pair = new QButtonGroup(this);
  pair->setExclusive(true);
  pair->addButton(videoModeButton);
  pair->addButton(imageModeButton);
  openFileButton = new QPushButton(QStringLiteral("Open file"), this);
  source->addWidget(videoModeButton);
  source->addWidget(imageModeButton);
  source->addStretch(1);
  source->addWidget(openFileButton);
  layout->addLayout(source);

  exportButton = new QPushButton(QStringLiteral("Export logs"), this);
  layout->addWidget(exportButton, 0, Qt::AlignLeft);
  layout->addStretch(1);

  // Return and Enter press the button with the focus, as Space does.
  for (QPushButton* button : {openFileButton, exportButton}) button->setAutoDefault(true);

  connect(videoModeButton, &QAbstractButton::clicked, this, [this] { onClickVideoModeButton(); });
  connect(imageModeButton, &QAbstractButton::clicked, this, [this] { onClickImageModeButton(); });
  connect(openFileButton, &QAbstractButton::clicked, this, [this] { onClickOpenFile(); });
  connect(exportButton, &QAbstractButton::clicked, this, [this] { onClickExport(); });
}

void BackDoorController::viewDidLoad() {
  // The OS line is a QLabel and is left out; only the four line edits are restyled.
  for (QLineEdit* field : {fpsLabel, selvoFPSLabel, cameraVersionLabel, studioVersionLabel}) {
    field->setReadOnly(true);
    // A value to read and copy, not a control: the mouse selects it, Tab passes it by.
    field->setFocusPolicy(Qt::ClickFocus);
    // Read like labels, yet the text can still be selected and copied for a report.
    field->setFrame(false);
    QPalette palette = field->palette();
    // Painting the field's base in the window colour hides the edit background together with the
    // removed frame.
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    field->setPalette(palette);
  }
  studioVersionLabel->setText(QString::fromStdString(env_.studioVersion));
  macosLabel->setText(QString::fromStdString(env_.osVersion));
  // Without a USB manager the firmware field stays empty.
  cameraVersionLabel->setText(env_.usb ? QString::fromStdString(env_.usb->firmwareVersion())
                                       : QString());
  // The radio buttons start from the player's current mode; no player counts as video.
  const bool image = env_.player && env_.player->mode->value() == PlayerMode::image;
  videoModeButton->setChecked(!image);
  imageModeButton->setChecked(image);
  // An empty camera list is no stop for the keyboard: it shows nothing to choose.
  cameraMenu->setEnabled(false);
  // With no camera nothing is bound: the FPS fields stay empty and the camera menu stays disabled.
  if (!env_.camera) return;

  // Each listener holds the window weakly and is applied at once to the current value.
  QPointer<BackDoorController> self(this);
  CameraManager& camera = *env_.camera;
  // Each listener is held by the camera's observables, which may outlive this window, so every one
  // checks the QPointer before touching a widget.
  camera.inReading->bindAndNotify([self](bool reading) {
    if (self)
      self->openFileButton->setText(reading ? QStringLiteral("Stop") : QStringLiteral("Open file"));
  });
  camera.FPS->bindAndNotify([self](int64_t fps) {
    if (!self) return;
    self->fpsLabel->setText(QString::number(fps));
    // The analysis rate is shown against the capture rate it is bounded by.
    self->showAnalysisFPS();
  });
  camera.selvoFPS->bindAndNotify([self](int64_t) {
    if (self) self->showAnalysisFPS();
  });
  // The menu is rebuilt from scratch on every device list change and enabled only when at least
  // one device is listed. The selection is redone without logging, since the name itself did not
  // change.
  camera.cameraDevices->bindAndNotify([self](const std::vector<platform::CaptureDevice>& devices) {
    if (!self) return;
    self->cameraMenu->clear();
    for (const auto& device : devices)
      self->cameraMenu->addItem(QString::fromStdString(device.localizedName));
    self->cameraMenu->setEnabled(self->cameraMenu->count() > 0);
    self->selectCurrentDevice(false);
  });
  // Only a change of the device name is logged; binding fires once at load, so the first name is
  // logged too.
  camera.currentDeviceName->bindAndNotify([self](const std::string&) {
    if (self) self->selectCurrentDevice(true);
  });
}

void BackDoorController::showAnalysisFPS() {
  // Example: analysis at 45 and capture at 30 shows 30. It reads env_.camera unchecked; it is only
  // reached through the listeners, which are bound only when a camera is set.
  const int64_t shown = std::min(env_.camera->selvoFPS->value(), env_.camera->FPS->value());
  selvoFPSLabel->setText(QString::number(shown));
}

void BackDoorController::selectCurrentDevice(bool print) {
  const std::string name = env_.camera->currentDeviceName->value();
  std::vector<std::string> names;
  // The names come from the same device list the menu was filled from, so an index from
  // cameraIndex matches a menu entry.
  for (const auto& device : env_.camera->cameraDevices->value())
    names.push_back(device.localizedName);
  const int index = cameraIndex(names, name);
  // Commentary for the log, not the terminal: a plain start writes only warnings and errors there.
  if (print && env_.logger) {
    env_.logger->info("deviceName: " + name, __FILE__, __func__, __LINE__);
    env_.logger->info("cameraIndex: " + std::to_string(index), __FILE__, __func__, __LINE__);
  }
  // Guards the empty list, where cameraIndex still gives 0 but the menu has no entry.
  if (index < cameraMenu->count()) cameraMenu->setCurrentIndex(index);
}

void BackDoorController::onClickVideoModeButton() {
  // Both buttons are set by hand, although the exclusive button group would also clear the other
  // one.
  videoModeButton->setChecked(true);
  imageModeButton->setChecked(false);
}

void BackDoorController::onClickImageModeButton() {
  imageModeButton->setChecked(true);
  videoModeButton->setChecked(false);
}

void BackDoorController::onClickOpenFile() {
  // The mode is taken from the radio buttons only now, just before the player window shows.
  if (env_.player)
    env_.player->setMode(videoModeButton->isChecked() ? PlayerMode::video : PlayerMode::image);
  if (env_.showPlayerWindow) env_.showPlayerWindow();
}

void BackDoorController::onClickExport() {
  std::optional<QString> location =
      env_.selectLogArchivePath ? env_.selectLogArchivePath(this) : std::nullopt;
  // A missing path picker counts as a cancel.
  if (!location) {
    if (env_.standardOutput) env_.standardOutput("File selection was canceled");
    return;
  }
  if (env_.standardOutput) env_.standardOutput("file selected: " + location->toStdString());
  // Without a logger the chosen path is only echoed and no dialog appears.
  if (!env_.logger) return;
  // As after any save dialog, the user hears where the file went, or why it did not.
  std::string reason;
  const bool written = env_.logger->exportLogs(location->toStdString(), &reason);
  auto* box = new QMessageBox(this);
  // open() shows the box window-modal without blocking, and WA_DeleteOnClose frees it once it is
  // dismissed.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowTitle(QStringLiteral("Export logs"));
  if (written) {
    box->setIcon(QMessageBox::Information);
    box->setText(QStringLiteral("The logs were exported to %1").arg(*location));
  } else {
    box->setIcon(QMessageBox::Warning);
    box->setText(QStringLiteral("The logs could not be exported to %1").arg(*location));
    // The reason text is the one exportLogs wrote; the success box has no informative text.
    box->setInformativeText(QString::fromStdString(reason));
  }
  box->open();
}

}  // namespace corvane
