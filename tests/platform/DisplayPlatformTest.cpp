#include <gtest/gtest.h>

#include "qt/DisplayPlatform.h"

using platform::DisplayPlatform;

TEST(DisplayPlatform, XcbOnlyInAWaylandSessionWithXWaylandAndNoChoiceMade) {
  EXPECT_EQ(DisplayPlatform::preferred(nullptr, "wayland-0", ":0"), "xcb");
  EXPECT_EQ(DisplayPlatform::preferred("", "wayland-0", ":0"), "xcb");
  EXPECT_FALSE(DisplayPlatform::preferred("wayland", "wayland-0", ":0"));
  EXPECT_FALSE(DisplayPlatform::preferred("offscreen", "wayland-0", ":0"));
  EXPECT_FALSE(DisplayPlatform::preferred(nullptr, "wayland-0", nullptr));  // no XWayland
  EXPECT_FALSE(DisplayPlatform::preferred(nullptr, "wayland-0", ""));
  EXPECT_FALSE(DisplayPlatform::preferred(nullptr, nullptr, ":0"));  // an X session already
}

// Qt counts a window hidden after a tenth of a second without a frame from the compositor and
// queues what is painted meanwhile; a queued frame of the size from before a maximise ends the
// connection. The program waits for the compositor for as long as it takes, unless the user
// chose a time.
TEST(DisplayPlatform, TheWaitForTheCompositorsFrameIsUnboundedUnlessChosen) {
  EXPECT_EQ(DisplayPlatform::frameCallbackTimeout(nullptr), "0");
  EXPECT_EQ(DisplayPlatform::frameCallbackTimeout(""), "0");
  EXPECT_FALSE(DisplayPlatform::frameCallbackTimeout("250"));
}
