/*
 * Connects the preview's ROI editing to the camera manager, the analysis facade, the overlay and
 * the settings. Rectangles are handled in frame pixels: the facade's focus, picture-in-picture and
 * banner rectangles are read back into the editor, and the focus rectangle is normalised into the
 * settings, while keys, menu actions and the OK and Cancel buttons write through the facade.
 * Before the editor decides on a key or a right press, and before its track and delete commands,
 * fillRoiEditorContext copies the current camera, board and settings values into the editor's
 * context. The field-of-view edit keeps both the mode it opened with and the mode it shows. Ignore
 * areas deleted during an edit are kept so that Cancel can put them back.
 */
#include "main/PreviewEditing.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

#include "OutlineBudget.h"
#include "camera/AnalysisFacade.h"
#include "camera/CameraManager.h"
#include "config/ConfigManager.h"
#include "config/RectPoint.h"
#include "controlboard/ControlBoardViewModel.h"
#include "i18n/Localized.h"
#include "log/LogManager.h"
#include "main/BasePositionView.h"
#include "main/MainWindowGeometry.h"
#include "main/PreviewMouseAdaptor.h"
#include "main/WindowFrameKeys.h"
#include "render/BorderView.h"

namespace corvane {

namespace {

using Geometry = MainWindowGeometry;

// Looks the key up in the localized strings and converts it for Qt; the menu labels and the notes
// go through it.
QString text(const char* key) { return QString::fromStdString(localized(key)); }

// "{{x, y}, {w, h}}", the standard text form of a rectangle.
std::string rectText(const QRectF& r) {
  // With %g, whole values print without a decimal point, so 1280 gives "1280" and 0.5 gives "0.5".
  auto n = [](double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return std::string(buffer);
  };
  return "{{" + n(r.x()) + ", " + n(r.y()) + "}, {" + n(r.width()) + ", " + n(r.height()) + "}}";
}

}  // namespace

// Only stores its parts; the editor's callbacks and the mouse adaptor exist only once
// setupRoiEditing has run.
PreviewEditing::PreviewEditing(Environment environment, Views views, Hooks hooks,
                               std::weak_ptr<bool> alive)
    : env_(std::move(environment)),
      views_(std::move(views)),
      hooks_(std::move(hooks)),
      alive_(std::move(alive)) {}

// Every caller tests the result for null before using it.
std::shared_ptr<AnalysisFacade> PreviewEditing::facade() const { return cameraManager().manager(); }

void PreviewEditing::debugLine(const char* function, const std::string& message) {
  // __LINE__ here is always this line, not the caller's; only the function name passed in tells
  // the calls apart.
  env_.logger->debug(message, __FILE__, function, __LINE__);
}

// ---- read-backs of the facade's rectangles ----

void PreviewEditing::updateBannerIconArea() {
  CameraManager& camera = cameraManager();
  // A 360 camera returns at once and leaves bannerPositionY and bannerIconArea as they were.
  if (camera.is360Camera()) return;
  std::shared_ptr<AnalysisFacade> manager = facade();
  if (!manager) return;
  AnalysisFacade::IntRect r = manager->GetViewMoveIconRect();
  // The band's row comes from the icon rectangle, the frame width and the banner aspect ratio; if
  // none results, both fields keep their old values.
  auto position = Geometry::bannerPositionY(r.y, r.height, camera.cameraFormat().width,
                                            camera.bannerAspectRatio);
  if (!position) return;
  roiEditor_.bannerPositionY = *position;
  roiEditor_.bannerIconArea =
      RoiEditor::Rect{double(r.x), double(r.y), double(r.width), double(r.height)};
}

void PreviewEditing::saveFocusRect(const QRectF& r) {
  CameraFormat format = cameraManager().cameraFormat();
  // A zero-sized format would divide by zero below, so nothing is stored.
  if (format.width == 0 || format.height == 0) return;
  double wmin = double(env_.config->minRectSideLength);
  // The minimum height is the configured side length while a transform runs and 180 frame pixels
  // otherwise; the minimum width is always the configured one.
  double hmin = roiEditor_.isStartTransform ? wmin : 180.0;
  double W = format.width, H = format.height;
  // Example: a 1920x1080 frame, r = (192, 108, 96, 90) and a configured minimum of 100 outside a
  // transform give nx = 0.1, ny = 0.1, nw = 100 / 1920 ≈ 0.052 and nh = 180 / 1080 ≈ 0.167.
  double nx = r.x() / W, ny = r.y() / H;
  double nw = std::max(r.width(), wmin) / W, nh = std::max(r.height(), hmin) / H;
  Display mode = cameraManager().displayMode->value();
  // Only the focus and presentation modes have a stored rectangle; every other mode leaves target
  // null and stores nothing.
  std::vector<RectPoint>* target = mode == Display::focus          ? &env_.config->manualFocusRect
                                   : mode == Display::presentation ? &env_.config->presentRect
                                                                   : nullptr;
  // Only the first stored quad is replaced; an empty list stays empty rather than growing.
  if (!target || target->empty()) return;
  // The corners run clockwise from the top left, as fractions of the frame.
  target->front() = RectPoint(nx, ny, nx + nw, ny, nx + nw, ny + nh, nx, ny + nh);
}

void PreviewEditing::updateFocusRect() {
  // Pointer moves are reported from the preview from now on, and roiArea_ records that.
  if (views_.preview) views_.preview->setMouseTracking(true);
  roiArea_ = true;
  Display mode = cameraManager().displayMode->value();
  if (mode == Display::focus || mode == Display::presentation) {
    if (std::shared_ptr<AnalysisFacade> manager = facade()) {
      AnalysisFacade::IntRect r =
          mode == Display::focus ? manager->GetFocusManualRect() : manager->GetPipManualRect();
      // A -1 in any field skips the save and leaves focusOriRect at its last value.
      if (r.x != -1 && r.y != -1 && r.width != -1 && r.height != -1) {
        saveFocusRect(QRectF(r.x, r.y, r.width, r.height));
        // The conversion uses the frame width and the mirror setting; if it gives no value,
        // focusOriRect stays as it was.
        if (auto rect = Geometry::focusRect(r.x, r.y, r.width, r.height,
                                            cameraManager().cameraFormat().width,
                                            controlBoardViewModel().mirror->value()))
          roiEditor_.focusOriRect = {rect->x(), rect->y(), rect->width(), rect->height()};
      }
    }
  }
  const RoiEditor::Rect& f = roiEditor_.focusOriRect;
  // Logged in every mode, including when nothing was read back.
  debugLine("updateFocusRect", "focusOriRect: " + rectText(QRectF(f.x, f.y, f.width, f.height)));
}

void PreviewEditing::displayModeChanged() {
  // The read-back comes first, so the focus rectangle already fits the new mode when the selection
  // changes.
  updateFocusRect();
  Display mode = cameraManager().displayMode->value();
  if (mode == Display::focus || mode == Display::topDown) roiEditor_.selectRect(false, -1);
  // Both modes with a manual rectangle arm the focus transform, so keyDown can nudge focusOriRect
  // without any ROI transform.
  if (mode == Display::focus || mode == Display::presentation)
    roiEditor_.isStartFocusTransform = true;
}

void PreviewEditing::fitModeChanged() {
  updateFocusRect();
  if (cameraManager().displayMode->value() == Display::focus) roiEditor_.selectRect(false, -1);
}

// ---- the keys ----

void PreviewEditing::keyDown(QKeyEvent* event) {
  // A key that edits a ROI acts on the one just drawn when nothing else was picked since.
  const bool editKey =
      event && (WindowFrameKeys::nudged(QRectF(0, 0, 1, 1), event->key()) != QRectF(0, 0, 1, 1) ||
                WindowFrameKeys::isDelete(event->key()));
  // With no transform running, an edit key first refreshes the context and lets the editor select
  // the newest rectangle, so the checks below see that selection.
  if (editKey && !roiEditor_.isStartTransform) {
    fillRoiEditorContext();
    roiEditor_.selectFreshRect();
  }
  // A tracked rectangle is selected without a transform: the keys can only delete it.
  if (editKey && !roiEditor_.isStartTransform && roiEditor_.isTrackedSelected) {
    // Any other edit key on a tracked rectangle ends in the return below and does nothing.
    if (WindowFrameKeys::isDelete(event->key())) {
      menuDelete();
      roiEditor_.selectRect(false, -1);
    }
    return;
  }
  const bool roiEdit = roiEditor_.isStartTransform;
  // Without a ROI transform or the focus transform armed, keys do nothing here.
  if (!event || (!roiEdit && !roiEditor_.isStartFocusTransform)) return;
  std::shared_ptr<AnalysisFacade> manager = facade();
  if (!manager) return;
  int key = event->key();
  // The ROI transform comes first: when both are on, the selected ROI moves and the focus
  // rectangle does not.
  const RoiEditor::Rect& edited = roiEdit ? roiEditor_.selectOriRect : roiEditor_.focusOriRect;
  // The editKey test above depends on nudged returning its input unchanged for keys that are not
  // arrows.
  QRectF rect =
      WindowFrameKeys::nudged(QRectF(edited.x, edited.y, edited.width, edited.height), key);
  if (WindowFrameKeys::isDelete(key)) menuDelete();
  // The facade takes whole frame pixels; lround rounds halves away from zero, so 12.5 becomes 13.
  auto x = int(std::lround(rect.x())), y = int(std::lround(rect.y()));
  auto w = int(std::lround(rect.width())), h = int(std::lround(rect.height()));
  if (roiEdit) {
    manager->SetTransformingRect(x, y, w, h);
  } else {
    // Only the focus path also stores the normalised rectangle in the settings.
    manager->SetFocusModeManualRect(x, y, w, h);
    saveFocusRect(rect);
  }
  // Read back, so repeated presses add up.
  roiEditor_.updateSelectOriRect();
  // updateFocusRect reads the facade's rectangle again and saves that, so the settings end up with
  // what the facade kept.
  updateFocusRect();
}

// ---- the field-of-view and ignore-area editors ----

void PreviewEditing::onClickFOV1() {
  debugLine("onClickFOV1");
  // Each of the three buttons only picks a mode; changeCameraFov records it as the one shown,
  // which OK and Cancel compare with the mode at opening.
  changeCameraFov(VerticalFovMode::top);
}

void PreviewEditing::onClickFOV2() {
  debugLine("onClickFOV2");
  changeCameraFov(VerticalFovMode::mid);
}

void PreviewEditing::onClickFOV3() {
  debugLine("onClickFOV3");
  changeCameraFov(VerticalFovMode::down);
}

void PreviewEditing::changeCameraFov(VerticalFovMode mode) {
  tempCameraFov_ = mode;
  // Applied at once; OK keeps it, and Cancel sets currentCameraFov_ back.
  cameraManager().verticalFov->setValue(mode);
  // A 180-degree picture changes its whole frame with the field of view: its rectangles go.
  if (!cameraManager().is360Camera())
    if (auto manager = facade()) manager->ClearAllRect();
}

void PreviewEditing::onClickEditOK() {
  debugLine("onClickEditOK");
  CameraManager& camera = cameraManager();
  ControlBoardViewModel& model = controlBoardViewModel();
  std::shared_ptr<AnalysisFacade> manager = facade();
  if (model.editMode->value() == EditMode::fov) {
    // Rectangles are cleared only when the confirmed mode differs from the one at opening.
    if (tempCameraFov_ != currentCameraFov_) {
      camera.verticalFov->setValue(tempCameraFov_);
      if (manager) manager->ClearAllRect();
    }
    // The facade's content offset becomes the datum that a later Cancel returns to, and the
    // temporary offset resets.
    if (manager) camera.editOffsetDatumPoint = int64_t(manager->getContentOffset());
    roiEditor_.tempEditOffset = 0;
  }
  model.editMode->setValue(EditMode::none);
  // OK passes true where Cancel passes false.
  if (manager) manager->EndIgnoreAreaEditing(true);
  roiEditor_.selectRect(false, -1);
  // Without auto tracking, one face detection is asked for after the edit.
  if (!camera.isAutoTracking->value()) camera.isFaceAutoDetect->setValue(true);
  // Confirmed: the areas deleted during the edit stay deleted.
  ignoreRectsTempDel_.clear();
}

void PreviewEditing::onClickEditCancel() {
  debugLine("onClickEditCancel");
  CameraManager& camera = cameraManager();
  ControlBoardViewModel& model = controlBoardViewModel();
  std::shared_ptr<AnalysisFacade> manager = facade();
  if (model.editMode->value() == EditMode::fov) {
    if (currentCameraFov_ != tempCameraFov_) camera.verticalFov->setValue(currentCameraFov_);
    // The content offset goes back to the datum stored by the last OK.
    if (manager) manager->setContentOffset(int(camera.editOffsetDatumPoint));
    roiEditor_.tempEditOffset = 0;
  }
  model.editMode->setValue(EditMode::none);
  if (manager) manager->EndIgnoreAreaEditing(false);
  roiEditor_.selectRect(false, -1);
  // The facade drops the edit with the next frame; the deleted areas go back after it.
  hooks_.afterDelay(0.1, [this] { restoreIgnoreRects(); });
}

void PreviewEditing::restoreIgnoreRects() {
  // With nothing deleted there are no facade calls and no edit-mode refresh.
  if (ignoreRectsTempDel_.empty()) return;
  if (std::shared_ptr<AnalysisFacade> manager = facade()) {
    // Re-added in the order deleted, each turned from x, y, width, height into int left, top,
    // right, bottom, truncated toward zero.
    for (const QRectF& r : ignoreRectsTempDel_)
      manager->AddIgnoreNewRect(int(r.left()), int(r.top()), int(r.left() + r.width()),
                                int(r.top() + r.height()));
    // Closes the ignore-area editing with true, as OK does.
    manager->EndIgnoreAreaEditing(true);
  }
  ControlBoardViewModel& model = controlBoardViewModel();
  // Storing the same value again lets the edit-mode controls refresh.
  model.editMode->setValue(model.editMode->value());
  ignoreRectsTempDel_.clear();
}

void PreviewEditing::showFovEditor(bool show) {
  // The views are shown or hidden even without a facade; only the facade calls are skipped.
  if (views_.basePosition) views_.basePosition->setHidden(!show);
  if (views_.fovButtons) views_.fovButtons->setHidden(!show);
  std::shared_ptr<AnalysisFacade> manager = facade();
  if (!manager) return;
  if (show) {
    // The reference line is drawn only for a 360 camera, and normal rectangles are off while the
    // editor shows; hiding it turns the small video window on and leaves rectangle drawing as it
    // was.
    manager->enableDrawRefLine(cameraManager().is360Camera());
    manager->enableDrawRect(false);
  } else {
    manager->enableSmallVideoWindow(true);
  }
}

// ---- the mouse on the preview and its context menu ----

void PreviewEditing::setupRoiEditing() {
  // Each callback goes through this object, so the editor reaches the facade as it is at call
  // time; a destroyed overlay is skipped through its QPointer.
  roiEditor_.facade = [this] { return facade(); };
  roiEditor_.setSelectedRectId = [this](int64_t id) {
    if (views_.overlay) views_.overlay->setSelectedRectId(id);
  };
  roiEditor_.setHoveringRectId = [this](int64_t id) {
    if (views_.overlay) views_.overlay->setHoveringRectId(id);
  };
  roiEditor_.updateFocusRect = [this] { updateFocusRect(); };
  roiEditor_.updateBannerIconArea = [this] { updateBannerIconArea(); };
  roiEditor_.saveFocusRect = [this](const RoiEditor::Rect& r) {
    saveFocusRect(QRectF(r.x, r.y, r.width, r.height));
  };
  // The editor's banner row is kept on the camera manager.
  roiEditor_.storeBannerPositionY = [this](double y) { cameraManager().bannerPositionY = y; };
  roiEditor_.addRefused = [this](const std::string& note) {
    env_.logger->info("box not added: the picture shows " +
                          std::to_string(orlith::OutlineBudget::kOutlines) +
                          " boxes and ignore areas together at most",
                      __FILE__, "addRefused", __LINE__);
    // The note key comes from the editor; arg puts the outline budget into its lowest-numbered
    // placeholder.
    hooks_.showNote(text(note.c_str()).arg(orlith::OutlineBudget::kOutlines));
  };
  PreviewMouseAdaptor::Hooks hooks;
  hooks.refreshContext = [this] { fillRoiEditorContext(); };
  hooks.menuWebsite = [this] { hooks_.menuWebsite(); };
  hooks.rightMouseDown = [this](RoiEditor::Point p, QPoint global) { rightMouseDown(p, global); };
  hooks.isMainWindow = [this] {
    QWidget* top = views_.host->window();
    // True when the host is itself top level, when its window is active, or when the application
    // has no active window.
    return top && (top == views_.host || top->isActiveWindow() || !QApplication::activeWindow());
  };
  // The simple layout's picture: a double click brings the full window back.
  hooks.doubleClicked = [this] {
    // Outside the simple layout the double click is not taken, and false is returned.
    if (!hooks_.isSimpleMode()) return false;
    // Its first click chose a frame to transform; that was part of the gesture, not a choice.
    roiEditor_.selectRect(false, -1);
    hooks_.leaveSimpleLayout();
    return true;
  };
  previewMouse_ = new PreviewMouseAdaptor(views_.content, views_.preview, views_.badge, roiEditor_,
                                          std::move(hooks), views_.host);
  // The default exec runs a nested event loop until the menu closes; assigning another function
  // changes how the menu is shown.
  popUpContextMenu = [](QMenu& menu, QPoint at) { menu.exec(at); };
}

void PreviewEditing::fillRoiEditorContext() {
  CameraManager& camera = cameraManager();
  ControlBoardViewModel& model = controlBoardViewModel();
  RoiEditor::Context& c = roiEditor_.context;
  // A snapshot: the editor sees later changes only after this runs again.
  c.connected = camera.connectMode->value() == ConnectMode::connected;
  c.displayMode = camera.displayMode->value();
  c.editMode = model.editMode->value();
  c.mirror = model.mirror->value();
  c.isAutoDetect = camera.isAutoDetect->value();
  c.drawNormalRect = camera.drawNormalRect->value();
  c.drawTrackingRect = camera.drawTrackingRect->value();
  c.is360Camera = camera.is360Camera();
  CameraFormat format = camera.cameraFormat();
  c.frameWidth = format.width;
  c.frameHeight = format.height;
  c.focusRectAspectRatio = camera.focusRectAspectRatio;
  c.bannerAspectRatio = camera.bannerAspectRatio;
  c.editOffsetDatumPoint = camera.editOffsetDatumPoint;
  c.minRectSideLength = int(env_.config->minRectSideLength);
  // Without the hook, one frame pixel is taken per view pixel.
  const QSizeF multiple = hooks_.viewMultiple ? hooks_.viewMultiple() : QSizeF(1, 1);
  c.widthMultiple = multiple.width();
  c.heightMultiple = multiple.height();
}

void PreviewEditing::rightMouseDown(RoiEditor::Point point, QPoint global) {
  fillRoiEditorContext();
  std::optional<RoiEditor::MenuTarget> target = roiEditor_.rightMouseDown(point);
  // No target means no menu is built.
  if (!target) return;
  // Made anew for every click and gone once it closes.
  std::unique_ptr<QMenu> menu(makeContextMenu(*target, views_.host));
  if (popUpContextMenu) popUpContextMenu(*menu, global);
}

QMenu* PreviewEditing::makeContextMenu(const RoiEditor::MenuTarget& target, QWidget* parent) {
  CameraManager& camera = cameraManager();
  auto* menu = new QMenu(parent);
  menu->setTitle("Contextual menu");
  menu->setObjectName("Contextual menu");
  using Item = RoiEditor::MenuItem;
  struct Made {
    const char* key;
    void (PreviewEditing::*action)();
  };
  // Maps each item the editor may list to its label key and the member that runs it; detection and
  // remove-all share a label between two items, and made.at throws for an item missing here.
  const std::map<Item, Made> made = {
      {Item::track, {"rect_menu_tracking_name", &PreviewEditing::menuTrack}},
      {Item::pin, {"rect_menu_pin_name", &PreviewEditing::menuPin}},
      {Item::deleteRect, {"rect_menu_delete_name", &PreviewEditing::menuDelete}},
      {Item::detectBody, {"control_panel_detect_name", &PreviewEditing::menuDetectBody}},
      {Item::removeAllFirst, {"menu_edit_remove_name", &PreviewEditing::menuCleanAll}},
      {Item::detectOnce, {"control_panel_detect_name", &PreviewEditing::menuDetectOnce}},
      {Item::autoTrack, {"control_panel_tracking_name", &PreviewEditing::menuAutoTrack}},
      {Item::removeAllSecond, {"menu_edit_remove_name", &PreviewEditing::menuCleanAll}},
      {Item::protectArea, {"rect_menu_protect_name", &PreviewEditing::menuSetProtectArea}},
  };
  // The choice is read fresh from the camera, the board and the settings, not from the editor's
  // context.
  RoiEditor::MenuChoice choice;
  choice.hit = target.hit;
  choice.editMode = controlBoardViewModel().editMode->value();
  choice.displayMode = camera.displayMode->value();
  choice.drawNormalRect = camera.drawNormalRect->value();
  choice.drawTrackingRect = camera.drawTrackingRect->value();
  choice.isAutoTracking = camera.isAutoTracking->value();
  choice.enableNewDetectLayout = env_.config->enableNewDetectLayout;
  // Each action holds a weak copy of alive_, so a click after the window's flag is gone or false
  // does nothing.
  std::weak_ptr<bool> weak = alive_;
  for (Item item : RoiEditor::menuItems(choice)) {
    const Made& m = made.at(item);
    QAction* action = menu->addAction(text(m.key));
    action->setObjectName(m.key);
    action->setData(int(item));
    bool checked = item == Item::track        ? target.hit.isTrack
                   : item == Item::pin        ? target.pinned
                   : item == Item::detectBody ? camera.isAutoDetect->value()
                   : item == Item::autoTrack  ? camera.isFaceAutoTracking->value()
                                              : false;
    // Only the four toggles are checkable; their checks show the hit's tracking, the pin, body
    // detection and face auto tracking.
    if (item == Item::track || item == Item::pin || item == Item::detectBody ||
        item == Item::autoTrack) {
      action->setCheckable(true);
      action->setChecked(checked);
    }
    // Detect-once is disabled while face auto tracking is on.
    if (item == Item::detectOnce) action->setEnabled(!camera.isFaceAutoTracking->value());
    auto method = m.action;
    // The host is the connection's context object, so the connection ends when the host is
    // destroyed.
    QObject::connect(action, &QAction::triggered, views_.host, [this, weak, method] {
      auto alive = weak.lock();
      if (alive && *alive) (this->*method)();
    });
  }
  return menu;
}

// ---- the context menu's actions ----

void PreviewEditing::menuTrack() {
  // The context is refreshed before the editor acts, as it is for delete; pin uses the context as
  // it stands.
  fillRoiEditorContext();
  roiEditor_.menuTrack();
}

void PreviewEditing::menuPin() { roiEditor_.menuPin(); }

void PreviewEditing::menuDelete() {
  fillRoiEditorContext();
  // An ignore area deleted while editing comes back with the edit's Cancel.
  if (std::optional<RoiEditor::Rect> area = roiEditor_.menuDelete())
    keepDeletedIgnoreRect(QRectF(area->x, area->y, area->width, area->height));
}

void PreviewEditing::menuDetectBody() {
  // Toggles from the current value, as menuAutoTrack does.
  cameraManager().isAutoDetect->setValue(!cameraManager().isAutoDetect->value());
}

// Only ever sets the flag to true.
void PreviewEditing::menuDetectOnce() { cameraManager().isFaceAutoDetect->setValue(true); }

void PreviewEditing::menuAutoTrack() {
  cameraManager().isFaceAutoTracking->setValue(!cameraManager().isFaceAutoTracking->value());
}

void PreviewEditing::menuCleanAll() {
  if (std::shared_ptr<AnalysisFacade> manager = facade()) manager->ClearAllRect();
}

void PreviewEditing::menuTrackAll() {
  if (std::shared_ptr<AnalysisFacade> manager = facade()) manager->TrackAllRects();
}

void PreviewEditing::menuUntrackAll() {
  if (std::shared_ptr<AnalysisFacade> manager = facade()) manager->UntrackAllRects();
}

void PreviewEditing::menuTransform() {
  roiEditor_.menuTransform();
  // If the editor started no transform, the focus rectangle and the base-position view stay as
  // they are.
  if (!roiEditor_.isStartTransform) return;
  updateFocusRect();
  if (views_.basePosition) views_.basePosition->hide();
}

void PreviewEditing::menuSetProtectArea() {
  roiEditor_.addProtectArea();
  // Stored again so that the edit-mode controls refresh.
  ControlBoardViewModel& model = controlBoardViewModel();
  model.editMode->setValue(model.editMode->value());
  menuDelete();
}

void PreviewEditing::beginFovEdit() {
  // The mode at opening is recorded before the edit mode changes, so OK and Cancel compare against
  // it.
  currentCameraFov_ = cameraManager().verticalFov->value();
  controlBoardViewModel().editMode->setValue(EditMode::fov);
}

// Name tags are not edited from the preview.
void PreviewEditing::menuAddTag() {}

}  // namespace corvane
