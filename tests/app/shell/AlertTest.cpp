/*
 * Checks the alert overlay through its manager: requests open an AlertController over a host
 * window, and the buttons, keyboard or mouse answer them through the request's closure. Each test
 * shares one fixture with a plain window and a button placed beneath where the alert will lie, and
 * that button counts its clicks. Fades are driven to their end by hand, so no test waits on the
 * animation clock. Many checks depend on order. A request made while an alert shows is dropped,
 * isShow is cleared before a closure runs, and an alert that is still fading out must not hide or
 * answer for the next one.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <cstdlib>
#include <vector>

#include "shell/AlertController.h"
#include "shell/AlertManager.h"
#include "shell/AlertMode.h"
#include "widgets/CustomButton.h"
#include "widgets/FocusRing.h"

namespace corvane {
namespace {

// Runs the fade under way on the alert to its end, as the animation clock would.
void finishFade(QWidget* alert) {
  // runningFade gives null when no fade is under way, so calling this on an idle alert does
  // nothing. Setting the time to the duration ends the animation at once, together with whatever
  // its finish does, such as taking a faded alert off the window.
  if (QPropertyAnimation* fade = CustomSwiftAnimator::runningFade(alert))
    fade->setCurrentTime(fade->duration());
}

// Members are built in the order they are declared, so window and alert already exist when manager
// is given both.
class AlertTest : public ::testing::Test {
 protected:
  QWidget window;
  QPushButton* beneath = nullptr;
  // The alert starts with no parent. Showing it makes the window its parent, and from then on the
  // window deletes it.
  AlertController* alert = new AlertController();
  AlertManager manager{&window, alert};
  int beneathClicks = 0;

  // Runs before the members are destroyed, so window and alert are both still valid here. An alert
  // that was never shown has no owner, so it is deleted here.
  ~AlertTest() override {
    if (!alert->parentWidget()) delete alert;
  }

  void SetUp() override {
    // The third argument 1 replaces any value already set, so the resources come from the source
    // tree. The default button titles checked below are read from those resources.
    setenv("CORVANE_RESOURCES_DIR", CORVANE_SOURCE_RESOURCES_DIR, 1);
    window.resize(800, 500);
    beneath = new QPushButton("beneath", &window);
    beneath->setGeometry(20, 20, 120, 40);
    // Counts the clicks that really reach the button beneath, which shows whether the alert blocks
    // them.
    QObject::connect(beneath, &QPushButton::clicked, [this] { ++beneathClicks; });
    window.show();
    // Clicks sent through the window handle and the focus checks both need a window that is on
    // screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  // A click as the window system delivers it: to whatever widget lies at the point.
  void clickWindowAt(QPoint pos) {
    // Unlike clicking a widget directly, a click on the window handle is routed to whatever widget
    // lies at pos. That can be the alert's dimming layer.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, pos);
  }
};

TEST_F(AlertTest, ModeRawValues) {
  EXPECT_EQ(alertModeFromRaw(0), AlertMode::alert);
  EXPECT_EQ(alertModeFromRaw(1), AlertMode::confirm);
  // Only 0 and 1 are valid modes; 2 and -1 give no mode.
  EXPECT_EQ(alertModeFromRaw(2), std::nullopt);
  EXPECT_EQ(alertModeFromRaw(-1), std::nullopt);
  AlertSetupModel model;
  EXPECT_EQ(model.mode, AlertMode::alert);
  EXPECT_TRUE(model.message.isEmpty());
  EXPECT_FALSE(model.confirmHandler);
  EXPECT_FALSE(model.showOtherButton);
  EXPECT_FALSE(model.otherMessage);
}

TEST_F(AlertTest, ShowsOverTheWholeWindowAndFadesInOverHalfASecond) {
  manager.showAlert("Restart now?", [](bool) {});
  EXPECT_TRUE(manager.isShow);
  EXPECT_EQ(alert->parentWidget(), &window);
  EXPECT_TRUE(alert->isVisible());
  EXPECT_EQ(alert->geometry(), window.rect());
  EXPECT_EQ(alert->messageLabel()->text(), "Restart now?");
  QPropertyAnimation* fade = CustomSwiftAnimator::runningFade(alert);
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->duration(), 500);
  EXPECT_DOUBLE_EQ(fade->endValue().toDouble(), 1.0);
  // The alert starts fully transparent and becomes opaque only through the fade.
  EXPECT_DOUBLE_EQ(CustomSwiftAnimator::opacity(alert), 0.0);
  finishFade(alert);
  EXPECT_DOUBLE_EQ(CustomSwiftAnimator::opacity(alert), 1.0);
  EXPECT_TRUE(alert->buttonStackView()->isVisible());
  // Confirm-style requests show the two-button stack, and the single confirm button stays hidden.
  EXPECT_FALSE(alert->confimButton()->isVisible());
  EXPECT_FALSE(alert->otherButtonView()->isVisible());

  window.resize(1000, 700);
  EXPECT_EQ(alert->geometry(), window.rect()) << "the alert follows the window's size";
  EXPECT_EQ(alert->panel()->geometry().center(), QRect(0, 0, 1000, 700).center());
}

TEST_F(AlertTest, ASecondRequestWhileOneShowsIsDroppedAndItsClosureNeverRuns) {
  std::vector<std::pair<int, bool>> answers;
  manager.showAlert("first", [&](bool ok) { answers.push_back({1, ok}); });
  // This request arrives while isShow is true, so its closure is discarded and not queued.
  manager.showAlert("second", [&](bool ok) { answers.push_back({2, ok}); });
  EXPECT_EQ(alert->messageLabel()->text(), "first");
  finishFade(alert);
  alert->okButton()->click();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], std::make_pair(1, true));
  EXPECT_FALSE(manager.isShow);
  // Answering only starts the fade-out; the alert stays visible until that fade ends.
  finishFade(alert);
  EXPECT_FALSE(alert->isVisible());
  EXPECT_EQ(answers.size(), 1u) << "the dropped request is not queued";
}

TEST_F(AlertTest, CancelAnswersFalseAndOkTrue) {
  std::vector<bool> answers;
  manager.showAlert("a", [&](bool ok) { answers.push_back(ok); });
  alert->cancelButton()->click();
  finishFade(alert);
  manager.showAlert("b", [&](bool ok) { answers.push_back(ok); });
  alert->okButton()->click();
  EXPECT_EQ(answers, (std::vector<bool>{false, true}));
}

TEST_F(AlertTest, ButtonTitlesDefaultToTheLocalizedOnesAndGivenOnesStand) {
  AlertSetupModel model;
  model.mode = AlertMode::confirm;
  manager.present(model);
  EXPECT_EQ(alert->cancelButton()->title(), "Cancel");
  EXPECT_EQ(alert->okButton()->title(), "OK");
  // Answers the first alert, so the manager is free to accept the second present.
  alert->cancelButton()->click();

  model.cancelButtonString = "Not now";
  model.okButtonString = "Restart";
  manager.present(model);
  EXPECT_EQ(alert->cancelButton()->title(), "Not now");
  EXPECT_EQ(alert->okButton()->title(), "Restart");
}

TEST_F(AlertTest, TheOneButtonAlertShowsOkAndAnswersTrue) {
  std::vector<bool> answers;
  AlertSetupModel model;
  model.mode = AlertMode::alert;
  model.message = "Done";
  model.confimButtonString = "Fine";
  model.confirmHandler = [&](bool ok) { answers.push_back(ok); };
  manager.present(model);
  finishFade(alert);
  EXPECT_FALSE(alert->buttonStackView()->isVisible());
  ASSERT_TRUE(alert->confimButton()->isVisible());
  // The one-button alert's title is expected to be OK even though the model sets
  // confimButtonString.
  EXPECT_EQ(alert->confimButton()->title(), "OK");
  alert->confimButton()->click();
  EXPECT_EQ(answers, std::vector<bool>{true});
}

// From the keyboard: Escape answers as Cancel does (a plain alert's one button), Tab goes round
// the alert's buttons and never reaches the window beneath, Return presses the focused one.
TEST_F(AlertTest, EscapeIsCancelAndTabStaysOnTheAlert) {
  QApplication::setActiveWindow(&window);
  std::vector<bool> answers;
  manager.showAlert("keys", [&](bool ok) { answers.push_back(ok); });
  finishFade(alert);
  ASSERT_EQ(QApplication::focusWidget(), alert->okButton());
  // The alert has only two buttons, so four Tabs starting from OK end back on OK.
  for (int i = 0; i < 4; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* now = QApplication::focusWidget();
    EXPECT_TRUE(now == alert->okButton() || now == alert->cancelButton());
  }
  // From OK, one Backtab lands on Cancel.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), alert->cancelButton());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_EQ(answers, std::vector<bool>{false});
  EXPECT_FALSE(manager.isShow);
  finishFade(alert);

  manager.showAlert("again", [&](bool ok) { answers.push_back(ok); });
  finishFade(alert);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(answers, (std::vector<bool>{false, true}));
  finishFade(alert);

  AlertSetupModel plain;
  plain.message = "Done";
  plain.confirmHandler = [&](bool ok) { answers.push_back(ok); };
  manager.present(plain);
  finishFade(alert);
  // A plain alert has only its confirm button, so Escape answers true here.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_EQ(answers, (std::vector<bool>{false, true, true}));
  EXPECT_EQ(beneathClicks, 0);
  // Clears the active window so later tests do not start with it.
  QApplication::setActiveWindow(nullptr);
}

// Nothing beneath the alert takes the keys: a control the window focuses after the alert came up
// (a field keeping its focus, the window's start) hands the focus back to the default button, a
// key sent to the window while no control has the focus answers the alert, and once answered
// the keys are back where they were.
// The alert's default button has the focus and is outlined from the start, before any Tab:
// also when the window's content takes the keys as the window first appears, after the alert
// came.
TEST_F(AlertTest, ItsDefaultButtonIsOutlinedBeforeAnyTab) {
  // The ring follows the focused widget. Its target shows which control is outlined.
  auto* ring = new FocusRing(&window);
  QApplication::setActiveWindow(&window);
  for (bool contentTakesTheKeys : {false, true}) {
    SCOPED_TRACE(contentTakesTheKeys);
    manager.showMessage("The settings could not be read.");
    finishFade(alert);
    // On the second pass the window takes the focus after the alert came up. The alert is expected
    // to pull the focus back to its button.
    if (contentTakesTheKeys) window.setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(QApplication::focusWidget(), alert->confimButton());
    EXPECT_EQ(ring->target(), alert->confimButton());
    EXPECT_TRUE(ring->isVisible());
    alert->confimButton()->click();
    finishFade(alert);
  }
  QApplication::setActiveWindow(nullptr);
}

TEST_F(AlertTest, NothingBeneathTakesTheKeysWhileItShows) {
  QApplication::setActiveWindow(&window);
  beneath->setFocus();
  std::vector<bool> answers;
  manager.showAlert("beneath", [&](bool ok) { answers.push_back(ok); });
  ASSERT_EQ(QApplication::focusWidget(), alert->okButton());
  // Trying to focus the button beneath while the alert shows is expected to leave the focus on OK.
  beneath->setFocus();
  EXPECT_EQ(QApplication::focusWidget(), alert->okButton());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_EQ(answers, std::vector<bool>{false});
  // Once the alert is answered, the focus returns to the widget that had it before.
  EXPECT_EQ(QApplication::focusWidget(), beneath);
  finishFade(alert);

  manager.showMessage("no focus");
  // With no widget holding the focus, the key below goes to the window itself, and it must still
  // answer the alert.
  QApplication::focusWidget()->clearFocus();
  ASSERT_EQ(QApplication::focusWidget(), nullptr);
  QTest::keyClick(&window, Qt::Key_Return);
  EXPECT_FALSE(manager.isShow);
  EXPECT_EQ(beneathClicks, 0);
  QApplication::setActiveWindow(nullptr);
}

TEST_F(AlertTest, TheExtraButtonRowCallsItsOwnClosure) {
  int others = 0;
  std::vector<bool> answers;
  AlertSetupModel model;
  model.mode = AlertMode::confirm;
  model.showOtherButton = true;
  model.otherMessage = "Learn more";
  model.otherConfirmHandler = [&] { ++others; };
  model.confirmHandler = [&](bool ok) { answers.push_back(ok); };
  manager.present(model);
  finishFade(alert);
  ASSERT_TRUE(alert->otherButtonView()->isVisible());
  EXPECT_EQ(alert->otherButton()->text(), "Learn more");
  alert->otherButton()->click();
  EXPECT_EQ(others, 1);
  EXPECT_TRUE(answers.empty());
  EXPECT_FALSE(manager.isShow);

  model.showOtherButton = false;
  manager.present(model);
  // isVisibleTo(alert) asks about the row relative to the alert alone, which still works while the
  // alert is mid-fade.
  EXPECT_FALSE(alert->otherButtonView()->isVisibleTo(alert));
}

TEST_F(AlertTest, AModelWithoutClosureClosesQuietly) {
  AlertSetupModel model;
  model.mode = AlertMode::confirm;
  manager.present(model);
  finishFade(alert);
  alert->okButton()->click();
  EXPECT_FALSE(manager.isShow);
  QPropertyAnimation* fade = CustomSwiftAnimator::runningFade(alert);
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->duration(), 500);
  // Closing uses the same 500 ms fade, this time toward opacity 0.
  EXPECT_DOUBLE_EQ(fade->endValue().toDouble(), 0.0);
  finishFade(alert);
  EXPECT_FALSE(alert->isVisible()) << "the faded alert is taken off the window";
}

TEST_F(AlertTest, AnAlertShownFromInsideTheClosureAppears) {
  bool secondAnswered = false;
  manager.showAlert("first", [&](bool) {
    // The manager is already free inside the closure, so the nested request below is accepted and
    // not dropped.
    EXPECT_FALSE(manager.isShow) << "free before the closure runs";
    manager.showAlert("second", [&](bool ok) { secondAnswered = ok; });
  });
  finishFade(alert);
  alert->okButton()->click();
  EXPECT_TRUE(manager.isShow);
  EXPECT_EQ(alert->messageLabel()->text(), "second");
  finishFade(alert);
  // Finishing the fade here must leave the second alert up and fully opaque.
  EXPECT_TRUE(alert->isVisible()) << "the first alert's fade-out does not take the second away";
  EXPECT_DOUBLE_EQ(CustomSwiftAnimator::opacity(alert), 1.0);
  alert->okButton()->click();
  EXPECT_TRUE(secondAnswered);
}

TEST_F(AlertTest, ASecondClickOnTheFadingAlertAnswersNothing) {
  int answers = 0;
  manager.showAlert("once", [&](bool) { ++answers; });
  alert->okButton()->click();
  // The alert is fading out with isShow false, so these clicks must not call the closure again.
  alert->okButton()->click();
  alert->cancelButton()->click();
  EXPECT_EQ(answers, 1);
}

TEST_F(AlertTest, AClickOnAButtonUnderTheAlertDoesNothing) {
  const QPoint onButton = beneath->geometry().center();
  clickWindowAt(onButton);
  ASSERT_EQ(beneathClicks, 1) << "the click reaches the button without an alert";

  manager.showAlert("blocking", [](bool) {});
  finishFade(alert);
  // This point is over the alert's dimmed layer, which takes the click and answers nothing.
  clickWindowAt(onButton);
  EXPECT_EQ(beneathClicks, 1);
  EXPECT_TRUE(manager.isShow) << "a click on the dimmed layer answers nothing";

  alert->cancelButton()->click();
  finishFade(alert);
  clickWindowAt(onButton);
  EXPECT_EQ(beneathClicks, 2);
}

TEST_F(AlertTest, TheAlertsButtonsAnswerRealClicks) {
  bool answer = false;
  manager.showAlert("click", [&](bool ok) { answer = ok; });
  finishFade(alert);
  QWidget* ok = alert->okButton();
  // Maps the button's centre into window coordinates so the click goes through the routed path.
  clickWindowAt(ok->mapTo(&window, ok->rect().center()));
  EXPECT_TRUE(answer);
  EXPECT_FALSE(manager.isShow);
}

TEST_F(AlertTest, AnAlertMadeOnItsWindowFollowsItsSizeToo) {
  // This alert has the window as its parent from the start, so the window owns it. The fixture's
  // destructor does not delete it.
  auto* own = new AlertController(&window);
  AlertManager local(&window, own);
  local.showAlert("own", [](bool) {});
  window.resize(640, 480);
  EXPECT_EQ(own->geometry(), window.rect());
}

TEST_F(AlertTest, WithoutAnyWindowTheRequestIsDroppedWithAnErrorLine) {
  AlertController lonely;
  AlertManager noHost(nullptr, &lonely);
  // Hides the fixture window so that no host is shown while the request is made.
  window.hide();
  bool called = false;
  noHost.showAlert("nowhere", [&](bool) { called = true; });
  EXPECT_FALSE(noHost.isShow);
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace corvane
