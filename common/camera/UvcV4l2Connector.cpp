/*
 * Opens the camera's control path through its V4L2 capture node. It finds the USB device by vendor
 * and product id under the sysfs root, preferring a given sysfs path when that path's ids match.
 * It then picks the device's capture node with index 0 among the class/video4linux entries whose
 * interface sits under that device, and wraps the opened node in a UvcV4l2Transport. When no such
 * node exists, the open goes to the fallback connector, a LibusbConnector unless the options give
 * another.
 */
#include "camera/UvcV4l2Connector.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "camera/LibusbConnector.h"
#include "camera/UvcV4l2Transport.h"
#include "camera/V4l2DeviceNode.h"
#include "log/LogManager.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

// Returns the first line with trailing newline, carriage return and space characters stripped; an
// unreadable or missing file gives an empty string.
std::string readLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
    line.pop_back();
  return line;
}

// Takes 1 to 4 hex digits in either case, so "1a2B" gives 0x1a2b. An empty value, a "0x" prefix or
// a fifth digit gives false and leaves `out` untouched.
bool readHex(const fs::path& file, uint16_t* out) {
  std::string text = readLine(file);
  if (text.empty() || text.size() > 4) return false;
  unsigned value = 0;
  for (char c : text) {
    int digit = std::isdigit(uint8_t(c)) ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
    if (digit < 0) return false;
    value = value * 16 + unsigned(digit);
  }
  *out = uint16_t(value);
  return true;
}

// Resolves the symlinks of sysfs entries; an error gives an empty path, which callers test for.
fs::path canonicalOrEmpty(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::canonical(p, ec);
  return ec ? fs::path() : c;
}

}  // namespace

UvcV4l2Connector::UvcV4l2Connector() : UvcV4l2Connector(Options{}) {}

UvcV4l2Connector::UvcV4l2Connector(Options options) : options_(std::move(options)) {
  // The fallback is used whenever no capture node is found for the device.
  if (!options_.fallback) options_.fallback = std::make_shared<LibusbConnector>();
}

// `listed` turns true once any entry with readable ids is seen, so callers can tell "no device
// list" from "no match". Interface entries have no idVendor file and are skipped.
std::string UvcV4l2Connector::findUsbDevice(uint16_t vendorId, uint16_t productId,
                                            bool* listed) const {
  if (listed) *listed = false;
  std::error_code ec;
  fs::directory_iterator it(fs::path(options_.sysfsRoot) / "bus/usb/devices", ec);
  if (ec) return {};
  std::vector<fs::path> devices;
  for (const auto& entry : it) devices.push_back(entry.path());
  // Directory order is arbitrary; a fixed order makes the first match the same on every open.
  std::sort(devices.begin(), devices.end());
  for (const auto& device : devices) {
    uint16_t vid = 0, pid = 0;
    if (!readHex(device / "idVendor", &vid) || !readHex(device / "idProduct", &pid)) continue;
    if (listed) *listed = true;
    if (vid == vendorId && pid == productId) return canonicalOrEmpty(device).string();
  }
  return {};
}

// Picks the lowest index, breaking ties by name. Only index 0 is accepted, so a device whose nodes
// all have higher indexes gives an empty result. The parent comparison needs `usbDeviceFolder` in
// canonical form, as both finders return it.
std::string UvcV4l2Connector::findCaptureNode(const std::string& usbDeviceFolder) const {
  if (usbDeviceFolder.empty()) return {};
  std::error_code ec;
  fs::directory_iterator it(fs::path(options_.sysfsRoot) / "class/video4linux", ec);
  if (ec) return {};
  std::string best;
  int bestIndex = 0;
  for (const auto& entry : it) {
    // <node>/device is the USB interface; its parent is the USB device.
    fs::path interface = canonicalOrEmpty(entry.path() / "device");
    if (interface.empty() || interface.parent_path() != fs::path(usbDeviceFolder)) continue;
    std::string indexText = readLine(entry.path() / "index");
    // A missing index file counts as 0.
    int index = indexText.empty() ? 0 : std::atoi(indexText.c_str());
    std::string name = entry.path().filename().string();
    if (best.empty() || index < bestIndex || (index == bestIndex && name < best)) {
      best = name;
      bestIndex = index;
    }
  }
  if (best.empty() || bestIndex != 0) return {};
  return (fs::path(options_.devRoot) / best).string();
}

UsbOpenResult UvcV4l2Connector::open(uint16_t vendorId, uint16_t productId) {
  return openDevice(vendorId, productId, std::string());
}

UsbOpenResult UvcV4l2Connector::openDevice(uint16_t vendorId, uint16_t productId,
                                           const std::string& usbSysfsPath) {
  UsbOpenResult result;
  bool listed = false;
  std::string device;
  // Two cameras of one model have the same ids: take the one the capture side found.
  uint16_t vid = 0, pid = 0;
  // The given path is used only when its ids are the requested ones; otherwise, or when it does
  // not resolve, the list search below decides.
  if (!usbSysfsPath.empty() && readHex(fs::path(usbSysfsPath) / "idVendor", &vid) &&
      readHex(fs::path(usbSysfsPath) / "idProduct", &pid) && vid == vendorId && pid == productId) {
    device = canonicalOrEmpty(usbSysfsPath).string();
    listed = !device.empty();
  }
  if (device.empty()) device = findUsbDevice(vendorId, productId, &listed);
  std::string node = findCaptureNode(device);
  // The fallback's result is returned as is, including its own code.
  if (node.empty()) {
    if (!device.empty())
      CV_LOG_INFO("[USBManager]No capture node for " + device + ", using libusb");
    return options_.fallback->open(vendorId, productId);
  }
  // Same codes as USBManager::openUSBFromVID: 0 when a device list was read, 2 when not.
  result.code = listed ? 0 : 2;
  std::unique_ptr<V4l2Ioctl> ioctl;
  // A supplied opener replaces V4l2DeviceNode::open, and its failure logs no warning.
  if (options_.openNode) {
    ioctl = options_.openNode(node);
  } else {
    int error = 0;
    ioctl = V4l2DeviceNode::open(node, &error);
    if (!ioctl) CV_LOG_WARNING("[USBManager]Cannot open " + node + ": " + std::strerror(error));
  }
  char found[96];
  std::snprintf(found, sizeof found, "[USBManager]Found target device %04x:%04x, open result = %d",
                vendorId, productId, ioctl ? 0 : -1);
  CV_LOG_INFO(found);
  // A node that would not open still returns the code, but with no handle and no libusb fallback.
  if (ioctl) result.handle = std::make_shared<UvcV4l2Transport>(std::move(ioctl));
  return result;
}

}  // namespace corvane
