#pragma once

namespace corvane {

// When the main window paints what changed. Where the window system paces repaints, a repaint
// asked for while it has not taken the last frame waits for its next frame, and the changes
// made meanwhile (a playing picture's new frames) are painted together then: a picture never
// paints faster than the compositor shows it, so no frame of an old size waits in a queue.
class RepaintPacing {
 public:
  enum class Step {
    passOn,    // the toolkit's own way, at once
    askFrame,  // ask the window system for its next frame and wait for it
    paint,     // the frame asked for came: paint what changed
  };

  explicit RepaintPacing(bool paced) : paced_(paced) {}

  // The window asks to paint what changed; `frameClock` whether its native window can be asked
  // for a frame (it exists).
  Step onRepaintRequest(bool frameClock);
  // The window system's frame came.
  Step onFrame();

 private:
  bool paced_;
  bool asked_ = false;
};

}  // namespace corvane
