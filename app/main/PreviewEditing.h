#pragma once

#include <QPoint>
#include <QRectF>
#include <memory>
#include <string>

#include "camera/VerticalFovMode.h"
#include "main/RoiEditor.h"

class QKeyEvent;
class QMenu;
class QWidget;

namespace corvane {

class AnalysisFacade;
class CameraManager;
class ConfigManager;
class ControlBoardViewModel;
class LogManager;
class MainController;
class PreviewMouseAdaptor;

// Editing on the main window's preview: the ROI editor wired to the camera, the overlay and the
// settings; the mouse adaptor; the keys that nudge or delete the rectangle being edited; the
// context menu as one table of actions; and the field-of-view and ignore-area editors with
// their OK and Cancel. Part of the main window, over its widget tree and its editor state.
// Main thread only.
class PreviewEditing {
 public:
  // The slice of the window's environment the editing uses.
  struct Environment {
    CameraManager* camera = nullptr;
    ControlBoardViewModel* viewModel = nullptr;
    ConfigManager* config = nullptr;
    LogManager* logger = nullptr;
  };

  // `alive` is the window's: menu actions and delayed work run only while it holds true.
  PreviewEditing(MainController& window, Environment environment, std::weak_ptr<bool> alive);

  // Wires the window's editor and installs the mouse adaptor on the preview.
  void setupRoiEditing();
  PreviewMouseAdaptor* previewMouse() const { return previewMouse_; }

  // ---- read-backs of the facade's rectangles ----
  void updateBannerIconArea();
  void updateFocusRect();
  // Keeps the focus or picture-in-picture rectangle (camera pixels) in the settings.
  void saveFocusRect(const QRectF& rect);

  // The arrow keys nudge the rectangle being edited by 5 frame pixels; forward delete removes
  // it.
  void keyDown(QKeyEvent* event);

  // ---- the mouse and the context menu ----
  // The editor's view of the camera, the board and the settings, as they are now.
  void fillRoiEditorContext();
  // A right press inside the preview: the selection steps, then the menu at `global`.
  void rightMouseDown(RoiEditor::Point point, QPoint global);
  // The menu for what the right press found, titled "Contextual menu".
  QMenu* makeContextMenu(const RoiEditor::MenuTarget& target, QWidget* parent);
  void menuTrack();
  void menuPin();
  void menuDelete();
  void menuDetectBody();
  void menuDetectOnce();
  void menuAutoTrack();
  void menuCleanAll();
  void menuTrackAll();
  void menuUntrackAll();
  void menuTransform();
  void menuSetProtectArea();
  void menuAddTag();

  // ---- the field-of-view and ignore-area editors ----
  void onClickFOV1();
  void onClickFOV2();
  void onClickFOV3();
  void changeCameraFov(VerticalFovMode mode);
  void onClickEditOK();
  void onClickEditCancel();
  // Puts back the ignore areas deleted during the ignore-area edit, in the order deleted.
  void restoreIgnoreRects();
  void showFovEditor(bool show);

 private:
  CameraManager& cameraManager() const { return *env_.camera; }
  ControlBoardViewModel& controlBoardViewModel() const { return *env_.viewModel; }
  std::shared_ptr<AnalysisFacade> facade() const;
  void debugLine(const char* function, const std::string& message = "");

  MainController& window_;
  Environment env_;
  std::weak_ptr<bool> alive_;
  PreviewMouseAdaptor* previewMouse_ = nullptr;
};

}  // namespace corvane
