/*
 * Tests the updater's decisions (which camera is accepted, which update mode the versions give,
 * where the package folder lies) and CloudService's version check and downloads against a loopback
 * HTTP server. CloudService answers through callbacks from the Qt event loop, so the network tests
 * drive that loop with spin until a callback has set its result. The bounds tests each end a
 * download on one failure: a size bound, an announced size, a removed folder, a refused write, a
 * full disk or a trickle. Each checks the reason given and that nothing stays in the target
 * folder. The trickle test replaces the clock with a ManualClock for as long as its ScopedClock
 * lives.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QTest>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "CloudService.h"
#include "ConfigManager.h"
#include "LoopbackHttpServer.h"
#include "MainController.h"
#include "ManualClock.h"
#include "SmallTmpfs.h"
#include "StringExtension.h"
#include "TempDir.h"

using updater::ConfigManager;
using updater::MainController;
using updater::UpdateMode;
namespace fs = std::filesystem;

namespace {

// Only the name and model id are set, the two fields checkCamera is given here.
platform::CaptureDevice device(const std::string& name, const std::string& model) {
  platform::CaptureDevice d;
  d.localizedName = name;
  d.modelID = model;
  return d;
}

// The manager's lists are set directly, with an empty Environment and no load, so only the given
// lists decide.
ConfigManager config(std::vector<std::string> names, std::vector<std::string> vids,
                     std::vector<std::string> pids) {
  ConfigManager c(ConfigManager::Environment{});
  c.cameraNames = std::move(names);
  c.cameraVendorIds = std::move(vids);
  c.cameraProductIds = std::move(pids);
  return c;
}

// Runs the event loop until `done` or a few seconds of real time (the loopback server answers
// in milliseconds).
template <typename F>
bool spin(F done, int guardMs = 10000) {
  // The guard uses the real steady clock, not any ManualClock a test installs, so it still expires
  // while the test clock stands still.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
  // Each pass processes events for at most 20 ms, so the deadline and `done` are checked often.
  while (!done() && std::chrono::steady_clock::now() < end)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // `done` is asked once more, so the caller can tell a finished wait from one that ran out.
  return done();
}

}  // namespace

TEST(UpdaterCameraCheck, ModelIdsGiveHexadecimalIds) {
  // The decimal texts after VendorID_ and ProductID_ are returned as they stand.
  EXPECT_EQ(updater::StringExtension::vendorProductIds("UVC Camera VendorID_8773 ProductID_4641"),
            std::make_pair(std::string("8773"), std::string("4641")));
  // A doubled space or a trailing word gives the empty pair: the model id has to match as a whole.
  EXPECT_EQ(updater::StringExtension::vendorProductIds("UVC  Camera VendorID_1 ProductID_2 x"),
            std::make_pair(std::string(), std::string()));
  // An unbalanced pattern yields no captures rather than failing.
  EXPECT_TRUE(updater::StringExtension::captures("abc", "(").empty());
}

TEST(UpdaterCameraCheck, TheListsTheDefaultIdsAndTheNamesAcceptACamera) {
  const std::string kDefault = "UVC Camera VendorID_8773 ProductID_4641";  // 0x2245 0x1221
  const std::string kOther = "UVC Camera VendorID_8773 ProductID_4642";    // 0x2245 0x1222
  const std::string kForeign = "UVC Camera VendorID_1133 ProductID_2085";  // 0x046d 0x0825
  // Empty lists: exactly the default ids, or a name.
  auto none = config({}, {}, {});
  EXPECT_TRUE(MainController::checkCamera(device("X", kDefault), none).accepted);
  EXPECT_FALSE(MainController::checkCamera(device("X", kOther), none).accepted);
  // The listed name "Kestova" accepts a device named "Kestova Camera". The Webcam below is refused
  // because its model id carries no ids either.
  auto names = config({"Kestova"}, {}, {});
  auto byName = MainController::checkCamera(device("Kestova Camera", "Integrated"), names);
  EXPECT_TRUE(byName.accepted);
  EXPECT_EQ(byName.vid, "");  // a model id without ids gives empty texts
  EXPECT_FALSE(MainController::checkCamera(device("Webcam", "Integrated"), names).accepted);

  // Product 0x1221 (storage mode) with a listed vendor, whatever the product list holds.
  auto listed = config({}, {"0x046d"}, {"0x0999"});
  // VendorID_1133 is 0x046d and ProductID_4641 is 0x1221. The vendor is listed, so product 0x1221
  // is accepted, and the ids come back as lowercase 0x texts.
  auto storage =
      MainController::checkCamera(device("X", "UVC Camera VendorID_1133 ProductID_4641"), listed);
  EXPECT_TRUE(storage.accepted);
  EXPECT_EQ(storage.vid, "0x046d");
  EXPECT_EQ(storage.pid, "0x1221");
  // The vendor is listed but product 0x0825 is not, so the camera is refused.
  EXPECT_FALSE(MainController::checkCamera(device("X", kForeign), listed).accepted);
  // 0x0825 stands at index 1 alongside 0x046d, so the pair accepts kForeign.
  auto pair = config({}, {"0x1111", "0x046d"}, {"0x0001", "0x0825"});
  EXPECT_TRUE(MainController::checkCamera(device("X", kForeign), pair).accepted);
  // A listed vendor that does not accept falls back to the default ids.
  EXPECT_TRUE(MainController::checkCamera(device("X", kDefault), listed).accepted);
}

TEST(UpdaterModeCheck, TheVersionsDecideTheMode) {
  struct Case {
    const char* package;
    const char* camera;
    UpdateMode mode;
  };
  // Ai only when the middle part rises while the outer parts match the camera's. "a.3.b" over
  // "a.2.b" shows the outer parts need not be numbers. All when the middle rises and the first or
  // last part differs as well. Fw for anything else: a lower or equal middle, a non-numeric
  // middle, a version without three parts, or no camera version.
  const Case cases[] = {
      {"1.3.0", "1.2.0", UpdateMode::Ai},  {"2.3.0", "1.2.0", UpdateMode::All},
      {"1.3.1", "1.2.0", UpdateMode::All}, {"1.2.5", "1.2.0", UpdateMode::Fw},
      {"1.3", "1.2.0", UpdateMode::Fw},    {"1.1.0", "1.2.0", UpdateMode::Fw},
      {"1.3.0", "1.2", UpdateMode::Fw},    {"1.x.0", "1.2.0", UpdateMode::Fw},
      {"a.3.b", "a.2.b", UpdateMode::Ai},  {"1.3.0", "", UpdateMode::Fw},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MainController::decideMode(c.package, "", c.camera, false, false), c.mode)
        << c.package << " against " << c.camera;
  // No version file: the plain firmware, whatever the server says.
  EXPECT_EQ(MainController::decideMode("", "1.3.0", "1.2.0", false, false), UpdateMode::Fw);
  // The fourth argument true on its own forces Fw where the versions alone give Ai.
  EXPECT_EQ(MainController::decideMode("1.3.0", "", "1.2.0", true, false), UpdateMode::Fw);
  // The fifth argument true gives Zip whatever the fourth or the versions say. 1.2.5 over 1.2.0
  // would otherwise be Fw.
  EXPECT_EQ(MainController::decideMode("1.3.0", "", "1.2.0", true, true), UpdateMode::Zip);
  EXPECT_EQ(MainController::decideMode("1.2.5", "", "1.2.0", false, true), UpdateMode::Zip);
}

TEST(UpdaterPackage, ThePackageFolderAndItsOtherFiles) {
  testsupport::TempDir dir;
  // fw_file two levels down; b is another folder without it.
  fs::create_directories(dir.file("a/nested/fw_file"));
  fs::create_directories(dir.file("b"));
  EXPECT_EQ(MainController::getFolderPathFrom(dir.path()), "");  // two levels down: not looked at
  fs::create_directories(dir.file("pkg/fw_file"));
  EXPECT_EQ(MainController::getFolderPathFrom(dir.path()), dir.file("pkg/fw_file"));
  fs::create_directories(dir.file("fw_file"));
  // An fw_file directly in the folder is preferred to the one in pkg.
  EXPECT_EQ(MainController::getFolderPathFrom(dir.path()), dir.file("fw_file"));
  EXPECT_EQ(MainController::getFolderPathFrom(dir.file("missing")), "");

  // The names left out are .DS_Store, update.swu and update.img. The expected list is in name
  // order, not the order the files were written in.
  for (const char* name : {".DS_Store", "update.swu", "update.img", "notes.txt", "cfg.bin"})
    std::ofstream(dir.file("fw_file/") + name) << "x";
  EXPECT_EQ(MainController::checkOtherFilesIsExist(dir.file("fw_file")),
            (std::vector<std::string>{"cfg.bin", "notes.txt"}));
}

TEST(UpdaterCloud, TheVersionAnswerGivesTheLink) {
  using updater::CloudService;
  auto parse = [](const char* text) {
    return CloudService::parseVersionAnswer(nlohmann::json::parse(text), "https://storage.test/");
  };
  auto relative = parse(
      R"({"data": {"fwVersion": "1.3.0", "hasNewFwVersion": true,
                   "fwVersionObj": {"link": "/fw/update.zip"}}})");
  EXPECT_EQ(relative.fwVersion, "1.3.0");
  EXPECT_TRUE(relative.hasNewFwVersion);
  EXPECT_EQ(relative.link, "https://storage.test/fw/update.zip");
  EXPECT_TRUE(relative.missingKeys.empty());
  auto absolute = parse(
      R"({"data": {"fwVersion": "1", "hasNewFwVersion": true,
                   "fwVersionObj": {"link": "http://other/u.zip"}}})");
  EXPECT_EQ(absolute.link, "http://other/u.zip");
  // A link with a scheme of its own is taken as it is (the check refuses all but https), never
  // made a path on the storage service.
  for (const char* link : {"ftp://other/u.zip", "file:///etc/passwd", "HTTPS://other/u.zip",
                           "git+ssh://other/u.zip"}) {
    auto own = parse((R"({"data": {"fwVersion": "1", "hasNewFwVersion": true,
                      "fwVersionObj": {"link": ")" +
                      std::string(link) + "\"}}}")
                         .c_str());
    EXPECT_EQ(own.link, link);
  }
  // A colon after a slash, or after text that starts with a digit, is not read as a scheme, so
  // these still land on the storage service.
  for (const char* path : {"fw/a:b.zip", "/fw/u.zip", "1fw:x"}) {
    auto onStorage = parse((R"({"data": {"fwVersion": "1", "hasNewFwVersion": true,
                            "fwVersionObj": {"link": ")" +
                            std::string(path) + "\"}}}")
                               .c_str());
    EXPECT_EQ(onStorage.link.rfind("https://storage.test/", 0), 0u) << path;
  }
  // "Nothing newer" is a whole answer without the package's object.
  auto nothingNewer = parse(R"({"data": {"fwVersion": "1.2.0", "hasNewFwVersion": false}})");
  EXPECT_TRUE(nothingNewer.missingKeys.empty());
  EXPECT_TRUE(parse(R"({"data": {"fwVersion": "1", "hasNewFwVersion": false, "fwVersionObj": {}}})")
                  .missingKeys.empty());
  EXPECT_EQ(parse(R"({"data": {"fwVersion": "1", "hasNewFwVersion": true}})").missingKeys,
            std::vector<std::string>{"fwVersionObj"});
  // A string "yes" does not count as the flag: it is read as false and listed as missing. The
  // missing keys come in a fixed order.
  auto missing = parse(R"({"data": {"hasNewFwVersion": "yes"}})");
  EXPECT_FALSE(missing.hasNewFwVersion);
  EXPECT_EQ(missing.missingKeys,
            (std::vector<std::string>{"fwVersion", "hasNewFwVersion", "fwVersionObj"}));
  // An answer that is not an object misses only "data"; the keys inside it are not listed.
  EXPECT_EQ(parse("[1]").missingKeys, std::vector<std::string>{"data"});
}

TEST(UpdaterCloud, TheCheckPostsAFormAndTheDownloadLandsWhole) {
  testsupport::LoopbackHttpServer server;
  server.route(
      "POST", "/1.5/version/check",
      testsupport::LoopbackHttpServer::Reply::json(200, R"({"data": {"fwVersion": "1.3.0"}})"));
  // The download target's folder "docs" does not exist beforehand, so download has to create it.
  server.serveFile("/fw/update.zip", std::string(300000, 'z'), "application/zip");
  updater::CloudService cloud;
  std::optional<nlohmann::json> answer;
  bool answered = false;
  cloud.checkVersion(
      server.baseUrl() + "/1.5/version/check",
      {{"product", "0x1221"}, {"os", "Linux 6.1.0"}, {"action", "2"}},
      [&](std::optional<nlohmann::json> json, const std::string&, const std::string&, int) {
        answer = std::move(json);
        answered = true;
      });
  ASSERT_TRUE(spin([&] { return answered; }));
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["data"]["fwVersion"], "1.3.0");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& request = requests[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.headers.at("content-type"), "application/x-www-form-urlencoded");
  auto fields = testsupport::LoopbackHttpServer::formFields(request.body);
  EXPECT_EQ(fields["product"], "0x1221");
  EXPECT_EQ(fields["os"], "Linux 6.1.0");
  EXPECT_EQ(fields["action"], "2");

  testsupport::TempDir dir;
  std::string target = dir.file("docs/update.zip");
  std::optional<bool> ok;
  double lastFraction = 0;
  cloud.download(
      server.baseUrl() + "/fw/update.zip", target, [&](double f) { lastFraction = f; },
      [&](bool r, const std::string&) { ok = r; });
  ASSERT_TRUE(spin([&] { return ok.has_value(); }));
  EXPECT_TRUE(*ok);
  // The last progress call reports exactly 1.0 once the whole file has arrived.
  EXPECT_DOUBLE_EQ(lastFraction, 1.0);
  EXPECT_EQ(fs::file_size(target), 300000u);

  // A failed download leaves no file; a failed check hands no answer.
  ok.reset();
  std::string missing = dir.file("docs/missing.zip");
  // A null progress callback is accepted.
  cloud.download(server.baseUrl() + "/none.zip", missing, nullptr,
                 [&](bool r, const std::string&) { ok = r; });
  ASSERT_TRUE(spin([&] { return ok.has_value(); }));
  EXPECT_FALSE(*ok);
  EXPECT_FALSE(fs::exists(missing));
  answered = false;
  // check_test has no route, so the check fails. `answered` becomes true only once an error text
  // arrives.
  cloud.checkVersion(
      server.baseUrl() + "/1.5/version/check_test", {},
      [&](std::optional<nlohmann::json> json, const std::string& error, const std::string&, int) {
        answer = std::move(json);
        answered = !error.empty();
      });
  ASSERT_TRUE(spin([&] { return answered; }));
  EXPECT_FALSE(answer);
}

namespace {

using Reply = testsupport::LoopbackHttpServer::Reply;

// One download to its end: whether it succeeded and why not.
struct DownloadResult {
  // Stays empty if the download gave no result before spin's guard ran out.
  std::optional<bool> ok;
  std::string error;
};

// whileRunning is called on every pass of the wait, so a test can act in the middle of a transfer.
DownloadResult downloadOnce(updater::CloudService& cloud, const std::string& url,
                            const std::string& target,
                            const std::function<void()>& whileRunning = nullptr) {
  DownloadResult result;
  cloud.download(url, target, nullptr, [&](bool ok, const std::string& error) {
    result.ok = ok;
    result.error = error;
  });
  spin([&] {
    if (whileRunning) whileRunning();
    return result.ok.has_value();
  });
  return result;
}

// Nothing of a download that failed stays: neither the file nor its temporary.
bool folderIsEmpty(const std::string& folder) {
  std::error_code ec;
  // The error_code overload of is_empty reports false rather than throwing if the folder cannot be
  // read.
  return !fs::exists(folder) || fs::is_empty(folder, ec);
}

}  // namespace

TEST(UpdaterCloudBounds, ABodyThatNeverEndsStopsAtThePackageBound) {
  testsupport::LoopbackHttpServer server;
  server.route("GET", "/fw/update.zip", Reply::with(Reply::Behaviour::endless));
  // 4 << 20 is 4194304 bytes, which the error names as "4 MB".
  const qint64 bound = qint64(4) << 20;
  updater::CloudService cloud(bound, nullptr);
  testsupport::TempDir dir;
  DownloadResult r =
      downloadOnce(cloud, server.baseUrl() + "/fw/update.zip", dir.file("docs/update.zip"));
  ASSERT_TRUE(r.ok.has_value()) << "the download went on past its bound";
  EXPECT_FALSE(*r.ok);
  EXPECT_NE(r.error.find("larger than the 4 MB"), std::string::npos) << r.error;
  EXPECT_TRUE(folderIsEmpty(dir.file("docs")));
  // The connection went with the refusal: the server was not kept sending.
  uint64_t sent = server.streamedBytes();
  spin([] { return false; }, 200);
  EXPECT_LT(server.streamedBytes(), uint64_t(bound) + (uint64_t(32) << 20));
  EXPECT_LE(server.streamedBytes() - sent, uint64_t(16) << 20);
}

TEST(UpdaterCloudBounds, APackageAnnouncedLargerThanTheBoundIsNeverTaken) {
  testsupport::LoopbackHttpServer server;
  Reply announced = Reply::with(Reply::Behaviour::endless);
  // 3 << 30 is 3221225472, the number the error quotes. The updater's bound named in the error is
  // 256 MB.
  announced.announcedLength = uint64_t(3) << 30;  // 3 GB
  server.route("GET", "/fw/update.zip", announced);
  updater::CloudService cloud;  // the package bound the updater runs with
  testsupport::TempDir dir;
  DownloadResult r =
      downloadOnce(cloud, server.baseUrl() + "/fw/update.zip", dir.file("docs/update.zip"));
  ASSERT_TRUE(r.ok.has_value()) << "the download went on although it was announced too large";
  EXPECT_FALSE(*r.ok);
  EXPECT_NE(r.error.find("announced as 3221225472 bytes"), std::string::npos) << r.error;
  EXPECT_NE(r.error.find("256 MB"), std::string::npos) << r.error;
  EXPECT_TRUE(folderIsEmpty(dir.file("docs")));
}

TEST(UpdaterCloudBounds, TheDownloadStopsAtTheFirstWriteAfterItsFolderWentAway) {
  testsupport::LoopbackHttpServer server;
  server.route("GET", "/fw/update.zip", Reply::with(Reply::Behaviour::endless));
  updater::CloudService cloud;
  testsupport::TempDir dir;
  std::string folder = dir.file("docs");
  bool removed = false;
  DownloadResult r =
      downloadOnce(cloud, server.baseUrl() + "/fw/update.zip", folder + "/update.zip", [&] {
        // The folder is removed once, after 1 MB has streamed, so the next write finds it gone.
        if (!removed && server.streamedBytes() > (1u << 20)) {
          fs::remove_all(folder);
          removed = true;
        }
      });
  ASSERT_TRUE(removed);
  ASSERT_TRUE(r.ok.has_value()) << "the download went on into a removed folder";
  EXPECT_FALSE(*r.ok);
  EXPECT_NE(r.error.find("its folder " + folder + " was removed"), std::string::npos) << r.error;
  // An endless body with no stop would run to the 256 MB bound. Staying under 64 MB shows the
  // download ended at the next write.
  EXPECT_LT(server.streamedBytes(), uint64_t(64) << 20);  // at once, not at the bound
  EXPECT_FALSE(fs::exists(folder));
}

TEST(UpdaterCloudBounds, TheDownloadStopsAtTheFirstWriteTheDiskRefuses) {
  testsupport::LoopbackHttpServer server;
  server.route("GET", "/fw/update.zip", Reply::with(Reply::Behaviour::endless));
  updater::CloudService cloud;
  testsupport::TempDir dir;
  // A full disk, for this process: writes past about 2 MB fail (EFBIG) instead of ending it. The
  // odd size makes the disk fill up in the middle of a chunk, as a real one does.
  struct rlimit before {};
  // The limit in force is saved so it can be restored.
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  // Without ignoring SIGXFSZ, a write past the file size limit would kill the test process.
  // Ignored, the write fails with EFBIG instead.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = before;
  // 2 MB plus 12345 bytes, 2109497 in all.
  small.rlim_cur = (rlim_t(2) << 20) + 12345;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  DownloadResult r =
      downloadOnce(cloud, server.baseUrl() + "/fw/update.zip", dir.file("docs/update.zip"));
  // The limit and the handler are restored before any assertion can end the test, so later tests
  // write freely.
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, oldHandler);
  ASSERT_TRUE(r.ok.has_value()) << "the download went on although nothing could be written";
  EXPECT_FALSE(*r.ok);
  // The system's own reason, as the other failures give theirs.
  EXPECT_EQ(r.error, "cannot write " + dir.file("docs/update.zip") + ": " + std::strerror(EFBIG));
  EXPECT_LT(server.streamedBytes(), uint64_t(64) << 20);
  EXPECT_TRUE(folderIsEmpty(dir.file("docs")));
}

TEST(UpdaterCloudBounds, AFullDiskIsNamedByTheSystemsOwnReason) {
  testsupport::TempDir dir;
  // A 1500k tmpfs is mounted under the temporary directory; where mounting is not possible, the
  // test is skipped.
  testsupport::SmallTmpfs disk(dir.file("disk"), "1500k");  // filled in the middle of a chunk
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here: " << disk.why();
  testsupport::LoopbackHttpServer server;
  server.route("GET", "/fw/update.zip", Reply::with(Reply::Behaviour::endless));
  updater::CloudService cloud;
  std::string target = dir.file("disk/docs/update.zip");
  DownloadResult r = downloadOnce(cloud, server.baseUrl() + "/fw/update.zip", target);
  ASSERT_TRUE(r.ok.has_value()) << "the download went on although the disk was full";
  EXPECT_FALSE(*r.ok);
  EXPECT_EQ(r.error, "cannot write " + target + ": No space left on device");
  EXPECT_LT(server.streamedBytes(), uint64_t(64) << 20);
  EXPECT_TRUE(folderIsEmpty(dir.file("disk/docs")));
  fs::remove_all(dir.file("disk/docs"));
  // A file removed while still open keeps its blocks on tmpfs, so an empty disk shows the download
  // closed what it wrote.
  EXPECT_TRUE(disk.isEmpty()) << "what the download took is not given back";
}

// A server that sends a byte every 20 s restarts the transfer time-out with each one: the
// download is bounded by its rate over the clock's windows instead, and ends with the reason.
TEST(UpdaterCloudBounds, ADownloadThatTricklesIsStoppedWithItsReason) {
  testsupport::ManualClock clock;
  // CloudService's rate windows follow this clock until scopedClock ends.
  testsupport::ScopedClock scopedClock{clock};
  testsupport::LoopbackHttpServer server;
  Reply slow = Reply::with(Reply::Behaviour::trickle);
  // A 1 MB body, sent one byte every 20 s, so each byte restarts the transfer time-out.
  slow.body = std::string(1 << 20, 'z');
  slow.trickleEvery = std::chrono::seconds(20);
  server.route("GET", "/fw/update.zip", slow);
  updater::CloudService cloud;
  testsupport::TempDir dir;
  DownloadResult r;
  cloud.download(server.baseUrl() + "/fw/update.zip", dir.file("docs/update.zip"), nullptr,
                 [&](bool ok, const std::string& error) {
                   r.ok = ok;
                   r.error = error;
                 });
  // The first byte shows the transfer has begun before the clock is moved.
  ASSERT_TRUE(spin([&] { return server.streamedBytes() >= 1; }));
  // Five minutes of the clock, a second at a time, each once the last byte was taken.
  for (int second = 0; second < 300 && !r.ok; ++second) {
    uint64_t sent = server.streamedBytes();
    clock.advance(std::chrono::seconds(1));
    if (server.streamedBytes() > sent) spin([&] { return r.ok.has_value(); }, 50);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  ASSERT_TRUE(spin([&] { return r.ok.has_value(); }, 2000))
      << "the download still waits after five minutes of a trickle";
  EXPECT_FALSE(*r.ok);
  EXPECT_EQ(r.error,
            "the server sends it too slowly (0 KB in the last minute, less than the 256 KB the "
            "download needs): check the network and try again later");
  // Between 3 and 19 bytes arrived: the trickle went on for a while, far short of the 1 MB body.
  EXPECT_GE(server.streamedBytes(), 3u);  // it did trickle meanwhile
  EXPECT_LT(server.streamedBytes(), 20u);
  EXPECT_TRUE(folderIsEmpty(dir.file("docs")));
}
