/*
 * Drives the whole HID firmware update flow against a simulated audio device held by a test rig.
 * Each test builds a fresh Rig, sets how the simulated device behaves (silent commands, overridden
 * replies, volume and eject behaviour), calls start, then advances time with seconds or run. It
 * then checks the flow state, the outcomes handed to the facade, the error texts, the commands the
 * device received, progress events, the copied image and the log. kIdentityChain, concat and
 * progressSteps build the expected command lists and progress sequences that these checks compare
 * against.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "FwupdateTestRig.h"

namespace {

using fwtest::Rig;
using qd4718::HIDUPDATE_FLOW;
using Strings = std::vector<std::string>;

// The seven queries that open a run, in order. Tests index just past them: kIdentityChain.size() +
// 1 is 8, the slot after get_update_flag at index 7.
const Strings kIdentityChain = {"get_type", "get_hw_ver",    "get_sw_ver",    "get_git_rev",
                                "get_date", "get_line_mode", "get_storage_id"};

// Takes a by value, so the caller's list is untouched and the joined copy is returned.
Strings concat(Strings a, const Strings& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The distinct progress values, in the order they first came.
std::vector<int> progressSteps(const Strings& events) {
  std::vector<int> steps;
  for (const auto& e : events) {
    // rfind with position 0 only matches at the start, so this is a starts-with test on "progress
    // ".
    if (e.rfind("progress ", 0) != 0) continue;
    // Nine characters are skipped, the length of "progress ", leaving just the number.
    int p = std::stoi(e.substr(9));
    // Only a value equal to the last kept one is dropped: progress 9, progress 9, progress 10
    // gives {9, 10}.
    if (steps.empty() || steps.back() != p) steps.push_back(p);
  }
  return steps;
}

// ---- complete runs ----------------------------------------------------------------------------

TEST(HIDUpdateFlow, FullRunThroughUpdateModeAndBack) {
  // The default Rig plugs the device; tests that need no device or a special plug pass false.
  Rig rig;
  rig.start();
  // The device's identity came through the information chain.
  auto device = rig.updater->hidManager()->connectedDeviceNow();
  ASSERT_TRUE(device);
  EXPECT_EQ(device->storageID, "ST4718A9");
  EXPECT_EQ(device->swVer, "2.0.7");
  EXPECT_EQ(device->lineMode, "uac");
  // Fifteen seconds are enough for the whole run, including the reboot and the final state query.
  rig.seconds(15);

  EXPECT_EQ(rig.state(), HIDUPDATE_FLOW::UAC_UPDATE_FLOW_FINISH);
  EXPECT_EQ(rig.outcomes(), (Strings{"view", "complete"}));
  EXPECT_TRUE(rig.errorsNow().empty());
  // Three get_state polls while the device works, then reboot, then one get_state once it is back.
  EXPECT_EQ(rig.device.commands(),
            concat(kIdentityChain, {"get_update_flag", "kernel_1", "start_update", "get_state",
                                    "get_state", "get_state", "reboot", "get_state"}));
  // Every step of the flow shows up, in order, as its own number.
  EXPECT_EQ(progressSteps(rig.eventsNow()),
            (std::vector<int>{1, 2, 5, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}));
  // The device found the very bytes of the file on its volume, which was ejected first.
  EXPECT_EQ(rig.device.receivedImage(), rig.firmwareBytes());
  // At least one eject is expected, not exactly one.
  EXPECT_GE(rig.device.ejectCount(), 1);
}

// A device that lists a silent consumer-control interface beside its update interface, in
// either order, through its normal enumeration and its update mode alike.
TEST(HIDUpdateFlow, ADeviceWithASecondInterfaceIsUpdatedOverItsUpdateInterface) {
  using Second = testsupport::SimulatedHidDevice::SecondInterface;
  // Both orders of the second interface are tried, each in its own rig; SCOPED_TRACE names the
  // order in any failure.
  for (Second where : {Second::listedBefore, Second::listedAfter}) {
    SCOPED_TRACE(where == Second::listedBefore ? "listed before" : "listed after");
    Rig rig(false);
    rig.device.setSecondInterface(where);
    rig.device.plug();
    rig.start();
    rig.seconds(15);
    EXPECT_EQ(rig.outcomes(), (Strings{"view", "complete"}));
    EXPECT_TRUE(rig.errorsNow().empty());
    // Zero means the flow never wrote to the consumer-control interface.
    EXPECT_EQ(rig.device.secondInterfaceReports(), 0);
    EXPECT_EQ(rig.device.receivedImage(), rig.firmwareBytes());
    // Two interfaces still give a single listed device.
    EXPECT_EQ(rig.updater->hidManager()->deviceIdsNow(), (Strings{"QD4718-0001"}));
    // 0x000C is the HID consumer usage page; the log is expected to name it.
    EXPECT_TRUE(rig.logged("usage page 0x000C"));
  }
}

TEST(HIDUpdateFlow, ProgressRepeatsPerTickWhileWaiting) {
  Rig rig;
  // A five-second wait from kernel_1 keeps the flow in its waiting step for several ticks.
  rig.device.setKernelWaitSeconds(5);
  rig.start();
  rig.seconds(20);
  auto events = rig.eventsNow();
  // Progress 9 is emitted again on every tick of the wait, so at least four copies are expected.
  EXPECT_GE(std::count(events.begin(), events.end(), "progress 9"), 4);
  EXPECT_EQ(rig.outcomes(), (Strings{"view", "complete"}));
}

TEST(HIDUpdateFlow, UpdateFlagTwoWithTheVolumeMountedGoesStraightToTheCopy) {
  Rig rig;
  // With flag 2 and the volume already mounted, both kernel_1 and remount_disk are skipped.
  rig.device.setUpdateFlag(2);
  rig.device.mountVolume();
  rig.start();
  rig.seconds(12);
  EXPECT_EQ(rig.outcomes(), (Strings{"view", "complete"}));
  const auto cmds = rig.device.commands();
  EXPECT_EQ(std::count(cmds.begin(), cmds.end(), "kernel_1"), 0);
  EXPECT_EQ(std::count(cmds.begin(), cmds.end(), "remount_disk"), 0);
  // start_update must come directly after get_update_flag, at index 8.
  EXPECT_EQ(cmds[kIdentityChain.size() + 1], "start_update");
  EXPECT_EQ(rig.device.receivedImage(), rig.firmwareBytes());
}

TEST(HIDUpdateFlow, UpdateFlagTwoWithoutTheVolumeRemountsIt) {
  Rig rig;
  rig.device.setUpdateFlag(2);
  rig.start();
  rig.seconds(12);
  EXPECT_EQ(rig.outcomes(), (Strings{"view", "complete"}));
  const auto cmds = rig.device.commands();
  // Without the volume, remount_disk takes index 8 and start_update moves to 9.
  EXPECT_EQ(cmds[kIdentityChain.size() + 1], "remount_disk");
  EXPECT_EQ(cmds[kIdentityChain.size() + 2], "start_update");
  EXPECT_EQ(rig.device.settleCount(), 2);  // looked once before and once after the remount
}

TEST(HIDUpdateFlow, DeviceAlreadyInUpdateModeIsTaken) {
  Rig rig(false);
  rig.device.plugInUpdateMode();
  rig.start();
  rig.seconds(12);
  EXPECT_EQ(rig.outcomes(), (Strings{"view", "complete"}));
  EXPECT_EQ(rig.count("kernel_1"), 0);
}

TEST(HIDUpdateFlow, ProcessingKeepsPollingEverySecondWithoutLimit) {
  Rig rig;
  // A million processing polls keep the device busy for the whole test.
  rig.device.setProcessingPolls(1000000);
  rig.start();
  rig.seconds(5);
  int before = rig.count("get_state");
  rig.seconds(120);
  // One get_state per second: 120 new polls in 120 seconds, with no cap ending the wait.
  EXPECT_EQ(rig.count("get_state") - before, 120);
  EXPECT_EQ(rig.state(), HIDUPDATE_FLOW::UAC_UPDATE_FLOW_GET_STATUS_1);
  // Only "view" is reported; no outcome ends a run still polling.
  EXPECT_EQ(rig.outcomes(), (Strings{"view"}));
}

TEST(HIDUpdateFlow, ASecondStartDuringARunIsIgnored) {
  Rig rig;
  rig.start();
  rig.seconds(4);
  // A second start arrives while the first run is about four seconds in; settle lets it be
  // handled.
  rig.updater->FirmwareUpdate();
  rig.settle();
  rig.seconds(12);
  // A single get_type shows the identity chain was not sent again.
  EXPECT_EQ(rig.count("get_type"), 1);
  EXPECT_EQ(rig.outcomes(), (Strings{"view", "complete"}));
  EXPECT_TRUE(rig.logged("An update is already running"));
}

// ---- no device, no reply ---------------------------------------------------------------------

TEST(HIDUpdateFlow, NoDeviceIsACommunicationError) {
  Rig rig(false);
  // With no device the error comes from start alone, before any time passes.
  rig.start();
  EXPECT_EQ(rig.outcomes(), (Strings{"error"}));
  EXPECT_EQ(rig.errorsNow(), (Strings{"Communication error!!"}));
  EXPECT_TRUE(rig.logged("Communication error!! (the audio device is not connected)"));
  EXPECT_EQ(rig.state(), HIDUPDATE_FLOW::UAC_UPDATE_FLOW_ERROR_HANDLE_0);
  // Afterwards the updater reports no audio device connected.
  EXPECT_FALSE(rig.updater->isUacConnected());
}

TEST(HIDUpdateFlow, ASilentDeviceGetsTwoSendsOneSecondApart) {
  Rig rig;
  rig.device.silenceAll(true);
  rig.start();
  // The first try goes out at once.
  EXPECT_EQ(rig.count("get_type"), 1);
  // The second try goes out after one second; at 1.9 s the run has not yet failed.
  rig.run(std::chrono::milliseconds(1900));
  EXPECT_EQ(rig.count("get_type"), 2);
  EXPECT_TRUE(rig.outcomes().empty());
  // At 2.0 s the second try's second runs out and the error is reported.
  rig.run(std::chrono::milliseconds(100));
  EXPECT_EQ(rig.outcomes(), (Strings{"error"}));
  EXPECT_EQ(rig.errorsNow(), (Strings{"Communication error!!"}));
  EXPECT_TRUE(
      rig.logged("Communication error!! (the audio device stopped answering: no reply to get_type "
                 "after 2 tries)"));
  rig.seconds(5);
  // Five more seconds bring no further get_type, so retries stop with the run.
  EXPECT_EQ(rig.count("get_type"), 2);  // nothing more once the run has ended
}

TEST(HIDUpdateFlow, FailingWritesEndInACommunicationError) {
  Rig rig;
  rig.device.setWriteFails(true);
  rig.start();
  rig.seconds(3);
  EXPECT_EQ(rig.errorsNow(), (Strings{"Communication error!!"}));
  EXPECT_TRUE(
      rig.logged("Communication error!! (the audio device stopped answering: no reply to get_type "
                 "after 2 tries)"));
  // Two written reports, one per try, both failing.
  EXPECT_EQ(rig.device.writtenReports().size(), 2u);
}

TEST(HIDUpdateFlow, TheFinalStateIsAskedTenTimes) {
  Rig rig;
  rig.start();
  while (rig.state() != HIDUPDATE_FLOW::UAC_UPDATE_FLOW_GET_HID_DEVICE) rig.seconds(1);
  rig.device.silence("get_state");
  int before = rig.count("get_state");
  rig.seconds(20);
  // The final get_state gets ten tries, against two for other commands.
  EXPECT_EQ(rig.count("get_state") - before, 10);
  EXPECT_EQ(rig.errorsNow(), (Strings{"Communication error!!"}));
  EXPECT_TRUE(
      rig.logged("Communication error!! (the audio device stopped answering: no reply to get_state "
                 "after 10 tries)"));
  EXPECT_EQ(rig.outcomes(), (Strings{"view", "error"}));
}

TEST(HIDUpdateFlow, ABrokenIdentityChainIsRetriedFromItsStart) {
  Rig rig;
  // get_date is the fifth command of the chain.
  rig.device.silence("get_date");
  rig.start();
  rig.seconds(3);
  // A second get_type shows the retry restarts the chain from its first command.
  EXPECT_EQ(rig.count("get_type"), 2);
  EXPECT_EQ(rig.count("get_date"), 2);
  EXPECT_EQ(rig.errorsNow(), (Strings{"Communication error!!"}));
  // The command named is the one left unanswered, not the chain's first.
  EXPECT_TRUE(
      rig.logged("Communication error!! (the audio device stopped answering: no reply to get_date "
                 "after 2 tries)"));
}

// ---- unreadable replies ----------------------------------------------------------------------

TEST(HIDUpdateFlow, RepliesThatCannotBeReadAreNoReplies) {
  // Each report starts with 0x3F followed by a length byte; every one of them is expected to count
  // as no reply.
  std::vector<std::vector<uint8_t>> broken = {
      {0x3F, 0x00, 'x'},                 // no payload
      {0x3F, 0x40, 'l', 'o', 'n', 'g'},  // longer than the report
      {0x3F, 0x02, 0xC3, 0x28},          // not UTF-8
      {0x3F},                            // no length
  };
  for (const auto& report : broken) {
    // A fresh rig per report, so the counts below cover one report each.
    Rig rig;
    rig.device.overrideReplyBytes("get_type", report);
    rig.start();
    rig.seconds(3);
    EXPECT_EQ(rig.count("get_type"), 2);
    // get_hw_ver is never sent, so an unreadable reply never lets the chain move on.
    EXPECT_EQ(rig.count("get_hw_ver"), 0);
    EXPECT_EQ(rig.errorsNow(), (Strings{"Communication error!!"}));
  }
}

TEST(HIDUpdateFlow, AFlagThatIsNotANumberIsAskedAgainThenFails) {
  Rig rig;
  // A flag that is not a number counts as no reply: asked twice, then a communication error.
  rig.device.overrideReply("get_update_flag", "two");
  rig.start();
  rig.seconds(3);
  EXPECT_EQ(rig.count("get_update_flag"), 2);
  EXPECT_EQ(rig.errorsNow(), (Strings{"Communication error!!"}));
}

TEST(HIDUpdateFlow, AnUnknownUpdateFlagEndsTheRunWithAnError) {
  Rig rig;
  // A numeric flag outside the known values fails at once, without waiting, and the value is
  // quoted in the error.
  rig.device.overrideReply("get_update_flag", "7");
  rig.start();
  EXPECT_EQ(rig.state(), HIDUPDATE_FLOW::UAC_UPDATE_FLOW_ERROR_HANDLE_0);
  EXPECT_EQ(rig.errorsNow(), (Strings{"Invalid update flag!![7]"}));
  EXPECT_EQ(rig.outcomes(), (Strings{"error"}));
}

TEST(HIDUpdateFlow, AWaitThatIsNotANumberDoesNotStallTheRun) {
  Rig rig;
  // A wait that is not a number is retried once, like any unreadable reply.
  rig.device.overrideReply("kernel_1", "soon");
  rig.start();
  rig.seconds(3);
  EXPECT_EQ(rig.count("kernel_1"), 2);
  EXPECT_EQ(rig.errorsNow(), (Strings{"Communication error!!"}));
}

TEST(HIDUpdateFlow, ANegativeWaitDoesNotHangTheRun) {
  Rig rig;
  // After one second the flow must have left the wait step even though the wait is negative.
  rig.device.setKernelWaitSeconds(-5);
  rig.start();
  rig.seconds(1);
  EXPECT_NE(rig.state(), HIDUPDATE_FLOW::UAC_UPDATE_FLOW_WAIT_ENTRY_INTO_UPDATE_MODE);
}

TEST(HIDUpdateFlow, StartUpdateRefusedIsAnError) {
  Rig rig;
  // An "NG" answer to start_update ends the run before any "view" outcome.
  rig.device.overrideReply("start_update", "NG");
  rig.start();
  rig.seconds(6);
  EXPECT_EQ(rig.errorsNow(), (Strings{"Can not start Update!!"}));
  EXPECT_EQ(rig.outcomes(), (Strings{"error"}));
}

TEST(HIDUpdateFlow, DeviceStatesNameTheirFailure) {
  struct Case {
    int state;
    std::string text;
  };
  // Known states are named, unknown ones are shown in hex: 26 is printed as 0x1A.
  for (const auto& c : std::vector<Case>{{3, "Invalid state!![Newer version]"},
                                         {26, "Invalid state!![state = 0x1A]"},
                                         {0, "Invalid state!![Init State]"},
                                         {9, "Invalid state!![Upgrade fail]"}}) {
    Rig rig;
    // The state is the one reported by get_state once the device is back from its reboot.
    rig.device.setStateAfterReboot(c.state);
    rig.start();
    rig.seconds(15);
    EXPECT_EQ(rig.errorsNow(), (Strings{c.text})) << c.state;
    EXPECT_EQ(rig.outcomes(), (Strings{"view", "error"}));
  }
  // invalidStateText is static, so a negative state is checked directly without a run.
  EXPECT_EQ(qd4718::HIDManager::invalidStateText(-4), "Invalid state!![HW version not compatible]");
}

TEST(HIDUpdateFlow, AFailedWriteOfTheImageIsAnError) {
  Rig rig;
  // Every get_state, the first poll included, answers 9, so the failure comes early.
  rig.device.overrideReply("get_state", "9");
  rig.start();
  rig.seconds(6);
  EXPECT_EQ(rig.errorsNow(), (Strings{"Invalid state!![Upgrade fail]"}));
}

// ---- the volume ------------------------------------------------------------------------------

TEST(HIDUpdateFlow, NoVolumeIsAnError) {
  Rig rig;
  // The device's volume never shows up, so the copy cannot start.
  rig.device.setVolumeAppears(false);
  rig.start();
  rig.seconds(6);
  EXPECT_EQ(rig.errorsNow(), (Strings{"Can not get storage!!"}));
  EXPECT_EQ(rig.outcomes(), (Strings{"error"}));
}

TEST(HIDUpdateFlow, AVolumeNobodyMountedIsMountedByTheHost) {
  Rig rig;
  // With automount off the host has to mount the volume itself.
  rig.device.setAutomount(false);
  rig.start();
  rig.seconds(15);
  EXPECT_EQ(rig.outcomes(), (Strings{"view", "complete"}));
  EXPECT_EQ(rig.device.mountCount(), 1);
  // Looked at read-only; mounted for writing only to take the image.
  EXPECT_EQ(rig.device.hostMountModes(), (Strings{"read-only", "read-write"}));
  EXPECT_FALSE(rig.device.receivedImage().empty());
}

TEST(HIDUpdateFlow, ACopyThatCannotBeSavedAsksForThePrivacyView) {
  Rig rig;
  // A directory named update.swu blocks writing the image file.
  std::filesystem::create_directories(rig.device.volumeRoot() + "/update.swu");
  rig.start();
  rig.seconds(6);
  EXPECT_EQ(rig.errorsNow(), (Strings{"Can not save file!!"}));
  // A save failure gives the "privacy" outcome rather than "error".
  EXPECT_EQ(rig.outcomes(), (Strings{"privacy"}));
  // Why, for the page and the log: the volume and what stood in the way.
  std::string why = rig.updater->failureReason();
  EXPECT_NE(why.find(rig.device.volumeRoot()), std::string::npos) << why;
  // "Is a directory" is the system's message for that failure, carried into the reason.
  EXPECT_NE(why.find("Is a directory"), std::string::npos) << why;
  EXPECT_TRUE(rig.logged("HIDError: Can not save file!!")) << why;
  EXPECT_TRUE(rig.logged(why));
  // The copy failed before start_update was ever sent.
  EXPECT_EQ(rig.count("start_update"), 0);
  // No half-written file is left on the volume.
  for (const auto& entry : std::filesystem::directory_iterator(rig.device.volumeRoot())) {
    // No entry may start with ".update.swu", the name a partly written copy would carry.
    EXPECT_NE(entry.path().filename().string().rfind(".update.swu", 0), 0u);
  }
}

TEST(HIDUpdateFlow, AVolumeThatStaysMountedIsAnError) {
  Rig rig;
  // The volume stays mounted, so start_update must never be sent.
  rig.device.setEjectFails(true);
  rig.start();
  rig.seconds(6);
  EXPECT_EQ(rig.errorsNow(), (Strings{"Can not eject mass storage!!"}));
  EXPECT_EQ(rig.count("start_update"), 0);
}

TEST(HIDUpdateFlow, TheVolumeIsKnownByItsStorageId) {
  Rig rig;
  // This volume's marker holds only a prefix of the storage id and must not be taken.
  std::string stick = rig.device.addOtherVolume("ST4718\n");  // only a part of the id
  // The device's marker has the full id among other text with CRLF endings and must still match.
  rig.device.setMarkerText("disk=ST4718A9\r\nrev 2\n");       // the id among other text
  rig.start();
  rig.seconds(15);
  EXPECT_EQ(rig.outcomes(), (Strings{"view", "complete"}));
  // Only the device's own volume gets the image.
  EXPECT_FALSE(std::filesystem::exists(stick + "/update.swu"));
  EXPECT_TRUE(std::filesystem::exists(rig.device.volumeRoot() + "/update.swu"));
}

TEST(HIDUpdateFlow, AMarkerThatIsNoShortFileIsNeverRead) {
  Rig rig;
  // Before the device's volume in the list, so each would be taken if its marker were read: a
  // FIFO (reading it waits for a writer for ever) and a huge file naming the id first.
  std::string fifo = rig.device.addOtherVolume("");
  // mkfifo returns 0 on success; the test stops if the FIFO could not be made.
  ASSERT_EQ(mkfifo((fifo + "/mtk_disk").c_str(), 0600), 0);
  // The id is followed by 1 << 20, that is 1,048,576, spaces, so the file is far larger than a
  // short marker.
  std::string huge = rig.device.addOtherVolume("ST4718A9\n" + std::string(1 << 20, ' '));
  rig.start();
  rig.seconds(15);
  EXPECT_EQ(rig.outcomes(), (Strings{"view", "complete"}));
  EXPECT_FALSE(std::filesystem::exists(huge + "/update.swu"));
  EXPECT_FALSE(std::filesystem::exists(fifo + "/update.swu"));
  EXPECT_TRUE(std::filesystem::exists(rig.device.volumeRoot() + "/update.swu"));
}

TEST(HIDUpdateFlow, AnEmptyStorageIdMatchesNoVolume) {
  testsupport::SimulatedHidDevice::Identity identity;
  // After cleaning, this id is empty and must match no volume, not even one with any marker text.
  identity.storageId = "\n";  // nothing but a line end: empty once cleaned
  Rig rig(true, 200000, identity);
  // Flag 2 with the volume mounted goes straight to the copy, so the storage lookup is the step
  // under test.
  rig.device.setUpdateFlag(2);
  rig.device.mountVolume();
  std::string stick = rig.device.addOtherVolume("anything\n");
  rig.start();
  rig.seconds(6);
  EXPECT_EQ(rig.errorsNow(), (Strings{"Can not get storage!!"}));
  // The unrelated volume must not receive the image.
  EXPECT_FALSE(std::filesystem::exists(stick + "/update.swu"));
}

// ---- the firmware file -----------------------------------------------------------------------

TEST(HIDUpdateFlow, AMissingEmptyOrUnreadableFileFailsBeforeTheDeviceIsTouched) {
  // Variant 0 writes no file, 1 writes an empty one, 2 puts a directory at the firmware path.
  for (int variant = 0; variant < 3; ++variant) {
    Rig rig(true, 0);
    if (variant == 1) rig.writeFirmware(0);
    if (variant == 2) std::filesystem::create_directories(rig.firmware);
    rig.start();
    EXPECT_EQ(rig.errorsNow(), (Strings{"Can not read firmware file!!"})) << variant;
    EXPECT_EQ(rig.outcomes(), (Strings{"error"}));
    // No commands at all: the file is checked before any HID traffic.
    EXPECT_TRUE(rig.device.commands().empty());
  }
}

// ---- the device leaving ----------------------------------------------------------------------

TEST(HIDUpdateFlow, ADeviceThatDoesNotReturnFailsAfterEightySeconds) {
  Rig rig;
  rig.device.setNeverReturns(true);
  rig.start();
  // At 70 s the flow is still waiting for the device and has reported nothing.
  rig.seconds(70);
  EXPECT_EQ(rig.state(), HIDUPDATE_FLOW::UAC_UPDATE_FLOW_CHECK_DEVICE);
  EXPECT_TRUE(rig.outcomes().empty());
  // By 90 s the 80-second limit has passed and the run fails.
  rig.seconds(20);
  EXPECT_EQ(rig.errorsNow(), (Strings{"Get HID Device failed!!"}));
  EXPECT_EQ(rig.outcomes(), (Strings{"error"}));
  // While it was away its entry stayed listed.
  EXPECT_EQ(rig.updater->hidManager()->deviceIdsNow(), (Strings{"QD4718-0001"}));
}

TEST(HIDUpdateFlow, UnpluggedWhileUpdatingIsACommunicationError) {
  Rig rig;
  // A hundred polls keep the device in its processing step for long enough to unplug it there.
  rig.device.setProcessingPolls(100);
  rig.start();
  rig.seconds(5);
  ASSERT_EQ(rig.state(), HIDUPDATE_FLOW::UAC_UPDATE_FLOW_GET_STATUS_1);
  rig.device.unplug();
  rig.seconds(3);
  EXPECT_EQ(rig.errorsNow(), (Strings{"Communication error!!"}));
  EXPECT_EQ(rig.outcomes(), (Strings{"view", "error"}));
  // Unplugging also removes the connected device.
  EXPECT_FALSE(rig.updater->hidManager()->connectedDeviceNow());
}

TEST(HIDUpdateFlow, UnpluggedAsTheCommandArrives) {
  Rig rig;
  // The device leaves as soon as start_update reaches it, so that command is seen once and never
  // answered.
  rig.device.unplugOn("start_update");
  rig.start();
  rig.seconds(8);
  EXPECT_EQ(rig.count("start_update"), 1);
  EXPECT_EQ(rig.errorsNow(), (Strings{"Communication error!!"}));
}

TEST(HIDUpdateFlow, ADeviceThatComesBackReplacesItsEntry) {
  Rig rig;
  rig.start();
  rig.seconds(15);
  EXPECT_EQ(rig.outcomes(), (Strings{"view", "complete"}));
  // Two reboots, one entry: the returning device (same serial) took its own place.
  EXPECT_EQ(rig.updater->hidManager()->deviceIdsNow(), (Strings{"QD4718-0001"}));
  // The returning device is logged as a reconnect and keeps its single entry.
  EXPECT_TRUE(rig.logged("ReConnect: Kestova Audio QD4718-0001"));
  // Gone once the run is over: the entry goes too.
  rig.device.unplug();
  rig.seconds(1);
  // After the run, unplugging clears the list within a second.
  EXPECT_TRUE(rig.updater->hidManager()->deviceIdsNow().empty());
}

}  // namespace

// ---- what the user is told --------------------------------------------------------------------

// Every failure gives the facade its reason in a user's words, and the log line names the error,
// the device where one was connected (no blanks where none was) and that reason.
TEST(HIDUpdateFlow, EveryFailureSaysWhyInTheUsersWords) {
  struct Case {
    std::string name;
    // arrange sets up the failure on the rig before start.
    std::function<void(Rig&)> arrange;
    // Seconds to run: long enough for that failure, e.g. 90 to pass the 80-second return limit.
    int seconds;
    std::string error;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"silent", [](Rig& r) { r.device.silence("get_update_flag"); }, 6, "Communication error!!",
       "the audio device stopped answering: no reply to get_update_flag after 2 tries"},
      {"refused", [](Rig& r) { r.device.overrideReply("start_update", "NG"); }, 6,
       "Can not start Update!!",
       "the audio device refused to start the update (it answered \"NG\")"},
      {"update failed", [](Rig& r) { r.device.overrideReply("get_state", "9"); }, 6,
       "Invalid state!![Upgrade fail]", "the audio device reports \"Upgrade fail\""},
      {"unknown state", [](Rig& r) { r.device.setStateAfterReboot(26); }, 15,
       "Invalid state!![state = 0x1A]", "the audio device reports an unknown state (26)"},
      {"gone", [](Rig& r) { r.device.setNeverReturns(true); }, 90, "Get HID Device failed!!",
       "the audio device did not come back within 80 s of its restart"},
      {"no volume", [](Rig& r) { r.device.setVolumeAppears(false); }, 6, "Can not get storage!!",
       "the audio device's volume was not found"},
      {"eject", [](Rig& r) { r.device.setEjectFails(true); }, 6, "Can not eject mass storage!!",
       "the audio device's volume could not be ejected"},
  };
  for (const Case& c : cases) {
    Rig rig;
    c.arrange(rig);
    rig.start();
    rig.seconds(c.seconds);
    EXPECT_EQ(rig.errorsNow(), (Strings{c.error})) << c.name;
    // Only the last outcome is checked, since some failures come after "view".
    EXPECT_EQ(rig.outcomes().back(), "error") << c.name;
    EXPECT_EQ(rig.updater->failureReason(), c.reason) << c.name;
    // The log line joins the error and reason as "error (reason)".
    EXPECT_TRUE(rig.logged(c.error + " (" + c.reason + ")")) << c.name;
    // The mutex is held while rig.logs is read; it is released before the rig is destroyed at the
    // end of each iteration.
    std::lock_guard lock(rig.eventsMutex);
    for (const std::string& line : rig.logs) {
      if (line.find("HIDError: ") != std::string::npos) {
        // A double space in an HIDError line would mean an empty field, such as a missing device
        // name.
        EXPECT_EQ(line.find("  "), std::string::npos) << c.name << ": " << line;
      }
    }
  }
}
