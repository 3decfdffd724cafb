/*
 * Keeps the on-screen boxes for a video frame that may be a 360° panorama, along with user-drawn
 * ignore areas and per-layout pin lists; each box has a display rect, a tracking rect, a source, a
 * tracked flag and a person. UI calls either edit ignore areas at once or queue requests in
 * requests_, which ValidateTrackedRect later applies in order. Detection and tracker results
 * arrive through SetDetectedRects, SetDetectedRects_replace_tracking and SetTrackedRects, which
 * match, create, move and expire detected boxes. Stored x has the base offset added and any mirror
 * undone, and toDisplay converts it back. List state is guarded by mutex_, while frame size, flags
 * and tuning values are atomics.
 */
#include "RectManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "OrlithLog.h"
#include "OutlineBudget.h"
#include "RectIdCounter.h"
#include "SamePlace.h"

namespace orlith {

namespace {

using rect = selvo::rect;

// Rounds odd sizes up by one, so halving a side for centring is exact: 31 becomes 32, and 32
// stays.
int roundUpEven(int n) { return n % 2 ? n + 1 : n; }

// x mod W into [0, W).
int wrap(int x, int W) {
  // A non-positive width returns x unchanged instead of taking a modulo by zero. Example:
  // wrap(-10, 1920) gives 1910, because C++ % keeps the sign of the dividend.
  if (W <= 0) return x;
  int m = x % W;
  return m < 0 ? m + W : m;
}

bool sameId(const Extended_Rect& e, int id) { return e.display.id == id; }

}  // namespace

RectManager::RectManager() { resetPins(); }

RectManager::Request RectManager::makeRequest(RequestKind kind, int id) {
  Request request;
  request.kind = kind;
  request.id = id;
  return request;
}

RectManager::~RectManager() = default;

// Grows r about its centre to at least minSide per side, or to ratio times its size when that is
// larger. It then keeps r in the frame: vertically by clamping, and horizontally by clamping or,
// in a 360 frame, by wrapping x. A minimum at or above the frame width falls back to 320. Example:
// height 50 at y 100, minSide 80, ratio 0 gives minH 80, y = int(25 + 100) - 40 = 85, height 80.
void RectManager::validateRectSize(rect& r, int W, int H, int minSide, bool is360, float ratio) {
  int minW = std::max(int(r.width * ratio), minSide);
  int minH = std::max(minSide, int(r.height * ratio));
  if (minW >= W) minW = 320;
  if (minH >= W) minH = 320;
  minH = roundUpEven(minH);
  if (float(minH) > r.height) {
    r.y = float(int(r.height * 0.5f + r.y) - minH / 2);
    r.height = float(minH);
  }
  if (r.y < 0) r.y = 0;
  if (r.y + r.height > float(H)) r.y -= float(int(r.y + r.height) - H);
  minW = roundUpEven(minW);
  if (float(minW) > r.width) {
    r.x = float(int(r.width * 0.5f + r.x) - minW / 2);
    r.width = float(minW);
  }
  if (r.width > float(W)) r.width = float(W);
  // In a 360 frame x wraps instead of clamping, so a box may run past the right edge and continue
  // at the left; a negative x gets one frame width added.
  if (is360) {
    if (r.x < 0) {
      r.x += float(W);
    } else if (r.x >= float(W)) {
      r.x = float(wrap(int(r.x), W));
    }
  } else {
    if (r.x < 0) r.x = 0;
    if (r.x + r.width > float(W)) r.x -= float(int(r.x + r.width) - W);
  }
}

// Intersection over union, or 0 when the boxes do not overlap or the union is empty. It takes no
// account of wrap, which matchDetections handles by shifting. Example: two 10×10 boxes offset by 5
// in x give 50 / 150 ≈ 0.33.
float RectManager::overlapRatio(const rect& a, const rect& b) {
  if (!(b.x < a.x + a.width && b.y < a.y + a.height && a.x < b.x + b.width &&
        a.y < b.y + b.height)) {
    return 0;
  }
  float ix = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
  float iy = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
  float inter = ix * iy;
  float uni = a.width * a.height + b.width * b.height - inter;
  return uni > 0 ? inter / uni : 0;
}

// Stores the values without locking and without adjusting existing boxes; it always returns true.
bool RectManager::SetVideoInfo(int width, int height, bool is360) {
  width_.store(width);
  height_.store(height);
  is360_.store(is360);
  return true;
}

// Ignored unless the frame is 360. The offset is wrapped into [0, W) only once a width is known,
// so SetVideoInfo should come first.
void RectManager::SetBasePositionOffset(int offset) {
  if (!is360_.load()) return;
  int W = width_.load();
  offset_.store(W > 0 ? wrap(offset, W) : offset);
}

// Negative counts become 0. Resizing pads new mode-3 slots with -1 or drops slots past the count,
// and a cursor past the end goes back to 0.
void RectManager::SetMaxGridCount(int count) {
  std::lock_guard lock(mutex_);
  maxGridCount_ = std::max(0, count);
  mode3Pins_.ids.resize(size_t(maxGridCount_), -1);
  if (mode3Pins_.cursor >= maxGridCount_) mode3Pins_.cursor = 0;
}

// ---- ids and conversions (mutex_ held) ----

bool RectManager::idInUse(int id) const {
  for (const auto& e : entries_) {
    if (e.display.id == id) return true;
  }
  for (const auto& r : requests_) {
    if (r.kind == RequestKind::Add && r.entry.display.id == id) return true;
  }
  for (const auto& a : ignoreAreas_) {
    if (a.id == id) return true;
  }
  for (const auto& a : newIgnoreAreas_) {
    if (a.id == id) return true;
  }
  for (const auto& [detection, entry] : detectionIds_) {
    if (detection == id) return true;
  }
  return false;
}

// Takes mutex_ itself. Code that already holds mutex_ calls RectIdCounter with idInUse directly
// instead.
int RectManager::NewRectId() const {
  std::lock_guard lock(mutex_);
  return RectIdCounter::shared().next([this](int id) { return idInUse(id); });
}

// Converts a display x to stored form. It undoes the mirror by measuring x from the right edge,
// then adds the base offset. In a 360 frame the sum wraps; otherwise an x past the right edge is
// pulled back by the box width and a negative x is clamped to 0. Example: W 1920, mirror on, x
// 100, width 200, offset 300: 1920 - 100 - 200 = 1620, plus 300 = 1920, which wraps to 0.
int RectManager::storedX(double x, double width) const {
  int W = width_.load();
  double v = mirror_.load() ? double(W) - x - width : x;
  int s = int(v) + offset_.load();
  if (is360_.load()) return wrap(s, W);
  if (s >= W) s = W - int(width);
  if (s < 0) s = 0;
  return s;
}

// Inverse of storedX: subtracts the offset, reapplies the mirror, then wraps (360) or clamps into
// the frame. Width, height and y pass through truncated to int.
void RectManager::toDisplay(const rect& r, int& x, int& y, int& w, int& h) const {
  int W = width_.load();
  w = int(r.width);
  h = int(r.height);
  int v = int(double(r.x) - offset_.load());
  if (mirror_.load()) v = W - v - w;
  if (v >= W) v = is360_.load() ? wrap(v, W) : W - w;
  if (v < 0) v = is360_.load() ? v + W : 0;
  x = v;
  y = int(r.y);
}

// d is the point's stored x. A box that wraps past the right edge and starts right of d is tested
// against d + W, so a click near the left edge still hits the wrapped part. Example: W 1920, box
// at x 1800 with width 300, d 50: it is tested at 1970, which lies inside 1800..2100.
bool RectManager::hit(const rect& r, int d, int y) const {
  int W = width_.load();
  float m = (r.x > float(d) && r.x + r.width > float(W)) ? float(d + W) : float(d);
  return r.x <= m && m <= r.x + r.width && r.y <= float(y) && float(y) <= r.y + r.height;
}

// ---- drawing and adding ----

void RectManager::SetTempRect(rect r) {
  std::lock_guard lock(mutex_);
  // The all-zero rect is the release signal and leaves tempRect_ as it was. Any other rect is kept
  // with x in stored form, which GetTempRect returns unconverted.
  if (r.x == 0 && r.y == 0 && r.width == 0 && r.height == 0) {
    drawing_ = false;  // the rubber band is gone
    return;
  }
  r.x = float(storedX(r.x, r.width));
  tempRect_ = r;
  drawing_ = true;
}

void RectManager::CancelTempRect() {
  std::lock_guard lock(mutex_);
  drawing_ = false;
}

bool RectManager::GetTempRect(rect& r) const {
  std::lock_guard lock(mutex_);
  if (!drawing_) return false;
  r = tempRect_;
  return true;
}

int RectManager::projectedEntries() const {
  // The main list as it will be once the waiting requests are carried out: a clearing waiting
  // there frees every place, an addition or a removal waiting there counts already.
  std::vector<int> ids;
  for (const auto& e : entries_) ids.push_back(e.display.id);
  // Example: three boxes, then a queued Add, ClearAll and Add: the count goes 4, 0, 1.
  for (const Request& request : requests_) {
    if (request.kind == RequestKind::ClearAll) ids.clear();
    if (request.kind == RequestKind::Add) ids.push_back(request.entry.display.id);
    if (request.kind == RequestKind::Remove) std::erase(ids, request.id);
  }
  return int(ids.size());
}

int RectManager::ignoreAreaCount() const {
  return int(ignoreAreas_.size() + newIgnoreAreas_.size());
}

int RectManager::outlineRoom() const {
  const int entries = projectedEntries();
  // Free places for one more outline: the smaller of what the kMaxRects cap leaves and what
  // OutlineBudget allows for this many boxes and ignore areas.
  return std::min(kMaxRects - entries, OutlineBudget::room(entries, ignoreAreaCount()));
}

// Checks boxes in place and boxes queued for addition, using SamePlace with the current overlap
// threshold, width and wrap setting.
bool RectManager::framedAlready(const rect& fitted) const {
  const int W = width_.load();
  const bool is360 = is360_.load();
  const float threshold = overlapThreshold_.load();
  auto same = [&](const rect& r) { return SamePlace::test(r, fitted, threshold, W, is360); };
  for (const auto& e : entries_) {
    if (same(e.display)) return true;
  }
  for (const Request& request : requests_) {
    if (request.kind == RequestKind::Add && same(request.entry.display)) return true;
  }
  return false;
}

// Looks for an untracked manual box at the fitted detection's place, first in entries_ and then in
// queued additions. The first such box becomes a tracked detected box that keeps its own id, and
// the detection id is mapped to it.
bool RectManager::takeOverFixedBox(const rect& k) {
  const rect fitted = fitDetection(k);
  const int W = width_.load();
  const bool is360 = is360_.load();
  const float threshold = overlapThreshold_.load();
  auto takeOver = [&](Extended_Rect& e) {
    if (e.source != kManualRect || e.tracked ||
        !SamePlace::test(e.display, fitted, threshold, W, is360))
      return false;
    const int id = e.display.id;
    // detectedEntry carries the detection's id and the auto-track flag. Both are overwritten, so
    // pins and callers holding the old id still find the box, and it is tracked whatever auto
    // tracking says.
    e = detectedEntry(k);
    e.tracking.id = id;
    e.display.id = id;
    e.tracked = true;
    detectionIds_[k.id] = id;
    return true;
  };
  for (auto& e : entries_)
    if (takeOver(e)) return true;
  for (Request& request : requests_)
    if (request.kind == RequestKind::Add && takeOver(request.entry)) return true;
  return false;
}

// Caller holds mutex_. With no room left, drawing ends and nothing is added. Ignore areas go
// straight into newIgnoreAreas_ with their own minimum side. Boxes are queued as Add requests and
// reach entries_ only at the next ValidateTrackedRect, so until then FindRect and the getters do
// not see them.
bool RectManager::addManual(rect r, bool toIgnore) {
  if (outlineRoom() <= 0) {
    drawing_ = false;
    return false;
  }
  int W = width_.load(), H = height_.load();
  bool is360 = is360_.load();
  r.x = float(storedX(r.x, r.width));
  r.id = RectIdCounter::shared().next([this](int id) { return idInUse(id); });
  if (toIgnore) {
    // Ratio 0 applies only the minimum side, with no enlargement.
    validateRectSize(r, W, H, kIgnoreAreaMinSide, is360, 0);
    newIgnoreAreas_.push_back(r);
  } else {
    validateRectSize(r, W, H, minSide_.load(), is360, 0);
    Request request = makeRequest(RequestKind::Add);
    request.entry.display = r;
    request.entry.tracking = r;
    request.entry.source = kManualRect;
    requests_.push_back(request);
  }
  // Only a rectangle the user drew (its rubber band was up) is the newest one, which the layout
  // marks as being worked on: the boxes a start or a loaded layout puts back are not.
  if (drawing_) {
    latestManualId_ = r.id;
    newManual_ = true;
  }
  drawing_ = false;
  tempRect_.x = tempRect_.y = tempRect_.width = tempRect_.height = 0;
  return true;
}

bool RectManager::AddManualRect(rect r) {
  std::lock_guard lock(mutex_);
  // While ignore areas are being edited, a drawn rect becomes an ignore area instead of a box.
  return addManual(r, ignoreEditing_.load());
}

bool RectManager::AddIgnoreManualRect(rect r) {
  std::lock_guard lock(mutex_);
  return addManual(r, true);
}

// Reads and resets in one step: a second call gives isNew false and id -1. EndTransformRect also
// sets isNew with id -1, which tells the layout to clear its mark.
void RectManager::GetLatestManulRectId(bool& isNew, int& id) {
  std::lock_guard lock(mutex_);
  isNew = newManual_;
  id = latestManualId_;
  newManual_ = false;
  latestManualId_ = -1;
}

// ---- requests ----

void RectManager::RemoveRect(bool, int id) {
  std::lock_guard lock(mutex_);
  if (ignoreEditing_.load()) {
    auto gone = [id](const rect& a) { return a.id == id; };
    std::erase_if(ignoreAreas_, gone);
    std::erase_if(newIgnoreAreas_, gone);
    return;
  }
  requests_.push_back(makeRequest(RequestKind::Remove, id));
}

// Queues a toggle of the tracked flag; two calls before processing cancel each other out.
void RectManager::ChangeRectTracked(bool, int id) {
  std::lock_guard lock(mutex_);
  requests_.push_back(makeRequest(RequestKind::Change, id));
}

void RectManager::ClearAllRects() {
  std::lock_guard lock(mutex_);
  if (ignoreEditing_.load()) {
    ignoreAreas_.clear();
    newIgnoreAreas_.clear();
    return;
  }
  requests_.push_back(makeRequest(RequestKind::ClearAll));
}

void RectManager::TrackAllRects() {
  std::lock_guard lock(mutex_);
  requests_.push_back(makeRequest(RequestKind::TrackAll));
}

void RectManager::UntrackAllRects() {
  std::lock_guard lock(mutex_);
  requests_.push_back(makeRequest(RequestKind::UntrackAll));
}

void RectManager::PinRect(int id) {
  std::lock_guard lock(mutex_);
  requests_.push_back(makeRequest(RequestKind::Pin, id));
}

void RectManager::EnableAutoDetectTracking() {
  std::lock_guard lock(mutex_);
  // The flag changes at once, so new detections already follow it, but existing detected boxes
  // change only when the queued request is processed.
  autoTrackDetections_.store(true);
  requests_.push_back(makeRequest(RequestKind::TrackAllDetected));
}

void RectManager::DisableAutoDetectTracking() {
  std::lock_guard lock(mutex_);
  autoTrackDetections_.store(false);
  requests_.push_back(makeRequest(RequestKind::UntrackAllDetected));
}

// ---- hit test and queries ----

bool RectManager::FindRect(int x, int y, bool& isTrack, bool& isDetect, int& id) const {
  std::lock_guard lock(mutex_);
  int W = width_.load();
  if (W <= 0) return false;
  if (mirror_.load()) x = W - x;
  int d = wrap(x + offset_.load(), W);
  if (ignoreEditing_.load()) {
    for (const auto* list : {&ignoreAreas_, &newIgnoreAreas_}) {
      for (const auto& a : *list) {
        if (hit(a, d, y)) {
          id = a.id;
          isTrack = isDetect = false;
          return true;
        }
      }
    }
    return false;
  }
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (hit(it->display, d, y)) {
      id = it->display.id;
      isTrack = it->tracked;
      isDetect = it->source == kDetectedRect;
      return true;
    }
  }
  return false;
}

