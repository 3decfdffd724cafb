/*
 * Tests for loading and saving the configuration's preset list. A load reads the user's copy in
 * the cache folder, or falls back to the bundled default list when that copy is missing or
 * unusable. It converts values leniently and gives each preset the localised name at its position.
 * A save writes compact JSON, keeps an unreadable user copy aside, and skips writes whose content
 * is unchanged. Each test builds a config from the fixture, calls loadPresets, savePresetFile or
 * removePresetFile, and checks the fields, the files and the log lines the fixture counts.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "KeptCopy.h"
#include "SettingsFixture.h"

using nlohmann::json;
using namespace settingstest;

namespace {
// The data-folder macro joins the literal at compile time; the golden presets_saved.json is read
// from here.
const std::string kData = CORVANE_TEST_DATA_DIR "/config/";
}

// An empty subclass, so these tests use the fixture's config factory, file helpers and log capture
// under their own suite name.
class PresetsTest : public SettingsFixture {};

TEST_F(PresetsTest, TheShippedListLoadsWithLocalisedNamesAndSavesAsTheGolden) {
  auto config = makeConfig();
  config->loadPresets();
  EXPECT_EQ(count("loadPresets(): loadPresets from Bundle"), 1u);
  ASSERT_EQ(config->presets.size(), 5u);
  EXPECT_EQ(config->presets[1].name, "Bright");
  EXPECT_EQ(config->presets[1].displayName, "Bright");
  EXPECT_EQ(config->presets[1].ev, 0.5);
  EXPECT_EQ(config->presets[1].lighting, 65);
  EXPECT_EQ(config->customPresetTitle, "Custom");

  config->savePresetFile();
  EXPECT_EQ(parseFile(userPresets()), parseFile(kData + "presets_saved.json"))
      << readFile(userPresets());
  // No newline anywhere: the list is written compact, on one line.
  EXPECT_EQ(readFile(userPresets()).find('\n'), std::string::npos);

  // The user's copy wins over the default list from then on, in the same order.
  log.clear();
  auto next = makeConfig();
  next->loadPresets();
  EXPECT_EQ(count("loadPresets from Bundle"), 1u);
  EXPECT_EQ(count("loadPresets from cache folder"), 1u);
  EXPECT_EQ(next->presets, config->presets);
}

TEST_F(PresetsTest, ValuesConvertLenientlyAndTakeTheNameOfTheirPosition) {
  writeFile(tablesFolder() + "/en.json", R"({"presets_name": ["One", "Two", "Three"]})");
  // Values of the wrong kind, such as B's ev given as a string or its fractional contrast 3.5,
  // read as 0, while C's gamma 9.0 reads as 9.
  writeFile(userPresets(), R"([{"ev_value": 1, "flickr_level": 0},
    {"name": "B", "ev_value": "1.5", "flickr_level": 2, "contrast_value": 3.5, "nr_value": 7},
    {"name": "C", "gamma_value": 9.0},
    {"name": "Custom", "lighting_value": 4}])");
  auto config = makeConfig();
  config->loadPresets();
  ASSERT_EQ(config->presets.size(), 4u);
  const auto& p = config->presets;
  // Display names come from the table by index: 1 gives "Two", 2 gives "Three" despite the name
  // "C", and 3 is past the three names, so it keeps "Custom".
  EXPECT_EQ(p[0].name, "");
  EXPECT_EQ(p[0].displayName, "");  // no name: nothing to localise
  EXPECT_EQ(p[0].ev, 1.0);
  EXPECT_EQ(p[1].ev, 0.0);
  EXPECT_EQ(p[1].displayName, "Two");
  EXPECT_EQ(p[1].contrast, 0);
  EXPECT_EQ(p[1].nr, 7);
  EXPECT_EQ(p[2].displayName, "Three");  // the third name, whatever the preset's own
  EXPECT_EQ(p[2].gamma, 9);
  EXPECT_EQ(p[3].displayName, "Custom");  // past the list: its own name
  EXPECT_EQ(config->customPresetTitle, "Custom");
}

TEST_F(PresetsTest, BuildsWithoutAutomaticFlickerReadZeroAsOne) {
  // Three presets: a stored 0, a stored 2, and one with no flicker level at all.
  writeFile(userPresets(), R"([{"flickr_level": 0}, {"flickr_level": 2}, {}])");
  auto config = makeConfig();
  config->disableAutoFlicker = true;
  config->loadPresets();
  EXPECT_EQ(config->presets[0].flickr, 1);
  EXPECT_EQ(config->presets[1].flickr, 2);
  // A missing level reads as 0 and is not raised to 1; only a stored 0 is.
  EXPECT_EQ(config->presets[2].flickr, 0);
  config->disableAutoFlicker = false;
  config->loadPresets();
  EXPECT_EQ(config->presets[0].flickr, 0);
}

TEST_F(PresetsTest, EvIsSavedWithSixDecimals) {
  auto config = makeConfig();
  // 0.1234567 rounds to 0.123457 at six decimals, and 0.3 is written without trailing zeros.
  config->presets = {named("A", 0.1234567), named("B", 0.3)};
  config->savePresetFile();
  EXPECT_NE(readFile(userPresets()).find("\"ev_value\":0.3,"), std::string::npos);
  config->loadPresets();
  EXPECT_EQ(config->presets[0].ev, 0.123457);
  EXPECT_EQ(config->presets[1].ev, 0.3);
}

TEST_F(PresetsTest, AnEmptyUserListStaysEmpty) {
  writeFile(userPresets(), "[]");
  auto config = makeConfig();
  config->loadPresets();
  EXPECT_TRUE(config->presets.empty());
  // An empty array is a usable list, so no error or warning is logged.
  EXPECT_EQ(count("[Error]") + count("[Warning]"), 0u);
  config->savePresetFile();
  EXPECT_EQ(readFile(userPresets()), "[]");
}

TEST_F(PresetsTest, AnUnreadableUserCopyFallsBackToTheDefaultsAndIsNeverSavedOver) {
  const std::string broken = R"([{"name": "Mine", "ev_val)";
  writeFile(userPresets(), broken);
  auto config = makeConfig();
  config->loadPresets();
  EXPECT_EQ(count("loadPresets(): Load presets JSON error"), 1u);
  ASSERT_EQ(config->presets.size(), 5u);
  EXPECT_EQ(config->presets[0].name, "Standard");
  config->savePresetFile();
  // The save sets the unreadable file aside as exactly one kept copy with its bytes unchanged,
  // then writes the five defaults.
  ASSERT_EQ(platform::KeptCopy::copiesOf(userPresets()).size(), 1u);
  EXPECT_EQ(readFile(platform::KeptCopy::copiesOf(userPresets())[0]), broken);
  EXPECT_EQ(parseFile(userPresets()).size(), 5u);

  // An array with a non-object element is no usable list either.
  writeFile(userPresets(), R"([{"name": "Mine"}, 3])");
  // Clearing first proves the five presets were loaded again rather than left over.
  config->presets.clear();
  config->loadPresets();
  EXPECT_EQ(config->presets.size(), 5u);
}

TEST_F(PresetsTest, WithoutAnyListThePresetsStayAsTheyWere) {
  // With the bundled list gone there is nothing to fall back to, so the presets set before the
  // load survive.
  fs::remove(resource("Presets.json"));
  auto config = makeConfig();
  config->presets = {named("Kept")};
  config->loadPresets();
  EXPECT_EQ(count("Load presets JSON error"), 1u);
  ASSERT_EQ(config->presets.size(), 1u);
  writeFile(userPresets(), "{not json");
  config->loadPresets();
  // One error from the first load, plus two from this one.
  EXPECT_EQ(count("Load presets JSON error"), 3u);  // the user copy, then the missing default
  EXPECT_EQ(config->presets[0].name, "Kept");
}

TEST_F(PresetsTest, RemovingAMissingFileIsLogged) {
  auto config = makeConfig();
  config->removePresetFile();
  // Removing a file that does not exist logs once; the later removal of an existing file adds
  // nothing.
  EXPECT_EQ(count("removePresetFile(): removePresetFile error: "), 1u);
  writeFile(userPresets(), "[]");
  config->removePresetFile();
  EXPECT_FALSE(fs::exists(userPresets()));
  EXPECT_EQ(count("removePresetFile error: "), 1u);
}

TEST_F(PresetsTest, AFailedReadNamesTheCopyItsPathAndWhetherItIsMissingOrBroken) {
  writeFile(userPresets(), "{not json");
  auto config = makeConfig();
  config->loadPresets();
  EXPECT_EQ(count("Load presets JSON error: the user's copy " + userPresets() +
                  " cannot be used: the text is not valid JSON"),
            1u);
  fs::remove(resource("Presets.json"));
  fs::remove(userPresets());
  config->loadPresets();
  EXPECT_EQ(count("Load presets JSON error: the shipped copy is missing"), 1u);
}

// A save that would write what the file holds already leaves the file alone (a write replaces it
// and syncs the disk twice); a save with another content replaces it.
TEST_F(PresetsTest, TheFilesAreWrittenOnlyWhenTheirContentChanges) {
  auto config = makeConfig();
  config->loadPresets();
  config->loadCustomConfig();
  // A write replaces the file, so the inode changes; an unchanged inode means nothing was written.
  // A missing file gives 0.
  auto inode = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
  };
  ASSERT_TRUE(config->savePresetFile());
  ASSERT_TRUE(config->saveConfigFile());
  const ino_t presets = inode(userPresets()), settings = inode(userConfig());
  ASSERT_NE(presets, ino_t(0));
  ASSERT_NE(settings, ino_t(0));
  EXPECT_TRUE(config->savePresetFile());
  EXPECT_TRUE(config->saveConfigFile());
  EXPECT_EQ(inode(userPresets()), presets) << "the presets were written again unchanged";
  EXPECT_EQ(inode(userConfig()), settings) << "the settings were written again unchanged";

  // One change to each file must make both saves replace their files.
  config->presets[1].ev = 0.25;
  config->roiRecordIndex = 2;
  EXPECT_TRUE(config->savePresetFile());
  EXPECT_TRUE(config->saveConfigFile());
  EXPECT_NE(inode(userPresets()), presets);
  EXPECT_NE(inode(userConfig()), settings);
  auto next = makeConfig();
  next->loadPresets();
  EXPECT_EQ(next->presets[1].ev, 0.25);
}
