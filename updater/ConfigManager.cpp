/*
 * Fills the updater's settings from up to three JSON files and answers which audio device ids go
 * with a camera. Where files are looked for comes from the Environment: a resource lookup for
 * files shipped with the updater, and an optional local library folder. shared() builds the one
 * instance from the running process's environment. Each loader overwrites only the fields whose
 * keys are present and well typed, so a missing file or key keeps the earlier values.
 * loadUpdaterConfig should run before loadCustomConfig, since the studio's custom config path is
 * built from bundleName, which "studio_name" sets.
 */
#include "ConfigManager.h"

#include <filesystem>

#include "Bundle.h"
#include "LogManager.h"
#include "Paths.h"
#include "config/LenientJson.h"

namespace updater {

namespace {

using corvane::LenientJson;
using Json = LenientJson::Json;

// False for an empty path; the error_code overload turns a missing or unreadable path into false
// instead of an exception.
bool isFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// An array of whole numbers; none for anything else, or for an array holding anything else.
std::optional<std::vector<int64_t>> integerList(const Json& object, const char* key) {
  const Json* value = LenientJson::member(object, key);
  if (!value || !value->is_array()) return std::nullopt;
  std::vector<int64_t> list;
  for (const Json& element : *value) {
    if (!element.is_number()) return std::nullopt;
    auto n = LenientJson::toInteger(element);
    if (!n) return std::nullopt;
    list.push_back(*n);
  }
  return list;
}

// A number that is not an array: "vid_audio": 8192.
std::optional<int64_t> plainInteger(const Json& object, const char* key) {
  const Json* value = LenientJson::member(object, key);
  if (!value || !value->is_number()) return std::nullopt;
  return LenientJson::toInteger(*value);
}

// Formats a list for the log: {1, 2} becomes "[1,2]".
std::string plainText(const std::vector<int64_t>& list) {
  std::string out = "[";
  for (size_t i = 0; i < list.size(); ++i) out += (i ? "," : "") + std::to_string(list[i]);
  return out + "]";
}

// The camera lists as read, for the log.
void logList(const char* label, const std::vector<std::string>& list) {
  std::string out = label;
  out += "[";
  for (size_t i = 0; i < list.size(); ++i) out += (i ? ", \"" : "\"") + list[i] + "\"";
  UPDATER_LOG_DEBUG(out + "]");
}

}  // namespace

ConfigManager::Environment ConfigManager::Environment::process() {
  Environment env;
  env.resourcePath = [](const std::string& name) {
    return platform::Bundle::main().pathForResource(name);
  };
  // An empty library path leaves localLibrary unset, so both settings paths come out empty and
  // only shipped files are looked at.
  std::string library = platform::Paths::localLibrary();
  if (!library.empty()) env.localLibrary = library;
  return env;
}

ConfigManager& ConfigManager::shared() {
  // Built once, on the first call, from the process's environment.
  static ConfigManager manager(Environment::process());
  return manager;
}

ConfigManager::ConfigManager(Environment environment) : env_(std::move(environment)) {}

std::string ConfigManager::studioCustomConfigPath() const {
  if (!env_.localLibrary) return {};
  return *env_.localLibrary + "/" + bundleName + "/config/Custom config.json";
}

std::string ConfigManager::kestovaSettingPath() const {
  if (!env_.localLibrary) return {};
  return *env_.localLibrary + "/Studio/config/KestovaSetting.json";
}

void ConfigManager::loadUpdaterConfig() {
  UPDATER_LOG_INFO("loadUpdaterConfig ");
  std::string path;
  // Without a resource lookup or a shipped file the path stays empty and is handed to readFile as
  // it is.
  if (auto found = env_.resourcePath ? env_.resourcePath("Updater config.json") : std::nullopt) {
    UPDATER_LOG_INFO("loadUpdaterConfig from Bundle");
    path = *found;
  }
  Json json;
  std::string error;
  if (!LenientJson::readFile(path, json, &error)) {
    UPDATER_LOG_ERROR("Load studio JSON error " + error);
    return;
  }
  // A file that reads but holds no object changes nothing.
  if (!json.is_object()) return;
  if (auto v = LenientJson::string(json, "company_no")) {
    companyNo = *v;
    UPDATER_LOG_DEBUG("companyNo:" + companyNo);
  }
  if (auto v = LenientJson::string(json, "studio_name")) {
    studioName = *v;
    // The studio's name also names its folder, which studioCustomConfigPath builds on.
    bundleName = *v;
    UPDATER_LOG_DEBUG("bundleName:" + bundleName);
  }
  // "vid_audio" and "pid_audio" may each be one number or an array: a number fills
  // vidAudio/pidAudio, an array fills audioVids/audioPids. A value is never both, so at most one
  // of each pair changes.
  if (auto v = plainInteger(json, "vid_audio")) {
    vidAudio = *v;
    UPDATER_LOG_DEBUG("vidAudio:" + std::to_string(vidAudio));
  }
  if (auto v = plainInteger(json, "pid_audio")) {
    pidAudio = *v;
    UPDATER_LOG_DEBUG("pidAudio:" + std::to_string(pidAudio));
  }
  if (auto v = integerList(json, "vid_audio")) {
    audioVids = *v;
    UPDATER_LOG_DEBUG("audioVids:" + plainText(audioVids));
  }
  if (auto v = integerList(json, "pid_audio")) {
    audioPids = *v;
    UPDATER_LOG_DEBUG("audioPids:" + plainText(audioPids));
  }
  if (auto v = LenientJson::stringList(json, "pid_video")) videoPids = *v;
  if (auto v = LenientJson::stringList(json, "vid_video")) videoVids = *v;
  if (auto v = LenientJson::string(json, "cloud_base_url")) cloudBaseURL = *v;
  if (auto v = LenientJson::string(json, "storage_base_url")) storageBaseURL = *v;
}

void ConfigManager::loadCustomConfig() {
  std::string path;
  if (auto found = env_.resourcePath ? env_.resourcePath("Custom config.json") : std::nullopt)
    path = *found;
  // A custom config in the studio's folder, when it is a regular file, replaces the shipped one.
  if (env_.localLibrary) {
    std::string studio = studioCustomConfigPath();
    if (isFile(studio)) {
      UPDATER_LOG_INFO("loadCustomConfig from Studio folder");
      path = studio;
    } else {
      // The studio's copy is optional: the updater's own is the one looked for second.
      UPDATER_LOG_INFO("Not found custom config JSON");
    }
  }
  Json json;
  std::string error;
  if (!LenientJson::readFile(path, json, &error)) {
    UPDATER_LOG_ERROR("Load custom config JSON error " + error);
    return;
  }
  if (auto v = LenientJson::stringList(json, "camera_name")) {
    cameraNames = *v;
    logList("cameraNames:", cameraNames);
  }
  if (auto v = LenientJson::stringList(json, "camera_pid")) {
    cameraProductIds = *v;
    logList("cameraProductIds:", cameraProductIds);
  }
  if (auto v = LenientJson::stringList(json, "camera_vid")) {
    cameraVendorIds = *v;
    logList("cameraVendorIds:", cameraVendorIds);
  }
}

void ConfigManager::loadKestovaSetting() {
  std::string path = kestovaSettingPath();
  // The setting file is optional (a machine without the studio's settings runs the updater with
  // its defaults): only a file that is there and cannot be read is an error.
  if (!isFile(path)) {
    UPDATER_LOG_INFO("Not found kestova setting JSON" + (path.empty() ? "" : " at " + path) +
                     " (it is optional): the production service is used");
    return;
  }
  Json json;
  std::string error;
  if (!LenientJson::readFile(path, json, &error)) {
    UPDATER_LOG_ERROR("Load kestova setting JSON error " + error);
    return;
  }
  const Json* value = LenientJson::member(json, "isStaging");
  // Only a JSON boolean changes isStaging; "isStaging": "yes" or 1 leaves it as it was.
  if (value && value->is_boolean()) isStaging = value->get<bool>();
}

std::pair<int64_t, int64_t> ConfigManager::audioIdsForCamera(const std::string& cameraVid,
                                                             const std::string& cameraPid) const {
  // With no audio id lists, the single configured ids are used, each replaced by its default when
  // it is 0.
  if (audioVids.empty()) {
    int64_t vid = vidAudio != 0 ? vidAudio : kDefaultVidAudio;
    int64_t pid = pidAudio != 0 ? pidAudio : kDefaultPidAudio;
    return {vid, pid};
  }
  std::optional<std::pair<int64_t, int64_t>> chosen;
  // The camera's vendor id must appear in videoVids, and then the index j of its product id in
  // videoPids picks the audio pair; a later match overwrites an earlier one. E.g. videoVids ["A"],
  // videoPids ["P1","P2"], audioVids [10,20], audioPids [30,40]: camera A/P2 gives j = 1 and {20,
  // 40}. A j past the end of either audio list is skipped.
  for (const std::string& vid : videoVids) {
    if (vid != cameraVid) continue;
    for (size_t j = 0; j < videoPids.size(); ++j) {
      if (videoPids[j] != cameraPid) continue;
      if (j < audioVids.size() && j < audioPids.size()) chosen = {audioVids[j], audioPids[j]};
    }
  }
  // No match falls back to the built-in defaults, not to vidAudio/pidAudio.
  return chosen.value_or(std::pair<int64_t, int64_t>{kDefaultVidAudio, kDefaultPidAudio});
}

}  // namespace updater