bool RectManager::IsRectPinned(int id) const {
  std::lock_guard lock(mutex_);
  auto contains = [id](const std::vector<int>& v) {
    return std::find(v.begin(), v.end(), id) != v.end();
  };
  // The layout mode picks the pin list: 0 uses the eight-slot grid ring, 3 the ring sized by
  // SetMaxGridCount, 7 the presentation pin, and 5 and 9 the speaker pin. Other modes pin nothing.
  switch (layoutMode_.load()) {
    case 0:
      return contains(gridPins_.ids);
    case 3:
      return contains(mode3Pins_.ids);
    case 7:
      return !presentationPin_.empty() && presentationPin_.front() == id;
    case 5:
    case 9:
      return !speakerPin_.empty() && speakerPin_.front() == id;
    default:
      return false;
  }
}

// The returned list may contain -1 for empty slots.
std::vector<int> RectManager::GetPinnedIds() const {
  std::lock_guard lock(mutex_);
  switch (layoutMode_.load()) {
    case 0:
      return gridPins_.ids;
    case 3:
      return mode3Pins_.ids;
    case 7:
      return presentationPin_;
    case 5:
    case 9:
      return speakerPin_;
    default:
      return {};
  }
}

bool RectManager::GetTransformRectId(int& id) const {
  std::lock_guard lock(mutex_);
  if (!transforming_.load()) return false;
  id = transformRect_.id;
  return true;
}

