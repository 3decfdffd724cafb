/*
 * Tests the window geometry of MainWindowPlacement. place picks the size, origin, bounds and
 * maximise hints from the stored keys, the screens' available areas and the frame margins. fitted
 * pulls a frame onto a screen, zoom and isZoomed toggle a frame between filling its area and the
 * frame it had before, number reads a stored value, and onMainScreen moves a secondary window onto
 * the main window's screen. Most tests are tables of rows run under SCOPED_TRACE, so a failure
 * names its row. Sizes are content sizes and origins are frame origins; the two differ by the
 * margins.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "main/MainWindowPlacement.h"

namespace {

using corvane::MainWindowPlacement;
using Stored = MainWindowPlacement::Stored;
using Zoomed = MainWindowPlacement::Zoomed;

// What openbox draws around a resizable window: 1 px borders, a 20 px title bar, a 5 px handle.
const QMargins openbox(1, 20, 1, 5);

// With zero margins, frame and content coincide. The default is 1280 x 720, centred at
// ((1920-1280)/2, (1080-720)/2) = (320, 180). An origin with only one coordinate stored centres,
// and a stored size missing its height falls back to the default. A size below the minimum grows
// to 640 x 360. The maximum is the largest screen, 2560 x 1440.
TEST(MainWindowPlacement, StoredFrameOrTheCentredDefault) {
  const std::vector<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 2560, 1440)};
  struct Row {
    const char* what;
    Stored stored;
    QSize size;
    QPoint origin;
    bool centred;
  };
  const Row rows[] = {
      {"nothing stored", {}, {1280, 720}, {320, 180}, true},
      {"all stored", {1000, 600, 40, 30}, {1000, 600}, {40, 30}, false},
      {"only x", {1000, 600, 40, std::nullopt}, {1000, 600}, {460, 240}, true},
      {"only a width", {1000, std::nullopt, 40, 30}, {1280, 720}, {40, 30}, false},
      {"too small", {100, 50, 0, 0}, {640, 360}, {0, 0}, false},
      // Most of it lies on the larger screen, which it then fills.
      {"larger than any screen", {5000, 3000, 0, 0}, {2560, 1440}, {1920, 0}, false},
      {"off every screen", {800, 600, -5000, 0}, {800, 600}, {560, 240}, true},
      {"second screen", {800, 600, 2000, 100}, {800, 600}, {2000, 100}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto p = MainWindowPlacement::place(row.stored, screens, QMargins());
    EXPECT_EQ(p.size, row.size);
    EXPECT_EQ(p.origin, row.origin);
    EXPECT_EQ(p.centred, row.centred);
    EXPECT_EQ(p.minimum, QSize(640, 360));
    EXPECT_EQ(p.maximum, QSize(2560, 1440));
  }
}

// These margins make a frame 2 wider and 25 taller than its content, so the default frame is 1282
// x 745, centred at (319, 167), with 167.5 truncated. On a 1280 x 720 screen the content shrinks
// to 1278 x 695 so the frame fills the screen. A frame past the edges is pulled back to
// (1920-1282, 1080-745) = (638, 335). With no screens, the stored frame is kept as it stands.
TEST(MainWindowPlacement, TheWholeFrameFitsTheAvailableAreaAtStart) {
  const QRect full(0, 0, 1920, 1080), second(1920, 0, 2560, 1440);
  struct Row {
    const char* what;
    std::vector<QRect> screens;
    Stored stored;
    QMargins margins;
    QSize size;     // the content's
    QPoint origin;  // the frame's
    bool centred;
  };
  const Row rows[] = {
      {"first start", {full}, {}, openbox, {1280, 720}, {319, 167}, true},
      {"first start on a 1280 x 720 screen",
       {QRect(0, 0, 1280, 720)},
       {},
       openbox,
       {1278, 695},
       {0, 0},
       true},
      {"first start at twice the scale",
       {QRect(0, 0, 960, 540)},
       {},
       QMargins(1, 10, 1, 3),
       {958, 527},
       {0, 0},
       true},
      {"first start before the frame is known",
       {QRect(0, 0, 1280, 720)},
       {},
       MainWindowPlacement::estimatedMargins,
       {1272, 680},
       {0, 0},
       true},
      {"stored for a larger screen",
       {QRect(0, 0, 1366, 768)},
       {1900, 1040, 0, 0},
       openbox,
       {1364, 743},
       {0, 0},
       false},
      {"stored for a larger screen, away from its corner",
       {QRect(0, 0, 1366, 768)},
       {1900, 1040, 200, 100},
       openbox,
       {1364, 743},
       {0, 0},
       false},
      {"the title bar above the screen",
       {full},
       {1920, 1080, -1, -20},
       openbox,
       {1918, 1055},
       {0, 0},
       false},
      {"the title bar under a top panel",
       {QRect(0, 32, 1920, 1048)},
       {1280, 720, 100, 10},
       openbox,
       {1280, 720},
       {100, 32},
       false},
      {"past the right and bottom edges",
       {full},
       {1280, 720, 1000, 600},
       openbox,
       {1280, 720},
       {638, 335},
       false},
      {"mostly on the second screen",
       {full, second},
       {1280, 720, 1500, -50},
       openbox,
       {1280, 720},
       {1920, 0},
       false},
      {"on no screen", {full}, {800, 600, -5000, 0}, openbox, {800, 600}, {559, 227}, true},
      // The minimum wins over a tiny screen; the title bar stays on it.
      {"a screen below the minimum",
       {QRect(0, 0, 640, 360)},
       {},
       openbox,
       {640, 360},
       {0, 0},
       true},
      {"a stored place on a screen below the minimum",
       {QRect(0, 0, 640, 360)},
       {700, 400, 30, -40},
       openbox,
       {640, 360},
       {0, 0},
       false},
      {"no screen known", {}, {1000, 600, -1, -20}, openbox, {1000, 600}, {-1, -20}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto p = MainWindowPlacement::place(row.stored, row.screens, row.margins);
    EXPECT_EQ(p.size, row.size);
    EXPECT_EQ(p.origin, row.origin);
    EXPECT_EQ(p.centred, row.centred);
    EXPECT_EQ(p.minimum, QSize(640, 360));
    // The frame lies in the available area whenever the area holds the minimum.
    QRect frame(p.origin, p.size.grownBy(row.margins));
    // 642 is the minimum content width plus 2 px of side margins; narrower screens cannot hold the
    // frame, so the check is skipped there.
    if (!row.screens.empty() && row.screens.front().width() >= 642) {
      EXPECT_TRUE(std::any_of(row.screens.begin(), row.screens.end(),
                              [&frame](const QRect& s) { return s.contains(frame); }));
    }
  }
}

// Whether the frame takes its screen's whole width or height: where the compositor says nothing
// of its panels, such a window is left to the compositor to size.
TEST(MainWindowPlacement, AFrameAsLargeAsItsScreenIsToldSo) {
  struct Row {
    const char* what;
    std::vector<QRect> screens;
    Stored stored;
    bool fills;
  };
  // fillsScreen is set when the frame takes the whole width or height: 998 x 535 plus the margins
  // is exactly 1000 x 560. The default on a 1280 x 720 screen grows 2 px past it and is cut down
  // to fit. A stored height of 600 exceeds 560. With no screens, nothing fills.
  const Row rows[] = {
      {"the default on a large screen", {QRect(0, 0, 1920, 1080)}, {}, false},
      {"the default on a 1280 x 720 screen: its title bar takes room", {QRect(0, 0, 1280, 720)},
       {}, true},
      {"the default on a small screen", {QRect(0, 0, 1000, 560)}, {}, true},
      {"a stored size that fits", {QRect(0, 0, 1000, 560)}, {800, 480, std::nullopt, std::nullopt},
       false},
      {"the size stored by a window that filled the screen", {QRect(0, 0, 1000, 560)},
       {998, 535, std::nullopt, std::nullopt}, true},
      {"a stored size too tall only", {QRect(0, 0, 1000, 560)}, {800, 600, 0, 0}, true},
      {"a stored size below the minimum", {QRect(0, 0, 1920, 1080)}, {100, 50, 0, 0}, false},
      {"a screen below the minimum", {QRect(0, 0, 600, 300)}, {}, true},
      {"on the second screen, which it fits", {QRect(0, 0, 1000, 560), QRect(1000, 0, 2560, 1440)},
       {1280, 720, 1100, 100}, false},
      {"no screen known", {}, {5000, 3000, 0, 0}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(MainWindowPlacement::place(row.stored, row.screens, openbox).fillsScreen, row.fills);
  }
}

// A window that opens maximised because its size fills the screen comes back from the maximise
// at the default size fitted to the screen, with room left for the compositor's panels (a
// Wayland compositor does not say what they take): restored at the size of the screen, its
// bottom was under the panel, off the screen.
TEST(MainWindowPlacement, AFrameThatFillsItsScreenComesBackWithRoomForPanels) {
  const QMargins decoration(3, 30, 3, 3);  // what Qt draws around a window under a compositor
  struct Row {
    const char* what;
    QRect screen;
    Stored stored;
    QSize unmaximised;
  };
  // The unmaximised size leaves a tenth of the screen for panels. On 1024 x 600 the frame is 916 +
  // 6 = 922 wide, against 1024 * 9 / 10 = 921 in integers plus the pixel the check allows, and 507
  // + 33 = 540 high. On 1000 x 560 it is 900 x 504 exactly.
  const Row rows[] = {
      {"a stored size that fits is its own", {0, 0, 1920, 1080}, {1280, 720, {}, {}}, {1280, 720}},
      {"the maximised size stored on a large screen",
       {0, 0, 1920, 1080},
       {1914, 1015, {}, {}},
       {1280, 720}},
      {"the default on a 1024 x 600 screen", {0, 0, 1024, 600}, {}, {916, 507}},
      {"the small screen's maximised size", {0, 0, 1024, 600}, {1018, 567, {}, {}}, {916, 507}},
      {"a 1000 x 560 screen", {0, 0, 1000, 560}, {}, {894, 471}},
      {"never below the minimum", {0, 0, 700, 400}, {}, {640, 360}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto p = MainWindowPlacement::place(row.stored, {row.screen}, decoration);
    EXPECT_EQ(p.unmaximised, row.unmaximised);
    // Rows whose frame fits the screen keep their own size and are not checked further.
    if (!p.fillsScreen) continue;
    // Room is left for a panel of a tenth of the screen's height, and of its width.
    QSize frame = p.unmaximised.grownBy(decoration);
    // At the minimum size a small screen cannot leave the tenth free, so only larger sizes are
    // held to it.
    if (p.unmaximised != MainWindowPlacement::minimumSize) {
      EXPECT_LE(frame.height(), row.screen.height() * 9 / 10);
      EXPECT_LE(frame.width(), row.screen.width() * 9 / 10 + 1);
    }
    // Placing again at the unmaximised size must not fill the screen again, or a restore would
    // maximise once more; the minimum size is the one exception.
    EXPECT_FALSE(MainWindowPlacement::place(
                     {double(p.unmaximised.width()), double(p.unmaximised.height()), {}, {}},
                     {row.screen}, decoration)
                     .fillsScreen &&
                 p.unmaximised != MainWindowPlacement::minimumSize);
  }
}

// fitted works on whole frames, margins included. A frame at (-1, -20) that spills past the screen
// is clamped onto it. One below the minimum content grows to (640 + 2) x (360 + 25) = 642 x 385 at
// its own origin, also when no screen is known.
TEST(MainWindowPlacement, AFrameIsFittedOntoItsScreen) {
  const std::vector<QRect> screens{QRect(0, 0, 1920, 1080)};
  // The frame the simple layout leaves, restored at its place.
  EXPECT_EQ(MainWindowPlacement::fitted(QRect(0, 0, 1282, 745), openbox, screens),
            QRect(0, 0, 1282, 745));
  EXPECT_EQ(MainWindowPlacement::fitted(QRect(-1, -20, 1922, 1105), openbox, screens),
            QRect(0, 0, 1920, 1080));
  // Below the minimum content the frame grows to it.
  EXPECT_EQ(MainWindowPlacement::fitted(QRect(10, 10, 300, 200), openbox, screens),
            QRect(10, 10, 642, 385));
  EXPECT_EQ(MainWindowPlacement::fitted(QRect(-1, -20, 300, 200), openbox, {}),
            QRect(-1, -20, 642, 385));
}

// A zoomed frame the user moved or resized is the user's own again.
TEST(MainWindowPlacement, AZoomedFrameIsZoomedUntilMovedOrResized) {
  // The record holds the zoomed frame and then the frame from before the zoom. A frame a few
  // pixels off the zoomed one still counts as zoomed; a move, a resize or the earlier frame does
  // not.
  const Zoomed zoomed{QRect(0, 0, 1920, 1080), QRect(319, 167, 1282, 745)};
  struct Row {
    const char* what;
    QRect frame;
    bool zoomed;
  } rows[] = {
      {"as zoomed", {0, 0, 1920, 1080}, true},
      {"rounded by the window manager", {2, 1, 1916, 1078}, true},
      {"moved", {300, 0, 1920, 1080}, false},
      {"resized", {0, 0, 1500, 900}, false},
      {"the frame from before", {319, 167, 1282, 745}, false},
  };
  for (const Row& row : rows)
    EXPECT_EQ(MainWindowPlacement::isZoomed(row.frame, zoomed), row.zoomed) << row.what;
}

// zoom returns the new frame, the screen area it used, and the record to keep for the next zoom. A
// zoom makes the whole frame fill the area, and a second zoom returns to the earlier frame and
// drops the record.
TEST(MainWindowPlacement, TheZoomFillsTheAreaTitleBarIncludedAndTogglesBack) {
  const QRect full(0, 0, 1920, 1080), second(1920, 0, 2560, 1440);
  const QRect before(319, 167, 1282, 745);
  using Zoom = MainWindowPlacement::Zoom;
  struct Row {
    const char* what;
    std::vector<QRect> screens;
    QRect frame;
    std::optional<QRect> previous;
    std::optional<Zoomed> zoomed;
    Zoom zoom;
  };
  // A frame that fills the area with nothing to return to comes back to the centred 1282 x 745
  // default. A record that no longer matches the frame is ignored, and the zoom starts afresh from
  // the current frame. The area used is the screen holding the frame's centre, or the first screen
  // when no screen holds it. On a screen smaller than the minimum, the frame is 642 x 385 at the
  // area's origin.
  const Row rows[] = {
      {"zoom", {full}, before, std::nullopt, std::nullopt, {full, full, Zoomed{full, before}}},
      {"the second zoom comes back",
       {full},
       full,
       before,
       Zoomed{full, before},
       {before, full, std::nullopt}},
      {"a frame a few pixels off still counts as zoomed",
       {full},
       QRect(0, 0, 1920, 1076),
       before,
       Zoomed{full, before},
       {before, full, std::nullopt}},
      {"the window manager maximised before it said so",
       {full},
       QRect(0, 0, 1920, 1080),
       before,
       std::nullopt,
       {full, full, Zoomed{full, before}}},
      {"filling the area with nothing to come back to",
       {full},
       full,
       std::nullopt,
       std::nullopt,
       {before, full, std::nullopt}},
      {"moved after the zoom: zooms again from there",
       {full},
       QRect(200, 100, 1282, 745),
       full,
       Zoomed{full, QRect(10, 10, 800, 500)},
       {full, full, Zoomed{full, QRect(200, 100, 1282, 745)}}},
      {"the screen holding the centre",
       {full, second},
       QRect(2500, 300, 1282, 745),
       std::nullopt,
       std::nullopt,
       {second, second, Zoomed{second, QRect(2500, 300, 1282, 745)}}},
      {"a centre on no screen: the main one",
       {full, second},
       QRect(-3000, 0, 1282, 745),
       std::nullopt,
       std::nullopt,
       {full, full, Zoomed{full, QRect(-3000, 0, 1282, 745)}}},
      {"below a top panel",
       {QRect(0, 32, 1920, 1048)},
       before,
       std::nullopt,
       std::nullopt,
       {QRect(0, 32, 1920, 1048), QRect(0, 32, 1920, 1048),
        Zoomed{QRect(0, 32, 1920, 1048), before}}},
      {"coming back onto a screen smaller since",
       {QRect(0, 0, 1280, 720)},
       QRect(0, 0, 1280, 720),
       std::nullopt,
       Zoomed{QRect(0, 0, 1280, 720), QRect(300, 200, 1600, 900)},
       {QRect(0, 0, 1280, 720), QRect(0, 0, 1280, 720), std::nullopt}},
      {"a screen below the minimum",
       {QRect(0, 0, 640, 360)},
       QRect(10, 10, 642, 385),
       std::nullopt,
       std::nullopt,
       {QRect(0, 0, 642, 385), QRect(0, 0, 640, 360),
        Zoomed{QRect(0, 0, 642, 385), QRect(10, 10, 642, 385)}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto zoom =
        MainWindowPlacement::zoom(row.frame, row.previous, openbox, row.screens, row.zoomed);
    ASSERT_TRUE(zoom);
    EXPECT_EQ(zoom->frame, row.zoom.frame);
    EXPECT_EQ(zoom->screen, row.zoom.screen);
    EXPECT_EQ(zoom->zoomed, row.zoom.zoomed);
  }
  // With no screens there is nothing to fill, and zoom gives nullopt.
  EXPECT_FALSE(MainWindowPlacement::zoom(before, std::nullopt, openbox, {}, std::nullopt));

  // Twice from the start: the frame comes back where it was, and so would its stored keys.
  auto in = MainWindowPlacement::zoom(before, std::nullopt, openbox, {full}, std::nullopt);
  ASSERT_TRUE(in);
  // The zoomed frame starts at the screen's origin, so its content is 1918 x 1055 at (1, 20).
  EXPECT_EQ(in->frame.marginsRemoved(openbox), QRect(1, 20, 1918, 1055));
  // Zooming back with the record from the first zoom gives exactly the original frame.
  auto out = MainWindowPlacement::zoom(in->frame, before, openbox, {full}, in->zoomed);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->frame, before);
}

// number takes integers and numeric strings as doubles, and gives nullopt for other text, an
// invalid QVariant and NaN.
TEST(MainWindowPlacement, OnlyFiniteNumbersCount) {
  EXPECT_EQ(MainWindowPlacement::number(QVariant(1280)), 1280.0);
  EXPECT_EQ(MainWindowPlacement::number(QVariant("720.5")), 720.5);
  EXPECT_EQ(MainWindowPlacement::number(QVariant("wide")), std::nullopt);
  EXPECT_EQ(MainWindowPlacement::number(QVariant()), std::nullopt);
  EXPECT_EQ(MainWindowPlacement::number(QVariant(std::nan(""))), std::nullopt);
}

}  // namespace

namespace {

// The diagnostics and player windows go on the main window's screen, whichever is the primary.
TEST(MainWindowPlacement, AWindowOpenedFromTheMainWindowGoesOnItsScreen) {
  // onMainScreen gives where to move a secondary window, or nullopt to leave it where it is.
  // Unshown, a 420 x 300 window centres on the main window's screen: (1920 + (1280-420)/2,
  // (1024-300)/2) = (2350, 362), or (750, 390) on the first screen. A window the user left on the
  // main window's screen stays; one left on another screen is centred again. One larger than the
  // screen goes to the screen's corner. A main window on no screen, or no screens at all, leaves
  // it.
  const std::vector<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
  const QRect onSecond(2100, 100, 900, 600);
  const QRect onFirst(200, 100, 900, 600);
  struct Row {
    const char* what;
    QRect frame;
    bool shownBefore;
    QRect main;
    std::optional<QPoint> origin;
  };
  const Row rows[] = {
      {"first opening, main on the second", QRect(0, 0, 420, 300), false, onSecond,
       QPoint(1920 + 430, 362)},
      {"first opening, main on the first", QRect(0, 0, 420, 300), false, onFirst, QPoint(750, 390)},
      {"left by the user on the main's screen", QRect(2000, 50, 420, 300), true, onSecond,
       std::nullopt},
      {"left on the other screen", QRect(100, 50, 420, 300), true, onSecond,
       QPoint(1920 + 430, 362)},
      {"larger than the screen: its corner in it", QRect(0, 0, 1500, 1200), false, onSecond,
       QPoint(1920, 0)},
      {"main on no screen", QRect(0, 0, 420, 300), false, QRect(-5000, 0, 10, 10), std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(MainWindowPlacement::onMainScreen(row.frame, row.shownBefore, row.main, screens),
              row.origin);
  }
  EXPECT_EQ(MainWindowPlacement::onMainScreen(QRect(0, 0, 10, 10), false, onFirst, {}),
            std::nullopt);
}

}  // namespace
