/*
 * Tests each updater page alone by calling its setters and then reading back widget text,
 * visibility and the fields the page keeps. A page's buttons are tied to callback members such as
 * action or tryAgainAction; the tests count how many times these run. The completion-page tests
 * share a fixture that builds the page's environment over a temporary folder: a bin folder stands
 * beside the updater and a usr folder stands in for PATH. Every launch is recorded instead of run,
 * and every terminate is counted. Static helpers such as programName, adviceKey and reasonLine are
 * checked against tables of inputs and expected outputs.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QSignalSpy>
#include <QTest>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <utility>

#include "CompleteController.h"
#include "ConnectController.h"
#include "ErrorController.h"
#include "LanguageManager.h"
#include "LocalFileController.h"
#include "PrivacyController.h"
#include "ProgresController.h"
#include "TempDir.h"
#include "Workspace.h"
#include "update/FirmwareFile.h"

using namespace updater;

// Trace: audio 50 and then camera 30 shows 50 and lifts iUvcProgress to 50. Camera 80 and then
// audio 20 shows 20 and pulls iUvcProgress down to 20 as well, so the shown value follows the
// audio step's value in both orders.
TEST(UpdaterPages, ProgressOfCameraNeverShowsBelowTheAudio) {
  ProgresController page;
  page.setAudioProgress(50);
  page.setCameraProgress(30);
  EXPECT_EQ(page.progressValueLabel->text(), "50");
  EXPECT_EQ(page.progressBar->value(), 50);
  EXPECT_EQ(page.iUvcProgress, 50);

  page.setCameraProgress(80);
  page.setAudioProgress(20);
  EXPECT_EQ(page.progressValueLabel->text(), "20");
  EXPECT_EQ(page.iUacProgress, 20);
  EXPECT_EQ(page.iUvcProgress, 20);
  EXPECT_TRUE(page.progressIndicator->isHidden());
}

TEST(UpdaterPages, ProgressMessagesResetTheBar) {
  ProgresController page;
  page.setCameraProgress(70);
  // Each stage message restarts the bar at 0, with a maximum of 100, so the bar is determinate
  // rather than a busy indicator.
  page.setDownloading();
  EXPECT_EQ(page.message->text(), "Camera firmware is downloading");
  EXPECT_EQ(page.progressValueLabel->text(), "0");
  EXPECT_EQ(page.progressBar->value(), 0);
  EXPECT_EQ(page.progressBar->maximum(), 100);  // determinate
  page.setCameraUpdating();
  EXPECT_EQ(page.message->text(), "Camera firmware is updating");
  page.setAiUpdating();
  EXPECT_EQ(page.message->text(), "AI firmware is updating");
  page.setCameraRestarting();
  EXPECT_EQ(page.message->text(), "Waiting for camera to restart");
  page.setWaitingForRestart();
  EXPECT_EQ(page.message->text(), "Waiting for camera to restart");

  page.setAudioProgress(40);
  // The audio stage messages keep the audio value already set, here 40, instead of resetting it.
  page.setAudioUpdating();
  EXPECT_EQ(page.message->text(), "Audio firmware is updating");
  EXPECT_EQ(page.progressValueLabel->text(), "40");
  page.setAudioStart();
  EXPECT_EQ(page.message->text(), "Audio firmware is starting to update");
  // iUvcProgress is written directly, so setCameraStart shows whatever camera value is stored,
  // here 65.
  page.iUvcProgress = 65;
  page.setCameraStart();
  EXPECT_EQ(page.message->text(), "Camera firmware is starting to update");
  EXPECT_EQ(page.progressValueLabel->text(), "65");
  EXPECT_TRUE(page.progressIndicator->isHidden());
}

TEST(UpdaterPages, TheConnectPageSearchesOrOffersToTryAgain) {
  ConnectController page;
  int tries = 0;
  page.tryAgainAction = [&] { ++tries; };
  // The search view and the error view are exclusive: showing one hides the other.
  page.showSearching();
  EXPECT_EQ(page.searchTitle->text(), "Searching camera...");
  EXPECT_FALSE(page.searchView->isHidden());
  EXPECT_TRUE(page.errorView->isHidden());
  page.showError("Cannot find camera device.");
  EXPECT_TRUE(page.searchView->isHidden());
  EXPECT_FALSE(page.errorView->isHidden());
  EXPECT_EQ(page.errorMeassage->text(), "Cannot find camera device.");
  QTest::mouseClick(page.tryAgainButton, Qt::LeftButton);
  EXPECT_EQ(tries, 1);
}

TEST(UpdaterPages, TheErrorPageIsLatestVersionOrInstallError) {
  ErrorController page;
  int actions = 0;
  page.action = [&] { ++actions; };
  // setFinished and setFailed each replace the icon, the message and the button text. The same
  // action callback serves both states.
  page.setFinished("Kestova Camera");
  EXPECT_EQ(page.imageName(), "icon_finish");
  EXPECT_EQ(page.messageLabel->text(), "Kestova Camera firmware is latest version.");
  EXPECT_EQ(page.actionButton->text(), "Close");
  page.setFailed("Kestova Camera");
  EXPECT_EQ(page.imageName(), "icon_unfinish");
  EXPECT_EQ(page.messageLabel->text(),
            "An error occurred during the installation of Kestova Camera firmware.\n Please "
            "reconnect the camera and try again.");
  EXPECT_EQ(page.actionButton->text(), "Reinstall");
  QTest::mouseClick(page.actionButton, Qt::LeftButton);
  EXPECT_EQ(actions, 1);
}

namespace {

// env() points programFolder at the temporary bin folder. It reads studioName through this, so a
// test can change the name between clicks and the same page sees the new name.
class CompletePageTest : public ::testing::Test {
 protected:
  // The parent folder must exist first. The file gets a shell header and mode 0755 so that it
  // counts as a runnable program.
  std::string executable(const std::string& name) {
    std::string path = dir.file(name);
    std::ofstream(path) << "#!/bin/sh\n";
    chmod(path.c_str(), 0755);
    return path;
  }
  CompleteController::Environment env() {
    CompleteController::Environment e;
    e.workspace = &workspace;
    e.programFolder = dir.file("bin");
    // Stands in for a PATH search: it returns the path under usr when that file exists, and an
    // empty string for not found.
    e.findProgram = [this](const std::string& name) {
      std::string path = dir.file("usr/" + name);
      return std::filesystem::exists(path) ? path : std::string();
    };
    e.studioName = [this] { return studioName; };
    e.terminate = [this] { ++terminated; };
    return e;
  }

  testsupport::TempDir dir;
  std::vector<std::vector<std::string>> started;
  // The launcher records each argv and reports success, so a terminate is expected to follow each
  // launch.
  platform::Workspace workspace{
      platform::Workspace::Environment{[this](const std::vector<std::string>& argv) {
        started.push_back(argv);
        return true;
      }}};
  int terminated = 0;
  std::string studioName = "Corvane Studio";
};

}  // namespace

TEST_F(CompletePageTest, WithoutACameraNameTheButtonHidesAndNothingOpens) {
  // With no camera name set, the open button hides. An empty name launches nothing and does not
  // end the updater.
  CompleteController page(env(), nullptr);
  page.onClickOpenStudio();
  EXPECT_TRUE(page.openButton->isHidden());
  page.cameraName = "";
  page.onClickOpenStudio();
  EXPECT_TRUE(started.empty());
  EXPECT_EQ(terminated, 0);
}

TEST_F(CompletePageTest, TheMainProgramBesideTheUpdaterReopensThenTheUpdaterEnds) {
  std::filesystem::create_directories(dir.file("bin"));
  std::filesystem::create_directories(dir.file("usr"));
  // Both copies exist, so the copy beside the updater must win. Each successful open ends the
  // updater once, which takes the terminated count to 1 and then to 2.
  std::string beside = executable("bin/corvane-studio");
  std::string onPath = executable("usr/corvane-studio");
  CompleteController page(env(), nullptr);
  page.cameraName = "Kestova Camera";
  page.onClickOpenStudio();
  EXPECT_FALSE(page.openButton->isHidden());
  EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{beside}}));
  EXPECT_EQ(terminated, 1);

  // Not beside the updater: the one on PATH.
  std::filesystem::remove(beside);
  started.clear();
  page.onClickOpenStudio();
  EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{onPath}}));
  EXPECT_EQ(terminated, 2);
}

TEST_F(CompletePageTest, TheStudioNameNamesTheProgramThatReopens) {
  std::filesystem::create_directories(dir.file("bin"));
  std::filesystem::create_directories(dir.file("usr"));
  std::string beta = executable("bin/corvane-studio-beta");
  std::string plain = executable("usr/corvane-studio");
  // The doubled space collapses to a single hyphen, so the name maps to the -beta program in bin
  // and not the plain one on PATH.
  studioName = "Corvane  Studio Beta";
  CompleteController page(env(), nullptr);
  page.cameraName = "Kestova Camera";
  page.onClickOpenStudio();
  EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{beta}}));

  // A name no program answers to still reopens the suite's own program.
  studioName = "Kestova Studio";
  started.clear();
  page.onClickOpenStudio();
  EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{plain}}));
}

// Traced from the rows: letters are lowercased, whitespace is trimmed, and each run of inner
// spaces or tabs becomes one hyphen. Digits and hyphens are kept. An empty name, a name with a
// slash, or a name with a leading dot yields the default name.
TEST(UpdaterPages, AStudioNameBecomesAnExecutableName) {
  struct Row {
    const char* studio;
    const char* program;
  } rows[] = {
      {"Corvane Studio", "corvane-studio"},   {" Corvane\tStudio  Beta ", "corvane-studio-beta"},
      {"kestova-studio2", "kestova-studio2"}, {"", "corvane-studio"},
      {"../bin/sh", "corvane-studio"},        {"a/b", "corvane-studio"},
      {".hidden", "corvane-studio"}};
  for (const Row& row : rows)
    EXPECT_EQ(CompleteController::programName(row.studio), row.program) << row.studio;
}

TEST(UpdaterPages, CancellingTheFolderPanelCallsNothing) {
  // The folder panel is injected as a callable, and an empty optional means the user cancelled. On
  // cancel, selectedComplete must not run.
  std::optional<QString> answer;
  LocalFileController page([&](QWidget*) { return answer; }, nullptr);
  std::vector<QString> chosen;
  page.selectedComplete = [&](const QString& folder) { chosen.push_back(folder); };
  page.onClickSelect();
  EXPECT_TRUE(chosen.empty());

  testsupport::TempDir dir;
  answer = QString::fromStdString(dir.path());
  page.onClickSelect();  // no version file: still handed over
  std::ofstream(dir.file("FW version.txt")) << "1.3.0";
  QTest::mouseClick(page.selectButton, Qt::LeftButton);
  // The folder is handed over whether or not the version file exists: once by a direct call and
  // once by a click, giving two equal entries.
  EXPECT_EQ(chosen, (std::vector<QString>{answer.value(), answer.value()}));
}

TEST(UpdaterPages, AVersionFileThatIsNoShortFileIsNotReadAndTheFolderStillGoesOn) {
  testsupport::TempDir dir;
  std::optional<QString> answer = QString::fromStdString(dir.path());
  LocalFileController page([&](QWidget*) { return answer; }, nullptr);
  std::vector<QString> chosen;
  page.selectedComplete = [&](const QString& folder) { chosen.push_back(folder); };
  // A FIFO: opening it to read would wait for a writer, and the window with it.
  ASSERT_EQ(mkfifo(dir.file("FW version.txt").c_str(), 0600), 0);
  page.onClickSelect();
  EXPECT_EQ(chosen, std::vector<QString>{answer.value()});
}

// On Linux no settings pane grants a program access to a volume: the page's button does what
// its text asks in the end, start the update again, and the page says what stood in the way.
TEST(UpdaterPages, ThePrivacyPageSaysWhyAndStartsTheUpdateAgain) {
  int started = 0;
  PrivacyController page(nullptr);
  page.action = [&] { ++started; };
  // The label's text carries inline CSS, and the button's text is the localized try-again string.
  EXPECT_TRUE(page.textLabel->text().contains("font-size: 16px"));
  EXPECT_TRUE(page.textLabel->text().contains("line-height: 24px"));
  EXPECT_EQ(page.settingButton->text().toStdString(),
            updater::LanguageManager::shared().localized("updater_try_again_name"));
  EXPECT_TRUE(page.reasonLabel->isHidden());
  page.setReason("The volume is read-only.");
  EXPECT_FALSE(page.reasonLabel->isHidden());
  EXPECT_EQ(page.reasonLabel->text(), "The volume is read-only.");
  QTest::mouseClick(page.settingButton, Qt::LeftButton);
  EXPECT_EQ(started, 1);
  // An empty reason hides the reason label again.
  page.setReason("");
  EXPECT_TRUE(page.reasonLabel->isHidden());
}

// The privacy page's advice is the one for what stood in the way: free space for a full
// volume, a writable mount for a read-only one, a permission only for a refused permission.
TEST(UpdaterPages, ThePrivacyPageAdvisesWhatItsReasonCallsFor) {
  using qd4718::FirmwareFile;
  auto& language = updater::LanguageManager::shared();
  PrivacyController page(nullptr);
  const std::string on = "the firmware could not be saved on /media/u/QD4718: ";
  // Expected mapping: ENOSPC and EDQUOT give full; EROFS gives read-only; EACCES and EPERM give
  // permission; ENOENT and kRemoved give not-mounted; EIO and the empty reason give other. The
  // leftover marker wins over the full-volume case.
  const std::pair<std::string, std::string> cases[] = {
      {on + FirmwareFile::writeProblem(ENOSPC), "updater_privacy_full_name"},
      {on + FirmwareFile::writeProblem(EDQUOT), "updater_privacy_full_name"},
      {on + FirmwareFile::writeProblem(EROFS), "updater_privacy_read_only_name"},
      {on + FirmwareFile::writeProblem(EACCES), "updater_privacy_permission_name"},
      {on + FirmwareFile::writeProblem(EPERM), "updater_privacy_permission_name"},
      {FirmwareFile::writeProblem(ENOENT), "updater_privacy_not_mounted_name"},
      {on + FirmwareFile::kRemoved, "updater_privacy_not_mounted_name"},
      {on + FirmwareFile::writeProblem(EIO), "updater_privacy_other_name"},
      // No room while an earlier copy's file stays: that file is what to remove.
      {on + FirmwareFile::kLeftoverKept + "/media/u/QD4718/.update.swu.a1B2c3",
       "updater_privacy_leftover_name"},
      {"", "updater_privacy_other_name"}};
  std::set<QString> advice;
  for (const auto& [reason, key] : cases) {
    EXPECT_EQ(PrivacyController::adviceKey(reason), key) << reason;
    page.setReason(reason);
    QString said = page.adviceLabel->text();
    EXPECT_EQ(said.toStdString(), language.localized(key)) << reason;
    // Getting the key back instead of a text is taken to mean the language table has no entry for
    // it.
    EXPECT_NE(said.toStdString(), key) << "the language table lacks " << key;
    advice.insert(said);
    // Only the permission advice may speak of permission or of allowing access.
    if (key != "updater_privacy_permission_name") {
      EXPECT_FALSE(said.contains("permission") || said.contains("Allow")) << said.toStdString();
    }
  }
  // There are six distinct keys (full, read-only, permission, not-mounted, other, leftover), so
  // six distinct texts must have been shown.
  EXPECT_EQ(advice.size(), 6u);
  EXPECT_EQ(page.reasonLabel->isHidden(), true);  // the last reason was empty
}

// A reason stands under the page's text as a sentence; a version check that got no answer says
// so, with the reason, and its button tries again.
TEST(UpdaterPages, TheErrorPageSaysTheReasonAndAFailedCheckOffersToTryAgain) {
  // reasonLine capitalizes the first letter and adds a final period only when one is missing. A
  // reason of blanks alone becomes empty.
  EXPECT_EQ(ErrorController::reasonLine("the volume is full"), "The volume is full.");
  EXPECT_EQ(ErrorController::reasonLine("Done already."), "Done already.");
  EXPECT_EQ(ErrorController::reasonLine("  "), "");
  ErrorController page;
  // An unreachable server shows the passed detail under the message. setFinished hides the detail
  // again, so it does not carry over to the next state.
  page.setCheckFailed(ErrorController::CheckFailure::unreachable, 0, "Connection refused.");
  EXPECT_EQ(page.imageName(), "icon_unfinish");
  EXPECT_EQ(page.messageLabel->text(),
            "Could not reach the update server: check the network and try again.");
  EXPECT_FALSE(page.detailLabel->isHidden());
  EXPECT_EQ(page.detailLabel->text(), "Connection refused.");
  EXPECT_EQ(page.actionButton->text().toStdString(),
            updater::LanguageManager::shared().localized("updater_try_again_name"));
  page.setFinished("Kestova Camera");
  EXPECT_TRUE(page.detailLabel->isHidden());

  // A server that answered was reached: what it answered is said instead.
  page.setCheckFailed(ErrorController::CheckFailure::errorAnswer, 500);
  EXPECT_EQ(page.messageLabel->text(),
            "The update server answered with an error (HTTP status 500): try again later.");
  EXPECT_TRUE(page.detailLabel->isHidden());
  page.setCheckFailed(ErrorController::CheckFailure::unreadable, 200);
  EXPECT_EQ(page.messageLabel->text(),
            "The update server's answer could not be read: try again later.");
  EXPECT_EQ(page.imageName(), "icon_unfinish");
}