void RectManager::GetTransformingRect(int& x, int& y, int& w, int& h) const {
  std::lock_guard lock(mutex_);
  toDisplay(transformRect_, x, y, w, h);
}

// Outputs stay untouched when the id is not in entries_, which includes boxes still queued.
void RectManager::GetDisplayRect(int id, int& x, int& y, int& w, int& h) const {
  std::lock_guard lock(mutex_);
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (sameId(*it, id)) {
      toDisplay(it->display, x, y, w, h);
      return;
    }
  }
}

// The index counts only kept ignore areas, not new ones; an index out of range leaves the outputs
// unchanged.
void RectManager::GetIgnoreRect(int index, int& x, int& y, int& w, int& h) const {
  std::lock_guard lock(mutex_);
  if (index < 0 || size_t(index) >= ignoreAreas_.size()) return;
  toDisplay(ignoreAreas_[size_t(index)], x, y, w, h);
}

void RectManager::GetIgnoreRectById(int id, int& x, int& y, int& w, int& h) const {
  std::lock_guard lock(mutex_);
  for (const auto* list : {&ignoreAreas_, &newIgnoreAreas_}) {
    for (const auto& a : *list) {
      if (a.id == id) {
        toDisplay(a, x, y, w, h);
        return;
      }
    }
  }
}

