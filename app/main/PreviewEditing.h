#pragma once

#include <QPoint>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "camera/VerticalFovMode.h"
#include "main/RoiEditor.h"

class QKeyEvent;
class QMenu;
class QWidget;

namespace corvane {

class AnalysisFacade;
class BasePositionView;
class BorderView;
class CameraManager;
class ConfigManager;
class ControlBoardViewModel;
class LogManager;
class PreviewMouseAdaptor;

// Editing on the main window's preview: the ROI editor wired to the camera, the overlay and the
// settings; the mouse adaptor; the keys that nudge or delete the rectangle being edited; the
// context menu as one table of actions; and the field-of-view and ignore-area editors with
// their OK and Cancel. It owns the editor and the editing state; it works on the views it is
// given and asks the window, through its hooks, for what the window holds. Main thread only.
class PreviewEditing {
 public:
  // The slice of the window's environment the editing uses.
  struct Environment {
    CameraManager* camera = nullptr;
    ControlBoardViewModel* viewModel = nullptr;
    ConfigManager* config = nullptr;
    LogManager* logger = nullptr;
  };

  // The views the editing works on.
  struct Views {
    // The window's content widget: the menus' parent and the mouse adaptor's owner.
    QWidget* host = nullptr;
    QPointer<QWidget> content;  // holds the preview and the badge
    QPointer<QWidget> preview;
    QPointer<QWidget> badge;  // the "powered by" picture
    QPointer<BorderView> overlay;
    QPointer<BasePositionView> basePosition;
    QPointer<QWidget> fovButtons;
  };
  // What the editing asks of the window; the window connects them.
  struct Hooks {
    // A short note over the picture.
    std::function<void(const QString&)> showNote;
    // The website command (a press on the badge).
    std::function<void()> menuWebsite;
    // Whether the window shows the simple layout, and the way back from it.
    std::function<bool()> isSimpleMode;
    std::function<void()> leaveSimpleLayout;
    // Frame pixels per view pixel of the preview, across and down.
    std::function<QSizeF()> viewMultiple;
    // Runs work on the main queue after some seconds, while the window exists.
    std::function<void(double seconds, std::function<void()> work)> afterDelay;
  };

  // `alive` is the window's: menu actions run only while it holds true.
  PreviewEditing(Environment environment, Views views, Hooks hooks, std::weak_ptr<bool> alive);

  // Wires the editor and installs the mouse adaptor on the preview.
  void setupRoiEditing();
  PreviewMouseAdaptor* previewMouse() const { return previewMouse_; }

  // The gesture and selection state of editing on the preview (frame coordinates).
  RoiEditor& roiEditor() { return roiEditor_; }
  const RoiEditor& roiEditor() const { return roiEditor_; }
  // Shows the menu; the default runs it at the pointer until an item is chosen.
  std::function<void(QMenu&, QPoint)> popUpContextMenu;

  // ---- read-backs of the facade's rectangles ----
  void updateBannerIconArea();
  void updateFocusRect();
  // Keeps the focus or picture-in-picture rectangle (camera pixels) in the settings.
  void saveFocusRect(const QRectF& rect);

  // The display mode or its fit changed: the focus rectangle is read back, and the selection
  // goes where the mode shows no rectangles to pick.
  void displayModeChanged();
  void fitModeChanged();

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
  // The base-position button opens the field-of-view editor from the field of view now.
  void beginFovEdit();
  // The ignore areas deleted during the ignore-area edit, in the order deleted; the edit's
  // Cancel puts them back.
  const std::vector<QRectF>& deletedIgnoreRects() const { return ignoreRectsTempDel_; }
  void keepDeletedIgnoreRect(const QRectF& area) { ignoreRectsTempDel_.push_back(area); }
  // The field of view when the editor opened, and the one it shows now.
  VerticalFovMode currentCameraFov() const { return currentCameraFov_; }
  VerticalFovMode tempCameraFov() const { return tempCameraFov_; }

 private:
  CameraManager& cameraManager() const { return *env_.camera; }
  ControlBoardViewModel& controlBoardViewModel() const { return *env_.viewModel; }
  std::shared_ptr<AnalysisFacade> facade() const;
  void debugLine(const char* function, const std::string& message = "");

  Environment env_;
  Views views_;
  Hooks hooks_;
  std::weak_ptr<bool> alive_;
  RoiEditor roiEditor_;
  std::vector<QRectF> ignoreRectsTempDel_;
  VerticalFovMode currentCameraFov_ = VerticalFovMode::mid, tempCameraFov_ = VerticalFovMode::mid;
  bool roiArea_ = false;  // the preview reports pointer moves
  PreviewMouseAdaptor* previewMouse_ = nullptr;
};

}  // namespace corvane
