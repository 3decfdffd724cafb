/*
 * Tests how Escape chooses its one action: the static decide picks from the listed popups, the
 * running edit and whether a panel is popped out, while an EscapeKey object holds registered
 * widgets and runs their callbacks on press. The order checked is the highest shown popup, then
 * the open edit, then the panel, else nothing.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "main/EscapeKey.h"

using corvane::EditMode;
using corvane::EscapeKey;

TEST(EscapeKey, ThePopupOnTopFirstThenTheOpenEdit) {
  using Kind = EscapeKey::Action::Kind;
  struct Row {
    const char* what;
    std::vector<EscapeKey::Popup> popups;
    EditMode mode;
    EscapeKey::Action action;
  };
  // Each popup is a shown flag and a height; the action's number is the chosen popup's index. In
  // the fifth row the hidden 9 is skipped, so the shown 4 at index 2 beats the shown 2.
  const Row rows[] = {
      {"nothing open", {{false, 3}, {false, 5}}, EditMode::none, {}},
      {"no popups at all", {}, EditMode::none, {}},
      {"one popup", {{false, 3}, {true, 5}}, EditMode::none, {Kind::closePopup, 1}},
      {"the higher of two", {{true, 7}, {true, 5}}, EditMode::none, {Kind::closePopup, 0}},
      {"the higher, listed later",
       {{true, 2}, {false, 9}, {true, 4}},
       EditMode::none,
       {Kind::closePopup, 2}},
      {"a popup over an edit", {{true, 1}}, EditMode::ignore, {Kind::closePopup, 0}},
      {"the ignore-area editor", {{false, 1}}, EditMode::ignore, {Kind::cancelEdit, 0}},
      {"the field-of-view editor", {}, EditMode::fov, {Kind::cancelEdit, 0}},
  };
  for (const Row& r : rows) {
    // Names the failing row in the test output.
    SCOPED_TRACE(r.what);
    EXPECT_EQ(EscapeKey::decide(r.popups, r.mode), r.action);
  }
}

// A panel popped out beside the preview (the large Navigator) closes on Escape once no popup is
// open and no edit runs.
TEST(EscapeKey, ThePoppedOutPanelLast) {
  using Kind = EscapeKey::Action::Kind;
  EXPECT_EQ(EscapeKey::decide({}, EditMode::none, true), (EscapeKey::Action{Kind::closePanel, 0}));
  EXPECT_EQ(EscapeKey::decide({{false, 1}}, EditMode::none, true),
            (EscapeKey::Action{Kind::closePanel, 0}));
  EXPECT_EQ(EscapeKey::decide({{true, 1}}, EditMode::none, true),
            (EscapeKey::Action{Kind::closePopup, 0}));
  EXPECT_EQ(EscapeKey::decide({}, EditMode::ignore, true),
            (EscapeKey::Action{Kind::cancelEdit, 0}));
  // Nothing open and no panel out gives the default, empty action.
  EXPECT_EQ(EscapeKey::decide({}, EditMode::none, false), EscapeKey::Action{});

  QWidget window;
  auto* popup = new QWidget(&window);
  auto* panel = new QWidget(&window);
  int popupCancels = 0, panelCloses = 0;
  EscapeKey escape;
  escape.add(popup, [&] { ++popupCancels, popup->hide(); });
  escape.addPanel(panel, [&] { ++panelCloses, panel->hide(); });
  EXPECT_EQ(escape.top(), popup) << "shown with its window";
  EXPECT_TRUE(escape.press(EditMode::none, {}));
  EXPECT_EQ(popupCancels, 1);
  EXPECT_EQ(panelCloses, 0);
  // The panel added through addPanel is never reported by top, though it still closes on the next
  // press.
  EXPECT_EQ(escape.top(), nullptr) << "the panel holds no keys";
  EXPECT_TRUE(escape.press(EditMode::none, {}));
  EXPECT_EQ(panelCloses, 1);
  // Returns false once every callback has hidden its widget and nothing is left to close.
  EXPECT_FALSE(escape.press(EditMode::none, {}));
}