std::vector<rect> RectManager::GetIgnoreAreas() const {
  std::lock_guard lock(mutex_);
  std::vector<rect> all = ignoreAreas_;
  all.insert(all.end(), newIgnoreAreas_.begin(), newIgnoreAreas_.end());
  return all;
}

std::vector<rect> RectManager::GetUntrackedRects() const {
  std::lock_guard lock(mutex_);
  std::vector<rect> out;
  for (const auto& e : entries_) {
    if (!e.tracked) out.push_back(e.display);
  }
  return out;
}

std::vector<rect> RectManager::GetTrackedDisplayRects() const {
  std::lock_guard lock(mutex_);
  std::vector<rect> out;
  for (const auto& e : entries_) {
    if (e.tracked) out.push_back(e.display);
  }
  return out;
}

std::vector<rect> RectManager::GetTrackedDetectRects() const {
  std::lock_guard lock(mutex_);
  std::vector<rect> out;
  for (const auto& e : entries_) {
    // These two getters return tracking rects; GetTrackedDisplayRects returns display rects.
    if (e.tracked && e.source == kDetectedRect) out.push_back(e.tracking);
  }
  return out;
}

std::vector<rect> RectManager::GetTrackedManualRects() const {
  std::lock_guard lock(mutex_);
  std::vector<rect> out;
  for (const auto& e : entries_) {
    if (e.tracked && e.source == kManualRect) out.push_back(e.tracking);
  }
  return out;
}

std::vector<rect> RectManager::GetManualRect() const {
  std::lock_guard lock(mutex_);
  std::vector<rect> out;
  for (const auto& e : entries_) {
    if (e.source != kManualRect) continue;
    rect r = e.display;
    r.id = -1;
    r.score = -1;
    out.push_back(r);
  }
  return out;
}

std::vector<rect> RectManager::GetDetectRect() const {
  std::lock_guard lock(mutex_);
  std::vector<rect> out;
  for (const auto& e : entries_) {
    if (e.source != kDetectedRect) continue;
    rect r = e.display;
    // The copies are sized again with ratio 0, so only the minimum side is enforced on them.
    validateRectSize(r, width_.load(), height_.load(), minSide_.load(), is360_.load(), 0);
    r.id = -1;
    r.score = -1;
    out.push_back(r);
  }
  return out;
}

