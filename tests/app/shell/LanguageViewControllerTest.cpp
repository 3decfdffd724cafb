/*
 * Tests the language window and the helpers it relies on. LanguageChoice turns table paths into
 * titled items named through ICU. LanguageRestart decides whether a choice differs from the table
 * in force. RelaunchArguments rebuilds the command line for the restart. The fixture builds each
 * LanguageViewController from an Environment that points at the rig's workspace, alerts and
 * settings, and counts terminate calls instead of quitting. Window tests write table files, build
 * a LanguageManager for a given system language, drive the pop-up and OK button, then check the
 * stored setting, the spawned process and the terminate count.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <filesystem>
#include <fstream>

#include "ManualClock.h"
#include "ShellTestMedia.h"
#include "ShellTestRig.h"
#include "camera/PlayerManager.h"
#include "dispatch/MainQueue.h"
#include "shell/LanguageChoice.h"
#include "shell/LanguagePopUpButton.h"
#include "shell/LanguageRestart.h"
#include "shell/LanguageViewController.h"
#include "shell/RelaunchArguments.h"

namespace corvane {
namespace {

class LanguageViewControllerTest : public ::testing::Test, public shelltest::ShellTestRig {
 protected:
  // Handed to each window only as a raw pointer, so a test must assign it before makeWindow and
  // keep it alive while that window is used.
  std::unique_ptr<LanguageManager> manager;
  // Settings the window writes its choice to. It starts as the rig's own; a test may point it
  // elsewhere before makeWindow, as the unwritable case does.
  platform::UserDefaults* store = &defaults;

  // Reads manager and store at the moment of the call, so changing either affects only windows
  // made afterwards. terminate only increments the rig's counter, so a confirmed restart leaves
  // the test process running. An empty relaunchArguments function is passed through unchanged.
  std::unique_ptr<LanguageViewController> makeWindow(
      std::function<std::vector<std::string>()> relaunchArguments = {}) {
    LanguageViewController::Environment env;
    env.relaunchArguments = std::move(relaunchArguments);
    env.languages = manager.get();
    env.defaults = store;
    env.workspace = &workspace;
    env.alerts = &alerts;
    env.terminate = [this] { ++terminated; };
    return std::make_unique<LanguageViewController>(env);
  }

  // Collects every item's text in order, so comparisons cover order and count as well as the
  // names.
  static std::vector<QString> titles(const QComboBox* box) {
    std::vector<QString> out;
    for (int i = 0; i < box->count(); ++i) out.push_back(box->itemText(i));
    return out;
  }

  // findText gives -1 when no item has exactly this title. ASSERT_GE in a void helper returns only
  // from the helper, so the calling test goes on after the failure is recorded.
  void selectTitle(QComboBox* box, const QString& title) {
    const int index = box->findText(title);
    ASSERT_GE(index, 0) << title.toStdString();
    box->setCurrentIndex(index);
  }
};

// displayName takes a code and a display language. A code ICU does not name gives no name: an
// unknown language, an empty string, a file name, free text, or a known script under an unknown
// language. An unusable display language gives the English name instead.
TEST(LanguageChoice, NamesComeFromIcuAndUnknownCodesHaveNone) {
  EXPECT_EQ(LanguageChoice::displayName("en", "en"), "English");
  EXPECT_EQ(LanguageChoice::displayName("zh-Hans", "en"), "Chinese (Simplified)");
  EXPECT_EQ(LanguageChoice::displayName("zh-Hant", "en"), "Chinese (Traditional)");
  EXPECT_EQ(LanguageChoice::displayName("en", "zh-Hans"), "英语");
  EXPECT_EQ(LanguageChoice::nativeName("zh-Hant"), "中文（繁體）");
  EXPECT_EQ(LanguageChoice::nativeName("de"), "Deutsch");
  for (const char* code : {"xx", "qqq", "", "en.json", "not a tag", "zz-Hans"})
    EXPECT_EQ(LanguageChoice::displayName(code, "en"), std::nullopt) << code;
  EXPECT_EQ(LanguageChoice::displayName("de", "not a locale"), "German")
      << "an unusable display language falls back to English";
}

// items drops tables that have no name and keeps each remaining path exactly as given, doubled
// slash included. currentIndex compares files, not strings: another spelling of the same path
// matches, but the same file name in another folder does not.
TEST(LanguageChoice, ItemsKeepTheirTablesAndTheCurrentOneIsMatchedExactly) {
  auto nameOf = [](const std::string& code) { return LanguageChoice::displayName(code, "en"); };
  const std::vector<std::string> tables = {"/t//en.json", "/t//xx.json", "/t//zh-Hans.json",
                                           "/t//zh-Hant.json"};
  auto items = LanguageChoice::items(tables, nameOf);
  // Four tables minus the unnamed xx leave three, in the tables' order: en, zh-Hans, zh-Hant,
  // hence index 2 for the traditional one.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[2], (LanguageChoice::Item{"Chinese (Traditional)", "/t//zh-Hant.json"}));
  EXPECT_EQ(LanguageChoice::currentIndex(items, "/t/zh-Hant.json"), 2) << "the same file";
  EXPECT_EQ(LanguageChoice::currentIndex(items, "/t//zh-Hans.json"), 1);
  EXPECT_EQ(LanguageChoice::currentIndex(items, "/elsewhere/zh-Hans.json"), std::nullopt);
  EXPECT_EQ(LanguageChoice::currentIndex(items, std::nullopt), std::nullopt);

  // When no table has a name, the list still holds one English item with no table, so the pop-up
  // is never empty. That item never counts as current.
  auto none = LanguageChoice::items({"/t//xx.json"}, nameOf);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0], (LanguageChoice::Item{"English", std::nullopt}));
  EXPECT_EQ(LanguageChoice::currentIndex(none, "/t//xx.json"), std::nullopt);

  // A locale tag passes through unchanged, while a table path is cut down to its file's stem.
  EXPECT_EQ(LanguageChoice::displayLocale("zh-Hans-CN"), "zh-Hans-CN");
  EXPECT_EQ(LanguageChoice::displayLocale("/t//zh-Hant.json"), "zh-Hant");
}

// With no stored choice, the table matching zh-Hant-TW is selected and titles are in Traditional
// Chinese. A stored table decides both the selection and the language the titles are written in.
TEST_F(LanguageViewControllerTest, NamesTheTablesInTheCurrentLanguageAndSelectsTheTableInUse) {
  writeTables({"en", "xx", "zh-Hans", "zh-Hant"});
  manager = languages("zh-Hant-TW");
  auto window = makeWindow();
  EXPECT_EQ(window->titleLabel()->text(), "Language");
  EXPECT_EQ(titles(window->languagePullDownButton()),
            (std::vector<QString>{"英文", "中文（簡體）", "中文（繁體）"}));
  EXPECT_EQ(window->languagePullDownButton()->currentIndex(), 2);
  EXPECT_EQ(window->languagePullDownButton()->selectedTable(), table("zh-Hant"));

  // A new manager and window are built after storing the choice, so both start from it.
  defaults.set("CurrentLanguage", QString::fromStdString(table("en")));
  manager = languages("zh-Hant-TW");
  window = makeWindow();
  EXPECT_EQ(titles(window->languagePullDownButton()),
            (std::vector<QString>{"English", "Chinese (Simplified)", "Chinese (Traditional)"}));
  EXPECT_EQ(window->languagePullDownButton()->currentIndex(), 0)
      << "the stored table, not a language the identifier merely contains";
}

// The choice is stored only once the restart alert is answered yes. The relaunch goes through sh,
// which waits two seconds and then execs the executable as $0 with the remaining arguments, so a
// path containing a space stays one argument.
TEST_F(LanguageViewControllerTest, ConfirmingStoresTheChosenTableAfterASkippedOneAndRelaunches) {
  writeTables({"en", "xx", "zh-Hans", "zh-Hant"});
  manager = languages("en");
  auto window = makeWindow();
  selectTitle(window->languagePullDownButton(), "Chinese (Traditional)");
  window->okButton()->click();
  EXPECT_EQ(alert->messageLabel()->text(),
            "Corvane Studio restarts to apply the change. Restart now?");
  EXPECT_TRUE(defaults.object("CurrentLanguage").isNull()) << "nothing before the answer";
  answerAlert(true);
  EXPECT_EQ(defaults.string("CurrentLanguage").toStdString(), table("zh-Hant"));
  ASSERT_EQ(spawned.size(), 1u);
  // The program comes back with its arguments: the file it was playing.
  EXPECT_EQ(spawned[0], (shelltest::Argv{"/bin/sh", "-c", "sleep 2; exec \"$0\" \"$@\"",
                                         executable, "/home/user/clips/demo 360.mp4"}));
  EXPECT_EQ(terminated, 1);
}

// A start now would come back in the old language without a word: the failure is told, with its
// reason, and the program keeps running in the language in force.
TEST_F(LanguageViewControllerTest, AChoiceThatCannotBeStoredIsToldAndNothingRestarts) {
  writeTables({"en", "zh-Hans", "zh-Hant"});
  manager = languages("en");
  // Settings backed by a file that cannot be written, already holding en, so storing the new
  // choice fails.
  platform::UserDefaults unwritable{QString::fromStdString(unwritableFile("defaults.conf"))};
  unwritable.set("CurrentLanguage", QString::fromStdString(table("en")));
  store = &unwritable;
  auto window = makeWindow();
  selectTitle(window->languagePullDownButton(), "Chinese (Traditional)");
  window->okButton()->click();
  answerAlert(true);
  // The failure alert replaces the restart question. Answering it yes at the end must still not
  // terminate.
  ASSERT_TRUE(alerts.isShow) << "the failure is told";
  const QString told = alert->messageLabel()->text();
  EXPECT_TRUE(told.startsWith("The language was not changed: ")) << told.toStdString();
  EXPECT_GT(told.size(), QString("The language was not changed: ").size()) << "with its reason";
  EXPECT_TRUE(spawned.empty());
  EXPECT_EQ(terminated, 0);
  EXPECT_EQ(unwritable.string("CurrentLanguage").toStdString(), table("en"))
      << "a later quit does not store the choice behind the user's back";
  // The manager still reports en, so the running program's language was not switched.
  EXPECT_EQ(manager->collatorIdentifier(), "en");
  answerAlert(true);
  EXPECT_EQ(terminated, 0);
}

// A clip opened in the player window after the start comes back after the relaunch, not the
// clip the command line named.
TEST_F(LanguageViewControllerTest, TheRelaunchPlaysTheClipThatPlays) {
  // A real video is loaded, and both the video output queue and the main queue are drained, so the
  // load has finished before asset() is read.
  shelltest::PlayerFiles& files = shelltest::playerFiles();
  ASSERT_EQ(files.error, "");
  testsupport::ManualClock clock;
  PlayerManager player(clock);
  player.loadVideo(QString::fromStdString(files.video));
  player.videoOutputQueue().drain();
  platform::MainQueue::shared().drain();
  ASSERT_EQ(player.asset(), files.video);

  writeTables({"en", "zh-Hans"});
  manager = languages("en");
  // This start named the demo clip, but the player now holds files.video. The relaunch must swap
  // the clip and keep -style fusion.
  arguments = {"-style", "fusion", "/home/user/clips/demo 360.mp4"};
  // The lambda reads the player by reference when OK is confirmed, not when the window is made, so
  // it sees the clip playing then.
  auto window = makeWindow([&] {
    return RelaunchArguments::arguments(arguments, "/home/user/clips/demo 360.mp4", player.asset());
  });
  selectTitle(window->languagePullDownButton(), "Chinese (Simplified)");
  window->okButton()->click();
  answerAlert(true);
  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_EQ(spawned[0], (shelltest::Argv{"/bin/sh", "-c", "sleep 2; exec \"$0\" \"$@\"",
                                         executable, "-style", "fusion", files.video}));
  player.close();
}

// Each row holds this start's arguments, the clip it named, the clip playing now, and the expected
// result. The named clip's argument is removed and the playing one appended. With nothing playing,
// no clip is added.
TEST(RelaunchArguments, TheNamedClipMakesWayForTheOneThatPlays) {
  using Argv = std::vector<std::string>;
  struct Row {
    Argv started;
    std::optional<std::string> named, playing;
    Argv want;
  } rows[] = {
      // A clip opened in the player window.
      {{"/c/demo.mp4"}, "/c/demo.mp4", "/c/other.mp4", {"/c/other.mp4"}},
      // The toolkit's options stay; a value equal to the clip is not taken for it.
      {{"-display", "demo.mp4", "demo.mp4"}, "demo.mp4", "/c/x.mp4", {"-display", "demo.mp4", "/c/x.mp4"}},
      // Started without a clip, one opened since.
      {{"-style", "fusion"}, std::nullopt, "/c/x.mp4", {"-style", "fusion", "/c/x.mp4"}},
      // Pictures play, or nothing: no clip comes back.
      {{"/c/demo.mp4"}, "/c/demo.mp4", std::nullopt, {}},
      // The same clip still plays.
      {{"/c/demo.mp4"}, "/c/demo.mp4", "/c/demo.mp4", {"/c/demo.mp4"}},
      {{}, std::nullopt, std::nullopt, {}},
  };
  for (const Row& row : rows)
    EXPECT_EQ(RelaunchArguments::arguments(row.started, row.named, row.playing), row.want);
  // A name relative to this start's folder is made absolute for the new one.
  Argv made = RelaunchArguments::arguments({}, std::nullopt, "clips/x.mp4");
  ASSERT_EQ(made.size(), 1u);
  // The relative name is resolved against the current working directory, as QDir::current gives
  // it.
  EXPECT_EQ(made[0], QDir::current().absoluteFilePath("clips/x.mp4").toStdString());
}

// Answering no leaves the key absent, not rewritten with the old table.
TEST_F(LanguageViewControllerTest, DecliningChangesNothing) {
  writeTables({"en", "zh-Hans"});
  manager = languages("en");
  auto window = makeWindow();
  selectTitle(window->languagePullDownButton(), "Chinese (Simplified)");
  window->okButton()->click();
  answerAlert(false);
  EXPECT_FALSE(defaults.contains("CurrentLanguage"));
  EXPECT_TRUE(spawned.empty());
  EXPECT_EQ(terminated, 0);
}

// The fallback item stores nothing, so it changes nothing: OK closes without asking to restart.
TEST_F(LanguageViewControllerTest, WithoutANamedTableTheEnglishItemStoresNothingAndAsksNothing) {
  // Only an unnamed table exists, so the list holds just the English fallback with no table.
  writeTables({"xx"});
  manager = languages("en");
  auto window = makeWindow();
  int closes = 0;
  // Counts the close that OK performs when nothing needs a restart.
  window->closeAction = [&] { ++closes; };
  ASSERT_EQ(titles(window->languagePullDownButton()), std::vector<QString>{"English"});
  EXPECT_EQ(window->languagePullDownButton()->selectedTable(), std::nullopt);
  window->okButton()->click();
  EXPECT_FALSE(alerts.isShow);
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(defaults.contains("CurrentLanguage"));
  EXPECT_TRUE(spawned.empty());
  EXPECT_EQ(terminated, 0);
}

// OK on the language in force, as the program resolves it (fresh settings: the system's
// language, "C" being English; a stored choice spelt another way), closes without asking to
// restart; another language asks.
TEST_F(LanguageViewControllerTest, OkOnTheLanguageInForceClosesWithoutAskingToRestart) {
  writeTables({"en", "zh-Hans", "zh-Hant"});
  // systemLanguageTag turns POSIX locale names into tags, and C.UTF-8 must come out English. Each
  // system language has its own table, so OK is no change and closes.
  for (const std::string& system :
       {corvane::LanguageManager::systemLanguageTag("C.UTF-8"),
        corvane::LanguageManager::systemLanguageTag("en_US.UTF-8"), std::string("zh-Hant-TW")}) {
    SCOPED_TRACE(system);
    manager = languages(system);
    auto window = makeWindow();
    int closes = 0;
    window->closeAction = [&] { ++closes; };
    window->okButton()->click();
    EXPECT_FALSE(alerts.isShow);
    EXPECT_EQ(closes, 1);
  }
  // A stored path written with ./ still names zh-Hans. The selection and the titles follow it, and
  // OK treats it as the table in force.
  defaults.set("CurrentLanguage", QString::fromStdString(tableFolder() + "/./zh-Hans.json"));
  manager = languages("en");
  auto window = makeWindow();
  ASSERT_EQ(window->languagePullDownButton()->currentText(), "中文（简体）");
  window->okButton()->click();
  EXPECT_FALSE(alerts.isShow) << "the stored table, spelt another way";
  // The English item is now titled in Simplified Chinese. Choosing it is a change, so the alert
  // shows, and nothing is spawned before it is answered.
  selectTitle(window->languagePullDownButton(), "英语");
  window->okButton()->click();
  EXPECT_TRUE(alerts.isShow);
  EXPECT_TRUE(spawned.empty());
  EXPECT_EQ(terminated, 0);
}

// Paths are compared as files: a doubled slash, ./ and a symlinked folder all reach the same
// en.json. No chosen table is never a change, while a chosen table with none in force always is.
TEST(LanguageRestart, OnlyAnotherTableIsAChange) {
  testsupport::TempDir dir;
  const std::string folder = dir.path() + "/localizable";
  std::filesystem::create_directories(folder);
  // The file and the link must exist for different spellings to resolve to one file.
  std::ofstream(folder + "/en.json") << "{}";
  std::filesystem::create_directory_symlink(folder, dir.path() + "/link");
  struct Row {
    std::optional<std::string> chosen, current;
    bool change;
  } rows[] = {
      {folder + "//en.json", folder + "//en.json", false},
      {folder + "//en.json", folder + "/en.json", false},
      {folder + "/./en.json", folder + "/en.json", false},
      {dir.path() + "/link/en.json", folder + "/en.json", false},
      {std::nullopt, folder + "/en.json", false},  // the fallback stores nothing
      {std::nullopt, std::nullopt, false},
      {folder + "/zh-Hans.json", folder + "/en.json", true},
      {folder + "/en.json", std::nullopt, true},
  };
  for (const Row& row : rows)
    EXPECT_EQ(LanguageRestart::isChange(row.chosen, row.current), row.change)
        << row.chosen.value_or("none") << " / " << row.current.value_or("none");
}

// The first click comes while closeAction is still empty and is not counted. Only the click after
// the action is assigned reaches it.
TEST_F(LanguageViewControllerTest, CloseCallsTheOwnersAction) {
  manager = languages("en");
  auto window = makeWindow();
  int closes = 0;
  window->closeButton()->click();
  window->closeAction = [&] { ++closes; };
  window->closeButton()->click();
  EXPECT_EQ(closes, 1);
}

}  // namespace
}  // namespace corvane
