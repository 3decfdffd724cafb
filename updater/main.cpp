#include <QApplication>
#include <iostream>

#include "FileSizeLimit.h"
#include "LogManager.h"
#include "MainController.h"
#include "ResourceBundleClass.h"
#include "UpdaterInstance.h"
#include "qt/DisplayPlatform.h"
#include "qt/QtMainQueue.h"
#include "qt/QtPoolThreads.h"
#include "qt/QtSystemProxy.h"
#include "util/CannotGoOnExit.h"
#include "util/CommandLine.h"
#include "util/SignalQuitter.h"

namespace {

constexpr const char* kProgram = "corvane-studio-updater";

// What --help says: no synopsis beyond the name, no options of its own.
const corvane::CommandLine::Usage kUsage{
    {""},
    "Updates the firmware of the Kestova Camera plugged in over USB: finds the camera, asks\n"
    "for newer firmware, downloads it, updates the camera and restarts it. Corvane Studio\n"
    "starts it when a newer firmware is offered. It takes no file or other name.\n",
    ""};

}  // namespace

int main(int argc, char** argv) {
  platform::FileSizeLimit::failWritesPastIt();
  // Help and version need no display: answered before the window system is reached.
  if (auto status = corvane::CommandLine::answerInformational(
          corvane::CommandLine::arguments(argc, argv), kProgram, "Corvane Studio Updater",
          CORVANE_VERSION, kUsage, std::cout))
    return *status;
  // Nor does a refusal: an option nobody takes ends the start here, where without a display it
  // would otherwise end inside the toolkit's platform plugin.
  if (auto status = corvane::CommandLine::refusal(
          corvane::CommandLine::decide(corvane::CommandLine::withoutToolkitOptions(
              corvane::CommandLine::arguments(argc, argv))),
          kProgram, 0, std::cerr))
    return *status;
  updater::ResourceBundleClass::configureBundle();
  // Before the application object: the display platform as the main program picks it (X11
  // under a Wayland session with XWayland).
  platform::DisplayPlatform::applyPreferred();
  QApplication app(argc, argv);
  // The toolkit has taken its options: anything left (another display platform's option, say)
  // ends the start before anything of it runs.
  if (auto status = corvane::CommandLine::refusal(
          corvane::CommandLine::decide(corvane::CommandLine::arguments(argc, argv)), kProgram, 0,
          std::cerr))
    return *status;
  updater::LogManager::shared();
  // A thread the updater cannot do without (its work queue's, the clock's) that cannot be
  // started ends it with the reason, rather than leave a page waiting for work that never runs.
  corvane::CannotGoOnExit::install(
      corvane::CannotGoOnExit::Environment::process("Corvane Studio Updater", true));
  platform::QtMainQueue::install();
  corvane::SignalQuitter::install(app);
  // Qt's image work waits for its pool's threads: had before any picture is drawn, or the
  // program ends with the reason rather than wait for a thread that never started.
  if (!platform::QtPoolThreads::secureGlobal(
          [](const std::string& line) { std::cerr << line << std::endl; }))
    return 1;
  // Then the system's proxy settings, before the update's own threads.
  if (auto why = platform::QtSystemProxy::lookUpFirst())
    std::cerr << "the system's proxy settings are not looked up (no thread for it: " << *why
              << "): requests go without a proxy" << std::endl;
  // One updater at a time: a later start brings this one's window forward and ends.
  updater::UpdaterInstance instance;
  if (auto status = instance.start()) return *status;
  int rc = 0;
  {
    updater::MainController window(updater::MainController::Environment::process());
    // SIGINT, SIGTERM and SIGHUP end the updater as closing its window does.
    corvane::SignalQuitter::whenSignalled(&window, [&window] { window.close(); });
    window.show();
    instance.serve(&window);
    rc = app.exec();
  }
  updater::LogManager::releaseFrameworkLines();
  corvane::SignalQuitter::uninstall();
  platform::QtMainQueue::uninstall();
  return rc;
}