bool RectManager::HasRectTracked() const {
  std::lock_guard lock(mutex_);
  return std::any_of(entries_.begin(), entries_.end(), [](const auto& e) { return e.tracked; });
}

bool RectManager::HasDetectRectTracked() const {
  std::lock_guard lock(mutex_);
  return std::any_of(entries_.begin(), entries_.end(),
                     [](const auto& e) { return e.tracked && e.source == kDetectedRect; });
}

void RectManager::GetAllTagPairs(TagPairs& pairs) const {
  std::lock_guard lock(mutex_);
  // Appends to pairs without clearing it first.
  for (const auto& e : entries_) pairs.emplace_back(e.display.id, e.person);
}

std::vector<Extended_Rect> RectManager::GetEntries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

// ---- transform ----

bool RectManager::StartTransformRect(int id) {
  std::lock_guard lock(mutex_);
  if (transforming_.load()) return false;
  if (ignoreEditing_.load()) {
    for (const auto* list : {&ignoreAreas_, &newIgnoreAreas_}) {
      for (const auto& a : *list) {
        if (a.id == id) {
          transformRect_ = a;
          transformOnIgnore_ = true;
          transforming_.store(true);
          return true;
        }
      }
    }
    return false;
  }
  for (const auto& e : entries_) {
    if (sameId(e, id)) {
      transformRect_ = e.display;
      transformOnIgnore_ = false;
      transforming_.store(true);
      return true;
    }
  }
  return false;
}

// Converts x the same way storedX does, then resizes to the minimum for this kind of rect. Box
// copies are applied by ValidateTrackedRect, which reapplies the in-progress transformRect_ on
// each pass.
void RectManager::SetTransformingRect(int x, int y, int w, int h) {
  std::lock_guard lock(mutex_);
  if (!transforming_.load()) return;
  rect& r = transformRect_;
  r.width = float(w);
  r.height = float(h);
  int W = width_.load();
  int v = mirror_.load() ? offset_.load() + W - x - w : x + offset_.load();
  if (v >= W) v = is360_.load() ? wrap(v, W) : W - w;
  if (v < 0) v = is360_.load() ? v + W : 0;
  r.x = float(v);
  r.y = float(y);
  validateRectSize(r, W, height_.load(), transformOnIgnore_ ? kIgnoreAreaMinSide : minSide_.load(),
                   is360_.load(), 0);
  // Ignore areas are not the processing queue's: they follow at once.
  if (transformOnIgnore_) applyTransform(r, true);
}

void RectManager::EndTransformRect() {
  std::lock_guard lock(mutex_);
  // The editor ends a transform whenever its selection goes: the newest rectangle is then no
  // longer the one being worked on either, and the layout takes its mark away.
  latestManualId_ = -1;
  newManual_ = true;
  if (!transforming_.load()) return;
  // Ignore areas take the final rect at once. Boxes get a queued Transform request, because
  // transforming_ turns false below and ValidateTrackedRect would no longer reapply the copy.
  if (transformOnIgnore_) {
    applyTransform(transformRect_, true);
  } else {
    Request request = makeRequest(RequestKind::Transform);
    request.area = transformRect_;
    requests_.push_back(request);
  }
  transforming_.store(false);
}

// Copies only position and size, keeping the id and other fields. For ignore areas, every match in
// both lists moves and false is returned. For boxes, the first match moves, a manual box's
// tracking rect follows its display rect, and lost_count resets so the box does not expire.
bool RectManager::applyTransform(const rect& area, bool onIgnore) {
  auto place = [&area](rect& target) {
    target.x = area.x;
    target.y = area.y;
    target.width = area.width;
    target.height = area.height;
  };
  if (onIgnore) {
    for (auto* list : {&ignoreAreas_, &newIgnoreAreas_}) {
      for (auto& a : *list) {
        if (a.id == area.id) place(a);
      }
    }
    return false;
  }
  for (auto& e : entries_) {
    if (!sameId(e, area.id)) continue;
    place(e.display);
    if (e.source == kManualRect) e.tracking = e.display;
    e.lost_count = 0;
    return e.tracked;  // a tracked rectangle's tracker must take the new place
  }
  return false;
}

// ---- ignore areas ----

void RectManager::EndIgnoreAreaEditing(bool keep) {
  std::lock_guard lock(mutex_);
  // With keep, the new areas join the kept list; otherwise they are discarded. An ignore transform
  // in progress ends, its moves already applied by SetTransformingRect. Requests deferred during
  // editing run at the next ValidateTrackedRect.
  if (keep) ignoreAreas_.insert(ignoreAreas_.end(), newIgnoreAreas_.begin(), newIgnoreAreas_.end());
  newIgnoreAreas_.clear();
  if (transforming_.load() && transformOnIgnore_) transforming_.store(false);
  ignoreEditing_.store(false);
}

void RectManager::RemoveIgnoreAreas() {
  std::lock_guard lock(mutex_);
  ignoreAreas_.clear();
  newIgnoreAreas_.clear();
}

