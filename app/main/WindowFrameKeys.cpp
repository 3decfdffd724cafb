/*
 * Arrow-key nudges and the user-defaults entries a resize or move stores, as plain functions of
 * their inputs.
 */
#include "main/WindowFrameKeys.h"

#include <Qt>

namespace corvane {

// Qt's y axis points down: Key_Up moves a rectangle at (10, 10) to (10, 5).
QRectF WindowFrameKeys::nudged(const QRectF& rect, int key) {
  switch (key) {
    case Qt::Key_Up:
      return rect.translated(0, -kNudge);
    case Qt::Key_Down:
      return rect.translated(0, kNudge);
    case Qt::Key_Left:
      return rect.translated(-kNudge, 0);
    case Qt::Key_Right:
      return rect.translated(kNudge, 0);
    default:
      return rect;
  }
}

bool WindowFrameKeys::isDelete(int key) {
  return key == Qt::Key_Delete || key == Qt::Key_Backspace;
}

WindowFrameKeys::Entries WindowFrameKeys::onResize(QSize size, bool simpleMode, bool fullScreen,
                                                   bool customWindow, bool maximised) {
  // A plain 1280 x 800 resize stores WindowWidth 1280 and WindowHeight 800; any excluding flag
  // stores nothing.
  if (simpleMode || !customWindow || fullScreen || maximised) return {};
  return {{"WindowWidth", double(size.width())}, {"WindowHeight", double(size.height())}};
}

WindowFrameKeys::Entries WindowFrameKeys::onMove(QPoint topLeft, bool simpleMode, bool customWindow,
                                                 bool placeKnown, bool maximised) {
  if (simpleMode || !customWindow || !placeKnown || maximised) return {};
  return {{"WindowX", double(topLeft.x())}, {"WindowY", double(topLeft.y())}};
}

}  // namespace corvane
