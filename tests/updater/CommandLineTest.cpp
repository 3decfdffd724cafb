#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProgramCommandLine.h"
#include "util/CommandLine.h"

// The updater's own command line, as the built program answers it.
TEST(UpdaterCommandLine, AnswersAsTheMainProgramDoes) {
  testsupport::expectTheSuitesCommandLine(CORVANE_UPDATER_PROGRAM, "corvane-studio-updater",
                                          "Corvane Studio Updater " CORVANE_VERSION "\n");
}

// Without any display the refusal comes before the toolkit's platform is started.
TEST(UpdaterCommandLine, RefusesAnUnknownOptionWithoutADisplay) {
  testsupport::expectRefusalsWithoutADisplay(CORVANE_UPDATER_PROGRAM, "corvane-studio-updater");
}

// The toolkit's options are taken out as the toolkit takes them (one dash or two, the value
// after those that want one); everything else is left for the program to decide on.
TEST(UpdaterCommandLine, TheToolkitsOwnOptionsAreTakenOutAsItTakesThem) {
  using corvane::CommandLine;
  using Names = std::vector<std::string>;
  const struct {
    Names given, left;
  } rows[] = {
      {{}, {}},
      {{"-platform", "xcb"}, {}},
      {{"--platform", "offscreen", "--bogus"}, {"--bogus"}},
      {{"-display", ":1", "-geometry", "10x10", "-name", "n", "-title", "t", "-visual", "v"}, {}},
      {{"-style", "fusion", "-style=fusion", "--stylesheet=a.qss", "-stylesheet", "b.qss"}, {}},
      {{"-reverse", "-widgetcount", "-testability", "-nograb", "-dograb"}, {}},
      {{"-qmljsdebugger=port:1", "-qmljsdebugger", "port:2", "-session", "s"}, {}},
      {{"-qwindowgeometry", "1x1", "-qwindowicon", "i", "-qwindowtitle", "t"}, {}},
      {{"-platformpluginpath", "/p", "-platformtheme", "t", "-plugin", "p"}, {}},
      // Its value is taken whatever it looks like: "-style --bogus" names a style.
      {{"-style", "--bogus"}, {}},
      // With no value some are not the toolkit's, others are.
      {{"-session"}, {"-session"}},
      {{"-display"}, {"-display"}},
      {{"-platform"}, {}},
      {{"-qwindowicon"}, {}},
      {{"x.mp4", "-reverse", "--", "-display", ":1", "y"}, {"x.mp4", "--", "y"}},
      // Not the toolkit's: the X11 options it no longer takes, and look-alikes.
      {{"-sync", "-dialogs=none", "-reverse=1", "-platform=xcb", "-styles", "-"},
       {"-sync", "-dialogs=none", "-reverse=1", "-platform=xcb", "-styles", "-"}},
      {{"--version", "-deactivateExt", "--help"}, {"--version", "-deactivateExt", "--help"}},
  };
  for (const auto& row : rows) {
    std::string given;
    for (const auto& a : row.given) given += a + " ";
    EXPECT_EQ(CommandLine::withoutToolkitOptions(row.given), row.left) << given;
  }
}