// Tests only kept areas, not newIgnoreAreas_. The centre distance is checked along its larger axis
// only. Example: area centred at (100,100), 200×40, and a centre at (150,110): dx 50, dy 10, so dx
// decides, and since 100 > 50 the centre is inside.
bool RectManager::inIgnoreArea(const rect& f) const {
  float cx = f.x + f.width / 2, cy = f.y + f.height / 2;
  for (const auto& a : ignoreAreas_) {
    int dx = int(std::fabs(cx - (a.x + a.width / 2)));
    int dy = int(std::fabs(cy - (a.y + a.height / 2)));
    if (dy >= dx ? a.height / 2 > float(dy) : a.width / 2 > float(dx)) return true;
  }
  return false;
}

// ---- persons ----

bool RectManager::SetPersonInfoByPersonid(const PersonInfo* info, int personId) {
  if (!info) return false;
  std::lock_guard lock(mutex_);
  for (auto& e : entries_) {
    if (e.person.person_id == personId) {
      e.person = *info;
      return true;
    }
  }
  return false;
}

// Gives the person to box id and turns every other box with that person into an empty record named
// Unknown, so afterwards the person labels at most that box.
void RectManager::SetPersonInfoByRectid(const PersonInfo* info, int id) {
  if (!info) return;
  std::lock_guard lock(mutex_);
  for (auto& e : entries_) {
    if (sameId(e, id)) {
      e.person = *info;
    } else if (e.person.person_id == info->person_id) {
      e.person = PersonInfo{};
      e.person.name = "Unknown";
    }
  }
}

void RectManager::SetPersonHidden(int personId, bool hidden) {
  std::lock_guard lock(mutex_);
  for (auto& e : entries_) {
    if (e.person.person_id == personId) e.person.is_hidden = hidden;
  }
}

// Clears only the first box with that person.
void RectManager::DeletePerson(int personId) {
  std::lock_guard lock(mutex_);
  for (auto& e : entries_) {
    if (e.person.person_id == personId) {
      e.person = PersonInfo{};
      return;
    }
  }
}

// Detected boxes matched by the latest detection pass (lost_count 0), returned as tracking rects.
std::vector<rect> RectManager::GetAdjustDetectedRects() const {
  std::lock_guard lock(mutex_);
  std::vector<rect> out;
  for (const auto& e : entries_) {
    if (e.source == kDetectedRect && e.lost_count == 0) out.push_back(e.tracking);
  }
  return out;
}

// Returns 0 when the latest pass did not map the detection id, since each detection pass clears
// detectionIds_ first. personId comes from the last box with the mapped id and is left untouched
// if there is none.
int RectManager::GetAdjustIdWithOrigDetectId(int detectionId, int& personId) const {
  std::lock_guard lock(mutex_);
  auto it = detectionIds_.find(detectionId);
  if (it == detectionIds_.end()) return 0;
  for (const auto& e : entries_) {
    if (sameId(e, it->second)) personId = e.person.person_id;
  }
  return it->second;
}

// ---- pins (mutex_ held) ----

void RectManager::resetPins() {
  // Refills each pin list with -1 slots: eight for the grid, maxGridCount_ for mode 3, and one
  // each for the single pins. Cursors are not reset.
  gridPins_.ids.assign(8, -1);
  mode3Pins_.ids.assign(size_t(maxGridCount_), -1);
  presentationPin_.assign(1, -1);
  speakerPin_.assign(1, -1);
}

namespace {

// Removes the id from a ring, keeping its cursor on the same slot.
void eraseFromRing(std::vector<int>& ids, int& cursor, int id) {
  for (size_t i = 0; i < ids.size();) {
    if (ids[i] != id) {
      ++i;
      continue;
    }
    bool wasLast = i + 1 == ids.size();
    ids.erase(ids.begin() + long(i));
    // Example: [4,7,9] with cursor 2. Erasing 7 at index 1 moves the cursor to 1, so it still
    // points at 9. Erasing the last element under the cursor sends it to 0. The index is not
    // advanced after an erase, so duplicates are removed too.
    if (int(i) == cursor && wasLast) {
      cursor = 0;
    } else if (int(i) < cursor) {
      cursor = std::max(0, cursor - 1);
    }
  }
}

// An id already pinned is unpinned. Otherwise it fills the ring while the ring is short, or
// overwrites the slot under the cursor, which then advances modulo size. Example: size 2, [3,5],
// cursor 0, pin 8 gives [8,5] with cursor 1. A size of 0 ignores the pin.
void toggleInRing(std::vector<int>& ids, int& cursor, int size, int id) {
  if (std::find(ids.begin(), ids.end(), id) != ids.end()) {
    eraseFromRing(ids, cursor, id);
  } else if (int(ids.size()) < size) {
    ids.push_back(id);
  } else if (size > 0) {
    if (cursor >= int(ids.size())) cursor = 0;
    ids[size_t(cursor)] = id;
    cursor = (cursor + 1) % size;
  }
}

// Empty pins the id, the same id unpins it, and another id replaces it.
void toggleSingle(std::vector<int>& pin, int id) {
  if (pin.empty()) {
    pin.push_back(id);
  } else if (pin.front() == id) {
    pin.clear();
  } else {
    pin.assign(1, id);
  }
}

}  // namespace

void RectManager::pin(int id) {
  switch (layoutMode_.load()) {
    case 0:
      toggleInRing(gridPins_.ids, gridPins_.cursor, 8, id);
      break;
    case 3:
      toggleInRing(mode3Pins_.ids, mode3Pins_.cursor, maxGridCount_, id);
      break;
    case 7:
      toggleSingle(presentationPin_, id);
      break;
    case 5:
    case 9:
      toggleSingle(speakerPin_, id);
      break;
    default:
      break;
  }
}

