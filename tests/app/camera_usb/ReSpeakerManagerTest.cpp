/*
 * Tests ReSpeakerManager against a simulated USB connector and microphone array. The connector
 * hands out the array only when it is open, present and asked for the expected vendor and product
 * ids. The array records every control transfer and answers from a reply map keyed by (value,
 * index). The tests cover decoding of the 8-byte value block, the exact vendor requests sent for
 * voice and direction, and the status codes that a failed open leaves behind. They also check that
 * stalled, short, out-of-range or post-disconnect reads come back as 0, with a failure text where
 * one is asked for.
 */
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "camera/ReSpeakerManager.h"

using namespace corvane;

namespace {

// The microphone array's vendor requests: a value per (wValue, wIndex), 8 bytes each.
class SimulatedArray : public UsbTransport {
 public:
  // One record per transfer, so tests can assert the request type, code, value, index, length and
  // timeout that were sent.
  struct Request {
    uint8_t requestType, request;
    uint16_t value, index, length;
    unsigned timeoutMs;
  };
  // Every call is recorded before any failure is decided, so request counts include failed
  // transfers. A set fail code is returned as is. An unknown (value, index) or any length other
  // than 8 stalls. Otherwise all 8 reply bytes are copied and replyLength is returned, so a short
  // reply still fills the buffer.
  int controlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                      uint8_t* data, uint16_t length, unsigned timeoutMs) override {
    requests.push_back({requestType, request, value, index, length, timeoutMs});
    if (fail) return fail;
    auto it = replies.find({value, index});
    if (it == replies.end() || length != 8) return kUsbErrorPipe;
    std::copy(it->second.begin(), it->second.end(), data);
    return replyLength;
  }
  std::string description() const override { return "simulated array"; }

  std::map<std::pair<uint16_t, uint16_t>, std::array<uint8_t, 8>> replies;
  std::vector<Request> requests;
  // Nonzero makes every transfer return this code, for example kUsbErrorNoDevice.
  int fail = 0;
  // Lowering this to 1 makes a full copy report 1 byte, which the manager reads as "short reply, 1
  // of 8 bytes".
  int replyLength = 8;
};

class ArrayConnector : public UsbConnector {
 public:
  // The open code is passed through as the result. The handle stays null unless the code is 0,
  // present is set and the vid/pid pair matches, so a nonzero code never comes with a device.
  UsbOpenResult open(uint16_t vid, uint16_t pid) override {
    ++opens;
    UsbOpenResult r{code, nullptr};
    if (code == 0 && present && vid == 0x2886 && pid == 0x0018) r.handle = array;
    return r;
  }
  // The array is shared so that a test can keep changing its replies after the manager has opened
  // it.
  std::shared_ptr<SimulatedArray> array = std::make_shared<SimulatedArray>();
  bool present = true;
  int code = 0;
  int opens = 0;
};

}  // namespace

// The array's values are signed 32-bit little-endian integers in the block's first four bytes.
TEST(ReSpeakerManager, DecodesASignedLittleEndianInteger) {
  struct Row {
    std::array<uint8_t, 8> reply;
    int32_t value;
  };
  // Rows shorter than 8 bytes are zero-padded. {0x2C, 0x01} reads as 0x012C = 300. {0xE8, 0xFF,
  // 0xFF, 0xFF} is 0xFFFFFFE8, which is -24 in two's complement.
  const Row rows[] = {
      {{0x2C, 0x01}, 300},
      {{0x2C, 0x00}, 44},
      {{0x2C, 0x02}, 556},
      {{0x67, 0x01, 0x00, 0x00, 9, 9, 9, 9}, 359},  // the last four bytes are not read
      {{0xE8, 0xFF, 0xFF, 0xFF}, -24},
      {{0xFF, 0xFF, 0xFF, 0xFF}, -1},
      {{0x00, 0x00, 0x01, 0x00}, 65536},
      {{0x00, 0x00, 0x00, 0x80}, INT32_MIN},
  };
  // The bytes are cast to int so that a failure prints numbers rather than characters.
  for (const Row& row : rows)
    EXPECT_EQ(ReSpeakerManager::decode(row.reply.data()), row.value)
        << int(row.reply[0]) << " " << int(row.reply[1]) << " " << int(row.reply[2]) << " "
        << int(row.reply[3]);
}

