#pragma once

#include <vector>

#include "camera/AnalysisFacade.h"

namespace corvane {

// The boxes and ignore areas an analysis holds, taken before it is set up anew and put into the
// new set-up, in the source's pixels: the drawn boxes and the pinned ones (pinned again) and the
// ignore areas.
//
// The analysis's lists give no box its id: a box's id is found where the view shows it, by the
// hit test, which speaks the view's places (mirrored or not, turned by the facade's content
// offset).
class CarriedBoxes {
 public:
  struct Box {
    AnalysisFacade::IntRect rect;
    bool pinned = false;
  };

  CarriedBoxes() = default;
  // What `facade`, set up for a source of width x height and showing it mirrored or not, holds
  // now.
  static CarriedBoxes take(AnalysisFacade& facade, int width, int height, bool mirrored);

  bool taken() const { return taken_; }
  // Whether the boxes belong to a source of this size.
  bool fits(int width, int height) const { return width == width_ && height == height_; }
  const std::vector<Box>& boxes() const { return boxes_; }
  const std::vector<AnalysisFacade::IntRect>& ignoreAreas() const { return ignoreAreas_; }
  // Into a facade set up anew for a source of the same size. The boxes are the picture's own
  // places (given unmirrored and unturned); the ignore areas are as the picture showed them
  // (given in the mirror and turn they were taken in). The pinned boxes are pinned again by
  // pinAgain, once the facade holds them.
  void putInto(AnalysisFacade& facade) const;
  void putBoxesInto(AnalysisFacade& facade) const;
  void putIgnoreAreasInto(AnalysisFacade& facade) const;
  // After the boxes were put in: the facade takes them with the next frame it processes. Called
  // after each processed frame, pins the pinned boxes it holds by now where the view shows them
  // (mirrored or not); those still not found after a few frames are given up, with a log line.
  void pinAgain(AnalysisFacade& facade, bool mirrored);
  // Whether pinned boxes wait to be pinned again.
  bool pinsWaiting() const { return !toPin_.empty(); }

 private:
  bool taken_ = false;
  int width_ = 0;
  int height_ = 0;
  std::vector<Box> boxes_;
  std::vector<AnalysisFacade::IntRect> ignoreAreas_;
  // The pinned boxes not pinned again yet, and the frames left to find them.
  std::vector<AnalysisFacade::IntRect> toPin_;
  int framesToPin_ = 0;
};

}  // namespace corvane