// Removes the id from every layout's pins, not only the current mode's, so a removed box leaves no
// pin behind.
void RectManager::unpin(int id) {
  eraseFromRing(gridPins_.ids, gridPins_.cursor, id);
  eraseFromRing(mode3Pins_.ids, mode3Pins_.cursor, id);
  std::erase(presentationPin_, id);
  std::erase(speakerPin_, id);
}

// Caller holds mutex_. Each box is unpinned before it is erased.
void RectManager::removeEntries(const std::function<bool(const Extended_Rect&)>& which) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (which(*it)) {
      unpin(it->display.id);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

// ---- processing queue ----

bool RectManager::ValidateTrackedRect() {
  std::lock_guard lock(mutex_);
  bool changed = false;
  bool editing = ignoreEditing_.load();
  std::deque<Request> waiting;
  while (!requests_.empty()) {
    Request request = std::move(requests_.front());
    requests_.pop_front();
    switch (request.kind) {
      case RequestKind::Add:
        entries_.push_back(request.entry);
        changed = true;
        break;
      case RequestKind::Remove: {
        bool wasTracked = false;
        removeEntries([&](const Extended_Rect& e) {
          if (!sameId(e, request.id)) return false;
          wasTracked = wasTracked || e.tracked;
          return true;
        });
        changed = changed || wasTracked;
        break;
      }
      case RequestKind::Change: {
        if (editing) {
          waiting.push_back(request);
          break;
        }
        auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const auto& e) { return sameId(e, request.id); });
        if (it == entries_.end()) {
          ORLITH_LOG_DEBUG("_change_rect_actually id " + std::to_string(request.id) +
                           " not found.");
        } else {
          it->tracked = !it->tracked;
          changed = true;
        }
        break;
      }
      case RequestKind::ClearAll:
        entries_.clear();
        resetPins();
        changed = true;
        break;
      case RequestKind::TrackAll:
      case RequestKind::UntrackAll:
        if (editing) {
          waiting.push_back(request);
          break;
        }
        for (auto& e : entries_) e.tracked = request.kind == RequestKind::TrackAll;
        changed = true;
        break;
      case RequestKind::TrackAllDetected:
      case RequestKind::UntrackAllDetected:
        if (editing) {
          waiting.push_back(request);
          break;
        }
        for (auto& e : entries_) {
          if (e.source != kDetectedRect) continue;
          // changed is set only if at least one detected box exists.
          e.tracked = request.kind == RequestKind::TrackAllDetected;
          changed = true;
        }
        break;
      case RequestKind::Pin:
        if (editing) {
          waiting.push_back(request);
          break;
        }
        pin(request.id);
        break;
      case RequestKind::Transform:
        if (applyTransform(request.area, false)) changed = true;
        break;
    }
  }
  // The held-back requests become the queue. Nothing else can have arrived, because mutex_ is held
  // throughout.
  requests_ = std::move(waiting);
  // A box transform still in progress is reapplied on each pass, so the box follows the drag
  // before EndTransformRect.
  if (transforming_.load() && !transformOnIgnore_ && applyTransform(transformRect_, false)) {
    changed = true;
  }
  return changed;
}

// The box shown for a detection: enlarged by enlargeRatio_ and at least minSide_ per side.
rect RectManager::fitDetection(const rect& k) const {
  rect f = k;
  validateRectSize(f, width_.load(), height_.load(), minSide_.load(), is360_.load(),
                   enlargeRatio_.load());
  return f;
}

// tracking keeps the raw detection and display the fitted box. A new detected box is tracked only
// while auto tracking is on.
Extended_Rect RectManager::detectedEntry(const rect& k) const {
  Extended_Rect e;
  e.tracking = k;
  e.display = fitDetection(k);
  e.display.id = k.id;
  e.lost_count = 0;
  e.source = kDetectedRect;
  e.tracked = autoTrackDetections_.load();
  return e;
}

// Filters a detection batch. Negative or already-used ids get fresh ones. Boxes are dropped unless
// both sides are below the even-rounded maximum side, measured raw or, with limitFitted, fitted;
// so are boxes whose fitted centre lies in an ignore area. Example: maxDetectSide_ 301 gives 302,
// so a width of 302 is dropped.
std::vector<rect> RectManager::kept(const std::vector<rect>& detections, bool limitFitted) const {
  int E = roundUpEven(maxDetectSide_.load());
  std::vector<rect> out;
  for (rect k : detections) {
    if (k.id < 0 || idInUse(k.id)) {
      k.id = RectIdCounter::shared().next([this](int id) { return idInUse(id); });
    }
    rect f = fitDetection(k);
    const rect& sized = limitFitted ? f : k;
    if (!(sized.width < float(E) && sized.height < float(E))) continue;
    if (inIgnoreArea(f)) continue;
    out.push_back(k);
  }
  return out;
}

