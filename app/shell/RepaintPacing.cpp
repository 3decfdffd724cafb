#include "shell/RepaintPacing.h"

namespace corvane {

RepaintPacing::Step RepaintPacing::onRepaintRequest(bool frameClock) {
  if (!paced_ || !frameClock) return Step::passOn;
  // Asked again even when asked already: a native window made anew forgets what was asked.
  asked_ = true;
  return Step::askFrame;
}

RepaintPacing::Step RepaintPacing::onFrame() {
  // A frame nobody here asked for is the toolkit's own.
  if (!asked_) return Step::passOn;
  asked_ = false;
  return Step::paint;
}

}  // namespace corvane
