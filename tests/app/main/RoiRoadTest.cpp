/*
 * Checks how ROI pairs become border outlines, and how types from a control list are merged into
 * the output list. makeBorders gets pairs built by a local helper, and its outlines are compared
 * with closed boxes. Coordinates are scaled from a 1280-wide layout to the overlay width passed
 * in, and a box that crosses 1280 also gets a wrapped copy. mergeTypes is checked for matching by
 * id and for writing into the shared pair objects in place.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "main/OutputFeed.h"

using corvane::BorderMode;
using corvane::BorderProperty;
using corvane::OutputFeed;

namespace {

using Ref = std::shared_ptr<orlith::SelvoRoiPair>;

// Builds a shared pair whose destination rectangle is the box to outline. The rect id copies the
// ROI id, and has_border defaults to true because makeBorders gives nothing for a pair without it.
Ref pair(int64_t id, int64_t type, double x, double y, double w, double h, bool border = true) {
  auto p = std::make_shared<orlith::SelvoRoiPair>();
  p->roi_id = id;
  p->type = type;
  p->dst_rect.rect = {x, y, w, h};
  p->dst_rect.rect_id = id;
  p->has_border = border;
  return p;
}

// Expected outline: five points that start and end at the top-left, so the loop is closed. They
// run down the left side first, then right, then up.
std::vector<QPointF> box(double x, double y, double w, double h) {
  return {{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}, {x, y}};
}

}  // namespace

TEST(MakeBorders, OutlineScaledToTheOverlay) {
  auto p = pair(7, 0, 100, 20, 200, 100);
  p->name = "Ann";
  p->title = "Chair";
  p->company = "Kestova";
  p->has_nametag = true;
  p->has_pin_icon = true;
  p->has_anchor_point = true;
  p->is_dashed_line = true;
  // An overlay of 640 halves every coordinate: x 100 becomes 50, y 20 becomes 10, and the 200 by
  // 100 box becomes 100 by 50. The last argument, true, is the non-editing case.
  auto borders = OutputFeed::makeBorders({p}, 640, true);
  ASSERT_EQ(borders.size(), 1u);
  const BorderProperty& b = borders[0];
  EXPECT_EQ(b.points, box(50, 10, 100, 50));
  EXPECT_EQ(b.width, 100.0f);
  EXPECT_EQ(b.height, 50.0f);
  EXPECT_EQ(b.lineWidth, 1.5f);
  EXPECT_EQ(b.lineAlpha, 1.0f);
  EXPECT_EQ(b.mode, BorderMode::normal);
  EXPECT_EQ(b.name, "Ann");
  EXPECT_EQ(b.title, "Chair");
  EXPECT_EQ(b.company, "Kestova");
  EXPECT_TRUE(b.hasTag && b.hasPin && b.hasAnchor && b.isDashed);
  EXPECT_FALSE(b.hasIgnore);
  EXPECT_EQ(b.id, 7);
}

TEST(MakeBorders, ModesWrapsAndFilters) {
  struct Row {
    int64_t type;
    bool ignoreIcon;
    double x, w;
    bool border;
    BorderMode mode;
    size_t count;
  };
  // Each row is one pair, and count is how many outlines it must give. x 1200 with w 200 ends at
  // 1400, past 1280, so its copy starts at -80. x 1080 ends exactly at 1280 and gives one.
  const Row rows[] = {
      {0, false, 100, 200, true, BorderMode::normal, 1},
      {1, false, 100, 200, true, BorderMode::tracking, 1},
      {2, false, 100, 200, true, BorderMode::speak, 1},
      {2, true, 100, 200, true, BorderMode::ignore, 1},  // the icon wins over the type
      {11, false, 100, 200, true, BorderMode::focus, 1},
      {12, false, 100, 200, true, BorderMode::pip, 1},
      {42, false, 100, 200, true, BorderMode::normal, 1},
      // Crossing 1280: a second outline at x - 1280, except for focus and picture-in-picture.
      {0, false, 1200, 200, true, BorderMode::normal, 2},
      {1, false, 1200, 200, true, BorderMode::tracking, 2},
      {2, false, 1200, 200, true, BorderMode::speak, 2},
      {0, true, 1200, 200, true, BorderMode::ignore, 2},
      {11, false, 1200, 200, true, BorderMode::focus, 1},
      {12, false, 1200, 200, true, BorderMode::pip, 1},
      // Ending exactly at 1280: one.
      {0, false, 1080, 200, true, BorderMode::normal, 1},
      // No border: nothing, whatever else it carries.
      {0, false, 100, 200, false, BorderMode::normal, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.type << " " << row.ignoreIcon << " " << row.x);
    auto p = pair(3, row.type, row.x, 0, row.w, 100, row.border);
    p->has_ignore_icon = row.ignoreIcon;
    p->has_pin_icon = true;
    p->has_nametag = true;
    p->name = "N";
    // At overlay width 1280 the scale is one, so the wrapped copy keeps its width and only shifts
    // x.
    auto borders = OutputFeed::makeBorders({p}, 1280, true);
    ASSERT_EQ(borders.size(), row.count);
    for (const auto& b : borders) EXPECT_EQ(b.mode, row.mode);
    if (row.count == 2) {
      EXPECT_EQ(borders[1].points, box(row.x - 1280, 0, row.w, 100));
      EXPECT_EQ(borders[1].id, borders[0].id);
      EXPECT_EQ(borders[1].hasPin, borders[0].hasPin);
    }
  }
}

TEST(MakeBorders, OrderOfThePairsAndTheIgnoreMarkOutsideEditing) {
  auto a = pair(1, 0, 0, 0, 10, 10);
  // x 1275 with width 10 crosses 1280, so id 2 yields two outlines. The copy sits right after its
  // original and before id 3.
  auto b = pair(2, 0, 1275, 0, 10, 10);
  auto c = pair(3, 0, 20, 0, 10, 10);
  c->has_ignore_icon = true;
  auto borders = OutputFeed::makeBorders({a, b, c}, 1280, true);
  ASSERT_EQ(borders.size(), 4u);
  EXPECT_EQ(borders[0].id, 1);
  EXPECT_EQ(borders[1].id, 2);
  EXPECT_EQ(borders[2].id, 2);
  EXPECT_EQ(borders[3].id, 3);
  EXPECT_TRUE(borders[3].hasIgnore);
  // In an edit mode the mark keeps its default; the mode still says ignore.
  auto editing = OutputFeed::makeBorders({c}, 1280, false);
  EXPECT_FALSE(editing[0].hasIgnore);
  EXPECT_EQ(editing[0].mode, BorderMode::ignore);
  EXPECT_TRUE(OutputFeed::makeBorders({}, 1280, true).empty());
}

TEST(MergeTypes, ByIdLastMatchWinsSeenByEveryHolder) {
  // Output types 0, 5 and 0 meet control pairs for ids 1 and 3, where id 3 appears twice, with
  // type 1 and then 11.
  OutputFeed::RoiPairs output = {pair(1, 0, 0, 0, 1, 1), pair(2, 5, 0, 0, 1, 1),
                                     pair(3, 0, 0, 0, 1, 1)};
  OutputFeed::RoiPairs control = {pair(1, 2, 0, 0, 1, 1), pair(3, 1, 0, 0, 1, 1),
                                      pair(3, 11, 0, 0, 1, 1)};
  // Copies the pointers, not the pairs, so it sees the types that mergeTypes writes into the
  // shared objects.
  OutputFeed::RoiPairs otherHolder = output;
  OutputFeed::mergeTypes(output, control);
  EXPECT_EQ(output[0]->type, 2);
  EXPECT_EQ(output[1]->type, 5);   // no counterpart: its own type
  EXPECT_EQ(output[2]->type, 11);  // the later control pair of that id
  EXPECT_EQ(otherHolder[2]->type, 11);
  EXPECT_EQ(output.size(), 3u);
  EXPECT_EQ(control[1]->type, 1);  // the control list is left as it was
}
