#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "camera/CameraFormat.h"
#include "camera/Display.h"
#include "config/PresetModel.h"
#include "config/RectPoint.h"

class QString;

namespace platform {
class UserDefaults;
}

namespace corvane {

class AnalysisFacade;
class CameraManager;
class CarriedBoxes;
class ConfigManager;
class ControlBoardViewModel;

// Keeps the analysis facade in step with the settings store: the tuning values pushed after
// every facade set-up, the initial places of the focus and presenter rectangles, and the
// restore of the current ROI record. Main thread.
class CameraTuning {
 public:
  CameraTuning(ConfigManager& config, platform::UserDefaults& defaults,
               ControlBoardViewModel& viewModel);

  void loadConfig(AnalysisFacade& facade, CameraManager& camera);
  // The start's restore, and a layout the user loads: the current ROI record whole (its view,
  // preset, boxes and ignore areas).
  void loadRoiRecord(AnalysisFacade& facade, CameraManager& camera);
  // A reconnection's restore into the facade set up anew: the view the user has now (display
  // mode, mirror, turn, band) and the record's preset. `carried`, when given, holds the boxes
  // and ignore areas the facade held before (same camera, same size): each goes back where it
  // was, once. The record's own boxes and ignore areas are not put in again.
  void restoreAfterReconnection(AnalysisFacade& facade, CameraManager& camera,
                                const CarriedBoxes* carried);

  // Sends the first rectangle of `rects` as an initial place, its height following `aspect`
  // around its vertical centre, clamped into the picture. An empty list, or a first rectangle
  // that encloses nothing, sends the middle of the picture.
  static void applyRectInitPlace(const std::vector<RectPoint>& rects, const CameraFormat& format,
                                 double aspect,
                                 const std::function<void(int, int, int, int)>& send);
  // A stored switch: none when the key is absent or holds no boolean.
  static std::optional<bool> storedBoolean(const platform::UserDefaults& defaults,
                                           const QString& key);
  // A settings integer as the facade's 32-bit one: out-of-range values are clamped.
  static int int32(int64_t value);

 private:
  // One ROI record as stored, at the camera's width W.
  struct Record {
    std::vector<RectPoint> rects, fixRects, ignoreRects;
    int64_t fovIndex = 1;
    bool mirror = false;
    double basePos = 0, cropY = 0.5;
    // Only a saved layout carries a tracking state.
    std::optional<bool> doTracking;
    std::optional<Display> display;
    int64_t presetIndex = 0;
    std::optional<PresetModel> customPreset;
  };
  Record currentRecord(double W) const;
  // What the picture can draw of the record's boxes and ignore areas; what was left out is kept
  // for the user.
  void fitOutlines(Record& record, CameraManager& camera) const;
  void applyPreset(const Record& record);
  // Whether loading the record lights Auto Track (its tracking on, applied), so that the people
  // in its boxes are followed as they were when it was saved.
  bool tracksItsBoxes(const Record& record) const;
  void finishRestore(AnalysisFacade& facade, CameraManager& camera, int bannerY);

  ConfigManager& config_;
  platform::UserDefaults& defaults_;
  ControlBoardViewModel& viewModel_;
};

}  // namespace corvane
