#include "camera/CarriedBoxes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "log/LogManager.h"
#include "util/RoiOverlay.h"

namespace corvane {

namespace {

using IntRect = AnalysisFacade::IntRect;

// The facade takes the boxes put in with the first frame it processes after them: a few frames
// leave room for one already under way.
constexpr int kFramesToPin = 10;

IntRect intRect(const orlith::SelvoRect& r) {
  return {int(r.rect.x), int(r.rect.y), int(r.rect.width), int(r.rect.height)};
}

// A box's own round trip, not two boxes framing one place (SamePlace's overlap, which a
// neighbour overlapping enough passes too): stored and read back in doubles, a rectangle may
// come back a pixel off, and no more.
bool samePlace(const IntRect& a, const IntRect& b) {
  return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1 && std::abs(a.width - b.width) <= 1 &&
         std::abs(a.height - b.height) <= 1;
}

// Where the view shows the picture's column x: the content offset turns the panorama, Mirror
// flips it.
int viewX(int x, int width, int offset, bool mirrored) {
  return int(std::lround(
      width * RoiOverlay::wrappedX(double(x) / width, double(offset) / width, mirrored)));
}

// The id of `box` (in the picture's own places), found by the hit test where the view shows it.
// The hit test answers with the box on top: a box partly under another is looked for at other
// points of it, and a box the facade shows elsewhere is no answer. A box covered whole is not
// found.
std::optional<int> idOf(AnalysisFacade& facade, const IntRect& box, int width, bool mirrored) {
  if (width <= 0 || box.width < 2 || box.height < 2) return std::nullopt;
  const int offset = facade.getContentOffset();
  // Mirrored, the box's left edge in the view is its right one in the picture.
  IntRect shown = box;
  shown.x =
      mirrored ? viewX(box.x + box.width, width, offset, true) : viewX(box.x, width, offset, false);
  // The middle first, then the edges and corners (one box lying over it leaves a corner free),
  // then between.
  static constexpr double kAt[] = {0.5, 0.0, 1.0, 0.25, 0.75};
  for (double fy : kAt) {
    for (double fx : kAt) {
      const int x = box.x + 1 + int(fx * (box.width - 2));
      const int y = box.y + 1 + int(fy * (box.height - 2));
      bool isTrack = false, isDetect = false;
      int id = -1;
      if (!facade.FindRect(viewX(x, width, offset, mirrored), y, isTrack, isDetect, id)) continue;
      // The view's places wrap around the panorama.
      IntRect found = facade.GetDisplayRect(id);
      const int dx = ((found.x - shown.x) % width + width) % width;
      found.x = dx <= 1 ? shown.x + dx : shown.x + dx - width;
      if (samePlace(found, shown)) return id;
    }
  }
  return std::nullopt;
}

}  // namespace

CarriedBoxes CarriedBoxes::take(AnalysisFacade& facade, int width, int height, bool mirrored) {
  CarriedBoxes carried;
  carried.taken_ = true;
  carried.width_ = width;
  carried.height_ = height;
  auto pinned = [&](const IntRect& box) {
    const std::optional<int> id = idOf(facade, box, width, mirrored);
    return id && facade.IsRectPinned(*id);
  };
  // The boxes the user made or fixed: detected ones that are not pinned come back with the next
  // detection, where the people are by then.
  for (const orlith::SelvoRect& r : facade.GetManualRect())
    if (r.rect.width > 0 && r.rect.height > 0)
      carried.boxes_.push_back({intRect(r), pinned(intRect(r))});
  for (const orlith::SelvoRect& r : facade.GetDetectRect())
    if (r.rect.width > 0 && r.rect.height > 0 && pinned(intRect(r)))
      carried.boxes_.push_back({intRect(r), true});
  for (const Box& box : carried.boxes_)
    if (box.pinned) carried.toPin_.push_back(box.rect);
  carried.framesToPin_ = kFramesToPin;
  const long count = facade.GetIgnoredRectCount();
  for (long i = 0; i < count; ++i) {
    AnalysisFacade::IntRect r = facade.GetIgnoreRect(int(i));
    if (r.width > 0 && r.height > 0) carried.ignoreAreas_.push_back(r);
  }
  return carried;
}

void CarriedBoxes::putInto(AnalysisFacade& facade) const {
  putBoxesInto(facade);
  putIgnoreAreasInto(facade);
}

void CarriedBoxes::putBoxesInto(AnalysisFacade& facade) const {
  for (const Box& box : boxes_) {
    const auto& r = box.rect;
    facade.AddNewRect(r.x, r.y, r.x + r.width, r.y + r.height);
  }
}

void CarriedBoxes::putIgnoreAreasInto(AnalysisFacade& facade) const {
  if (ignoreAreas_.empty()) return;
  facade.StartIgnoreAreaEditing();
  for (const auto& r : ignoreAreas_) facade.AddNewRect(r.x, r.y, r.x + r.width, r.y + r.height);
  facade.EndIgnoreAreaEditing(true);
}

void CarriedBoxes::pinAgain(AnalysisFacade& facade, bool mirrored) {
  if (toPin_.empty()) return;
  // The new boxes have ids of their own. A pin toggles, and the facade pins with its next frame:
  // a box put in twice is pinned once.
  std::vector<IntRect> waiting;
  std::vector<int> pinnedNow;
  for (const IntRect& box : toPin_) {
    const std::optional<int> id = idOf(facade, box, width_, mirrored);
    if (!id) {
      waiting.push_back(box);
    } else if (std::find(pinnedNow.begin(), pinnedNow.end(), *id) == pinnedNow.end() &&
               !facade.IsRectPinned(*id)) {
      facade.PinRect(*id);
      pinnedNow.push_back(*id);
    }
  }
  toPin_ = std::move(waiting);
  if (!toPin_.empty() && --framesToPin_ <= 0) {
    CV_LOG_WARNING(std::to_string(toPin_.size()) +
                   " pinned boxes put back were not found to pin again");
    toPin_.clear();
  }
}

}  // namespace corvane