// Greedy matching: each kept detection takes the not-yet-matched box with the highest IoU against
// its fitted rect. In a 360 frame, a detection past the right edge is also compared with each box
// shifted by one width. A match at or above threshold updates a detected box (only tracked ones
// with onlyTracked) and maps the detection id to the box id even when the box is not updated.
// Detections below threshold go to unmatched when it is given.
void RectManager::matchDetections(const std::vector<rect>& kept, bool onlyTracked,
                                  std::vector<rect>* unmatched) {
  int W = width_.load();
  bool is360 = is360_.load();
  float threshold = overlapThreshold_.load();
  std::vector<bool> matched(entries_.size(), false);
  for (const rect& k : kept) {
    rect f = fitDetection(k);
    float best = 0;
    int bestIndex = -1;
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (matched[i]) continue;
      float o = overlapRatio(entries_[i].display, f);
      if (o > best) {
        best = o;
        bestIndex = int(i);
      }
      if (is360 && f.x + f.width > float(W)) {
        rect shifted = entries_[i].display;
        shifted.x += float(W);
        float o2 = overlapRatio(shifted, f);
        if (o2 > best) {
          best = o2;
          bestIndex = int(i);
        }
      }
    }
    if (bestIndex >= 0 && best >= threshold) {
      Extended_Rect& e = entries_[size_t(bestIndex)];
      matched[size_t(bestIndex)] = true;
      if (e.source == kDetectedRect && (!onlyTracked || e.tracked)) {
        int id = e.display.id;
        e.tracking = k;
        e.tracking.id = id;
        e.display = f;
        e.display.id = id;
        e.lost_count = 0;
      }
      detectionIds_[k.id] = e.display.id;
    } else if (unmatched) {
      unmatched->push_back(k);
    }
  }
}

// Full detection pass. With no boxes, or after a request to clear previous detections, detected
// boxes are dropped and every kept detection may become a box. Otherwise each detected box ages by
// one, matched boxes reset to 0, boxes reaching lostLimit_ are removed, and unmatched detections
// become new boxes. Example: with lostLimit_ 3, a box missed three passes in a row is removed on
// the third.
void RectManager::SetDetectedRects(const std::vector<rect>& detections) {
  std::lock_guard lock(mutex_);
  detectionIds_.clear();
  std::vector<rect> keep = kept(detections, false);
  // exchange consumes the flag, so the clearing happens on one pass only.
  bool clearPrev = clearPrevDetections_.exchange(false);
  // A new box only where no box stands or waits to be added (a saved layout restored just
  // before), and only while the panorama can still draw one more.
  auto addNew = [this](const std::vector<rect>& found, bool takeOver) {
    for (const rect& k : found) {
      if (takeOver && takeOverFixedBox(k)) continue;
      if (framedAlready(fitDetection(k)) || outlineRoom() <= 0) continue;
      entries_.push_back(detectedEntry(k));
      // A new box keeps the detection id, mapped to itself.
      detectionIds_[k.id] = k.id;
    }
  };
  if (entries_.empty() || clearPrev) {
    if (clearPrev) removeEntries([](const auto& e) { return e.source == kDetectedRect; });
    // While detections are followed, the one-shot detection's person found in a fixed box
    // (a layout saved with its people followed, just restored) is followed in that box, rather
    // than left fixed or given a second box beside it.
    addNew(keep, clearPrev && autoTrackDetections_.load());
    return;
  }
  for (auto& e : entries_) {
    if (e.source == kDetectedRect) e.lost_count += 1;
  }
  std::vector<rect> unmatched;
  matchDetections(keep, false, &unmatched);
  int limit = lostLimit_.load();
  removeEntries(
      [limit](const auto& e) { return e.source == kDetectedRect && e.lost_count >= limit; });
  addNew(unmatched, false);
}

// Lighter pass: only tracked detected boxes age and take matched positions, nothing is added, and
// a box goes after 10 misses in a row. With no boxes it only clears the id map.
void RectManager::SetDetectedRects_replace_tracking(const std::vector<rect>& detections) {
  std::lock_guard lock(mutex_);
  detectionIds_.clear();
  std::vector<rect> keep = kept(detections, true);
  if (entries_.empty()) return;
  for (auto& e : entries_) {
    if (e.source == kDetectedRect && e.tracked) e.lost_count += 1;
  }
  matchDetections(keep, true, nullptr);
  removeEntries([](const auto& e) { return e.source == kDetectedRect && e.lost_count >= 10; });
}

// Results are matched to boxes by id. The tracking rect always updates, but the display box moves
// only when the centres are more than 15 pixels apart or the display id is negative, so small
// tracker jitter does not shake it. Example: centres 10 and 12 apart give ≈ 15.6, so the box
// moves. Detected boxes are enlarged; manual ones only get the minimum size.
void RectManager::SetTrackedRects(const std::vector<rect>& results) {
  std::lock_guard lock(mutex_);
  int W = width_.load(), H = height_.load();
  bool is360 = is360_.load();
  for (const rect& t : results) {
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const auto& e) { return sameId(e, t.id); });
    if (it == entries_.end()) continue;
    it->tracking = t;
    const rect& d = it->display;
    int dx = int(std::fabs((t.x + t.width / 2) - (d.x + d.width / 2)));
    int dy = int(std::fabs((t.y + t.height / 2) - (d.y + d.height / 2)));
    if (std::sqrt(double(dx) * dx + double(dy) * dy) > 15.0 || d.id < 0) {
      rect moved = t;
      validateRectSize(moved, W, H, minSide_.load(), is360,
                       it->source == kDetectedRect ? enlargeRatio_.load() : 0);
      moved.id = t.id;
      it->display = moved;
    }
  }
}

}  // namespace orlith