TEST(ReSpeakerManager, ReadsVoiceAndDirectionWithVendorRequests) {
  auto connector = std::make_shared<ArrayConnector>();
  connector->array->replies[{0xE0, 0x13}] = {1, 0, 0, 0, 9, 9, 9, 9};
  connector->array->replies[{0xC0, 0x15}] = {0x2C, 0x01, 0, 0, 9, 9, 9, 9};
  ReSpeakerManager manager(connector);
  // Before any check, status() is 2. A successful checkRespeaker resets it to the open code, 0.
  EXPECT_EQ(manager.status(), 2u);
  ASSERT_TRUE(manager.checkRespeaker());
  EXPECT_EQ(manager.status(), 0u);
  std::optional<std::pair<int, int>> got;
  // The voice is read with (0xE0, 0x13) and then the direction with (0xC0, 0x15). The completion
  // runs before the call returns, since got is checked on the next line.
  manager.getDoaAngleFormat([&](int32_t voice, int32_t angle) { got = {voice, angle}; });
  EXPECT_EQ(got, (std::pair<int, int>{1, 300}));
  const auto& sent = connector->array->requests;
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].requestType, 0xC0);
  EXPECT_EQ(sent[0].request, 0);
  EXPECT_EQ(sent[0].value, 0xE0);
  EXPECT_EQ(sent[0].index, 0x13);
  EXPECT_EQ(sent[0].length, 8);
  EXPECT_EQ(sent[0].timeoutMs, 100000u);
  EXPECT_EQ(sent[1].value, 0xC0);
  EXPECT_EQ(sent[1].index, 0x15);
}

// Without an array no transfer is sent at all, and status() follows the connector's code: 0, then
// 2, then 1.
TEST(ReSpeakerManager, NoArrayGivesFalseAndZeros) {
  auto connector = std::make_shared<ArrayConnector>();
  connector->present = false;
  ReSpeakerManager manager(connector);
  EXPECT_FALSE(manager.checkRespeaker());
  EXPECT_EQ(manager.status(), 0u);
  EXPECT_EQ(manager.getVoice(), 0);
  EXPECT_EQ(manager.getDoaAngle(), 0);
  EXPECT_TRUE(connector->array->requests.empty());
  connector->code = 2;
  EXPECT_FALSE(manager.checkRespeaker());
  EXPECT_EQ(manager.status(), 2u);
  connector->code = 1;
  EXPECT_FALSE(manager.checkRespeaker());
  EXPECT_EQ(manager.status(), 1u);
}

TEST(ReSpeakerManager, FailedReadsAndAGoneArrayReadZero) {
  auto connector = std::make_shared<ArrayConnector>();
  // Only the direction has a reply. The voice request therefore stalls in the simulation and reads
  // as 0.
  connector->array->replies[{0xC0, 0x15}] = {90, 0};
  ReSpeakerManager manager(connector);
  ASSERT_TRUE(manager.checkRespeaker());
  EXPECT_EQ(manager.getDoaAngle(), 90);
  EXPECT_EQ(manager.getVoice(), 0);  // stalled
  connector->array->fail = kUsbErrorNoDevice;
  EXPECT_EQ(manager.getDoaAngle(), 0);
  connector->array->fail = 0;
  // After disconnected() the device pointer is null and reads give 0 without reaching the array.
  manager.disconnected();
  EXPECT_EQ(manager.getDoaAngle(), 0);
  EXPECT_EQ(manager.respeaker_device(), nullptr);
  manager.getDoaAngleFormat(nullptr);  // no completion: nothing happens
}

// A reply shorter than its block and a direction outside 0-359 are no values: they read as 0,
// with the reason for the poll to tell.
TEST(ReSpeakerManager, AShortReplyOrAnImpossibleAngleIsNoValue) {
  auto connector = std::make_shared<ArrayConnector>();
  connector->array->replies[{0xE0, 0x13}] = {1, 0};
  // 0x01FF = 511 is outside 0-359, so the voice of 1 is discarded along with the angle.
  connector->array->replies[{0xC0, 0x15}] = {0xFF, 0x01};  // 511
  ReSpeakerManager manager(connector);
  ASSERT_TRUE(manager.checkRespeaker());
  std::optional<std::tuple<int, int, std::string>> got;
  // The completion runs before the call returns, so the returned optional already holds this
  // read's tuple.
  auto read = [&] {
    manager.readDoaAngleFormat([&](int32_t voice, int32_t angle, const std::string& failure) {
      got = {voice, angle, failure};
    });
    return got;
  };
  EXPECT_EQ(read(), (std::tuple<int, int, std::string>{0, 0, "impossible angle 511"}));
  connector->array->replies[{0xC0, 0x15}] = {0x67, 0x01};  // 359
  EXPECT_EQ(read(), (std::tuple<int, int, std::string>{1, 359, ""}));
  // Negative directions are no directions either, not angles near the top of the circle.
  connector->array->replies[{0xC0, 0x15}] = {0xE8, 0xFF, 0xFF, 0xFF};  // -24
  EXPECT_EQ(read(), (std::tuple<int, int, std::string>{0, 0, "impossible angle -24"}));
  connector->array->replies[{0xC0, 0x15}] = {0xFF, 0xFF, 0xFF, 0xFF};  // -1
  EXPECT_EQ(read(), (std::tuple<int, int, std::string>{0, 0, "impossible angle -1"}));
  connector->array->replyLength = 1;
  std::string failure;
  EXPECT_EQ(manager.getDoaAngle(&failure), 0);
  EXPECT_EQ(failure, "short reply, 1 of 8 bytes");
  EXPECT_EQ(read(), (std::tuple<int, int, std::string>{0, 0, "short reply, 1 of 8 bytes"}));
}
