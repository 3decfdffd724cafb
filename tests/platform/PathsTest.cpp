/*
 * Checks how Paths finds the cache, config and data roots from the process environment, how it
 * makes nested folders and joins path parts, and how Bundle finds its resources. Each test sets
 * and unsets the variables it needs, in the order shown, and then puts back the values it saved.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Bundle.h"
#include "Paths.h"
#include "TempDir.h"

using platform::Paths;

TEST(Paths, EnvironmentMovesEveryRoot) {
  testsupport::ScopedHome home;
  EXPECT_EQ(Paths::caches(), home.caches());
  EXPECT_EQ(Paths::config(), home.config());
  EXPECT_EQ(Paths::localLibrary(), home.localLibrary());
}

// The program's own variable is cleared first so that the XDG variable is consulted. After that,
// HOME answers, and with neither set the root is empty.
TEST(Paths, FallsBackToXdgThenHomeAndToNoneWithoutEither) {
  std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  unsetenv("CORVANE_CACHES_DIR");
  setenv("XDG_CACHE_HOME", "/x/cache", 1);
  EXPECT_EQ(Paths::caches(), "/x/cache");
  unsetenv("XDG_CACHE_HOME");
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(Paths::caches(), "/home/someone/.cache");
  unsetenv("HOME");
  EXPECT_FALSE(Paths::caches().has_value());
  // HOME is put back only if it had a value, so a HOME that was unset before stays unset.
  if (!savedHome.empty()) setenv("HOME", savedHome.c_str(), 1);
}

// A relative XDG folder would move with the working folder: each is passed over for the home's.
TEST(Paths, ARelativeXdgFolderIsPassedOver) {
  // All seven variables are saved and cleared, so only HOME and the variable of the current row
  // decide each root. They are put back at the end.
  std::vector<std::pair<std::string, std::string>> saved;
  for (const char* name : {"HOME", "CORVANE_CACHES_DIR", "CORVANE_CONFIG_DIR", "CORVANE_DATA_DIR",
                           "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
    if (const char* v = std::getenv(name)) saved.emplace_back(name, v);
    unsetenv(name);
  }
  setenv("HOME", "/home/someone", 1);
  struct Row {
    const char* variable;
    std::optional<std::string> (*root)();
    const char* home;
  } rows[] = {{"XDG_CACHE_HOME", &Paths::caches, "/home/someone/.cache"},
              {"XDG_CONFIG_HOME", &Paths::config, "/home/someone/.config"},
              {"XDG_DATA_HOME", &Paths::data, "/home/someone/.local/share"}};
  for (const Row& row : rows) {
    // Each value is relative, whether plain, dot-led or with a parent step, and each gives the
    // home's folder.
    for (const char* relative : {"cache", "./x", "x/../y"}) {
      setenv(row.variable, relative, 1);
      EXPECT_EQ(row.root(), row.home) << row.variable << "=" << relative;
    }
    // An absolute value is taken as it stands.
    setenv(row.variable, "/x/y", 1);
    EXPECT_EQ(row.root(), "/x/y") << row.variable;
    unsetenv(row.variable);
  }
  unsetenv("HOME");
  for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
}

TEST(Paths, MakeFoldersCreatesParents) {
  testsupport::TempDir dir;
  std::string deep = dir.file("a/b/c");
  EXPECT_TRUE(Paths::makeFolders(deep));
  EXPECT_TRUE(std::filesystem::is_directory(deep));
  // A slash is added only where none ends the first part, so both calls give "/a/b".
  EXPECT_EQ(Paths::join("/a/", "b"), "/a/b");
  EXPECT_EQ(Paths::join("/a", "b"), "/a/b");
}

TEST(Bundle, ResourcesLieInShareBesideTheExecutable) {
  platform::Bundle bundle;
  bundle.configure({{"CFBundleExecutable", "tool"}, {"CFBundleShortVersionString", "1.2"}}, "tool");
  unsetenv("CORVANE_RESOURCES_DIR");
  auto exe = std::filesystem::path(platform::Bundle::executablePath());
  // Resources sit in share/<executable name> beside the executable's folder, so /opt/x/bin/tool
  // gives /opt/x/share/tool.
  EXPECT_EQ(bundle.resourcesPath(), (exe.parent_path().parent_path() / "share" / "tool").string());
  EXPECT_EQ(bundle.executableName(), "tool");
  EXPECT_EQ(bundle.shortVersion(), "1.2");
  EXPECT_FALSE(bundle.bundleName().has_value());

  testsupport::TempDir dir;
  setenv("CORVANE_RESOURCES_DIR", dir.path().c_str(), 1);
  // With the override variable set, a resource is found only once its file exists there.
  EXPECT_FALSE(bundle.pathForResource("Config.json").has_value());
  {
    FILE* f = std::fopen(dir.file("Config.json").c_str(), "w");
    std::fclose(f);
  }
  EXPECT_EQ(bundle.pathForResource("Config.json"), dir.file("Config.json"));
  unsetenv("CORVANE_RESOURCES_DIR");
}
