/*
 * Tests the WindowFrameKeys helpers. nudged moves a rectangle by five units for each arrow key and
 * leaves it unchanged for any other key, and isDelete accepts both Delete and Backspace. onResize
 * and onMove return the settings entries to store, or nothing, depending on their four flags.
 */
#include <gtest/gtest.h>

#include "main/WindowFrameKeys.h"

using corvane::WindowFrameKeys;

TEST(WindowFrameKeys, ArrowsMoveByFiveFramePixelsOtherKeysKeepTheRectangle) {
  // The origin (100, 200) and size 300 x 150 let each case shift only x or y by five. For example,
  // Up gives y 195 with the width and height kept.
  const QRectF rect(100, 200, 300, 150);
  struct Case {
    int key;
    QRectF expected;
  } cases[] = {
      {Qt::Key_Up, QRectF(100, 195, 300, 150)},   {Qt::Key_Down, QRectF(100, 205, 300, 150)},
      {Qt::Key_Left, QRectF(95, 200, 300, 150)},  {Qt::Key_Right, QRectF(105, 200, 300, 150)},
      {Qt::Key_Delete, rect},                     {Qt::Key_Backspace, rect},
      {Qt::Key_A, rect},
  };
  // Streaming the key code into the failure message names the case that broke.
  for (const Case& c : cases) EXPECT_EQ(WindowFrameKeys::nudged(rect, c.key), c.expected) << c.key;
  EXPECT_TRUE(WindowFrameKeys::isDelete(Qt::Key_Delete));
  EXPECT_TRUE(WindowFrameKeys::isDelete(Qt::Key_Backspace)) << "as on any Linux desktop";
  EXPECT_FALSE(WindowFrameKeys::isDelete(Qt::Key_Space));
}

TEST(WindowFrameKeys, SizeIsKeptOutsideFullScreenPlaceAlsoInFullScreenNothingInTheSimpleLayout) {
  using Entries = WindowFrameKeys::Entries;
  // onResize gives entries only with the third flag set and the others clear. Setting the first or
  // second flag, or clearing the third, gives none.
  EXPECT_EQ(WindowFrameKeys::onResize({1200, 700}, false, false, true, false),
            (Entries{{"WindowWidth", 1200}, {"WindowHeight", 700}}));
  EXPECT_TRUE(WindowFrameKeys::onResize({1200, 700}, false, true, true, false).empty());
  EXPECT_TRUE(WindowFrameKeys::onResize({1200, 700}, true, false, true, false).empty());
  EXPECT_TRUE(WindowFrameKeys::onResize({1200, 700}, false, false, false, false).empty());

  // onMove needs its second flag set, unlike onResize. A negative coordinate such as -40 is stored
  // as it is.
  EXPECT_EQ(WindowFrameKeys::onMove({-40, 25}, false, true, true, false),
            (Entries{{"WindowX", -40}, {"WindowY", 25}}));
  EXPECT_TRUE(WindowFrameKeys::onMove({10, 20}, true, true, true, false).empty());
  EXPECT_TRUE(WindowFrameKeys::onMove({10, 20}, false, false, true, false).empty());
  // Where the compositor places the window its reported place is no place at all (0, 0).
  EXPECT_TRUE(WindowFrameKeys::onMove({0, 0}, false, true, false, false).empty());
}

// A maximised window's size is the window system's, not the user's: kept, it would open the
// next start as large as the screen with the user's own size gone.
TEST(WindowFrameKeys, AMaximisedWindowKeepsTheSizeFromBeforeItsMaximise) {
  struct Row {
    const char* what;
    bool maximised;
    bool keeps;
  } rows[] = {{"maximised", true, false}, {"not maximised", false, true}};
  // Each row differs only in the fourth flag, so whether onResize and onMove return entries
  // follows that flag alone.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(!WindowFrameKeys::onResize({1914, 1015}, false, false, true, row.maximised).empty(),
              row.keeps);
    EXPECT_EQ(!WindowFrameKeys::onMove({0, 32}, false, true, true, row.maximised).empty(),
              row.keeps);
  }
}
