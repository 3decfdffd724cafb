#include <QApplication>
#include <iostream>

#include "FileSizeLimit.h"
#include "MainViewController.h"
#include "ProductInfo.h"
#include "UninstallerLog.h"
#include "qt/DisplayPlatform.h"
#include "qt/QtMainQueue.h"
#include "qt/QtPoolThreads.h"
#include "util/CannotGoOnExit.h"
#include "util/CommandLine.h"
#include "util/SignalQuitter.h"

namespace {

constexpr const char* kProgram = "corvane-studio-uninstaller";

// What --help says: no synopsis beyond the name, no options of its own.
const corvane::CommandLine::Usage kUsage{
    {""},
    "Removes Corvane Studio from this computer, asking for an administrator's password\n"
    "through pkexec; a box in its window removes your settings, records and logs too. It\n"
    "takes no file or other name.\n",
    ""};

}  // namespace

int main(int argc, char** argv) {
  platform::FileSizeLimit::failWritesPastIt();
  // Help and version need no display: answered before the window system is reached.
  if (auto status = corvane::CommandLine::answerInformational(
          corvane::CommandLine::arguments(argc, argv), kProgram, "Corvane Studio Uninstaller",
          CORVANE_VERSION, kUsage, std::cout))
    return *status;
  // Nor does a refusal: an option nobody takes ends the start here, where without a display it
  // would otherwise end inside the toolkit's platform plugin.
  if (auto status = corvane::CommandLine::refusal(
          corvane::CommandLine::decide(corvane::CommandLine::withoutToolkitOptions(
              corvane::CommandLine::arguments(argc, argv))),
          kProgram, 0, std::cerr))
    return *status;
  uninstaller::ProductInfo::configureBundle();
  uninstaller::UninstallerLog::install();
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
  // A thread the uninstaller cannot do without that cannot be started ends it with the reason.
  corvane::CannotGoOnExit::install(
      corvane::CannotGoOnExit::Environment::process("Corvane Studio Uninstaller", false));
  platform::QtMainQueue::install();
  corvane::SignalQuitter::install(app);
  // The pages' pictures are scaled by Qt's pool, whose caller waits for its threads.
  if (!platform::QtPoolThreads::secureGlobal(
          [](const std::string& line) { std::cerr << line << std::endl; }))
    return 1;
  uninstaller::MainViewController window;
  // SIGINT, SIGTERM and SIGHUP end the uninstaller as closing its window does.
  corvane::SignalQuitter::whenSignalled(&window, [&window] { window.close(); });
  window.show();
  int rc = app.exec();
  corvane::SignalQuitter::uninstall();
  platform::QtMainQueue::uninstall();
  return rc;
}
