/*
 * Wraps one opened libusb device handle as the transport for control requests, and finds a device
 * by vendor and product id in a libusb device list. The wrapper owns the handle and closes it when
 * destroyed. Control requests go straight to libusb with the caller's timeout.
 */
#include "camera/LibusbTransport.h"

#include <cstdio>
#include <string>

#include "log/LogManager.h"

namespace corvane {

LibusbTransport::LibusbTransport(libusb_device_handle* handle) : handle_(handle) {}

LibusbTransport::~LibusbTransport() {
  if (handle_) libusb_close(handle_);
  libusb_exit(nullptr);
}

int LibusbTransport::controlTransfer(uint8_t requestType, uint8_t request, uint16_t value,
                                     uint16_t index, uint8_t* data, uint16_t length,
                                     unsigned timeoutMs) {
  // With no handle, every request fails with kUsbErrorNoDevice and nothing reaches libusb.
  if (!handle_) return kUsbErrorNoDevice;
  // libusb's error codes are the ones UsbResult carries.
  return libusb_control_transfer(handle_, requestType, request, value, index, data, length,
                                 timeoutMs);
}

libusb_device_handle* LibusbTransport::findDeviceHandle(libusb_device** list, uint16_t vendorId,
                                                        uint16_t productId, const char* logPrefix) {
  if (!list) return nullptr;
  // The list ends at its first null entry. Only the first device whose ids match is opened, even
  // if more match.
  for (size_t i = 0; list[i]; ++i) {
    libusb_device_descriptor descriptor{};
    // One unreadable descriptor ends the whole search, not just that entry.
    if (libusb_get_device_descriptor(list[i], &descriptor) < 0) {
      CV_LOG_WARNING(std::string(logPrefix) + "Failed to get device descriptor");
      return nullptr;
    }
    if (descriptor.idVendor == vendorId && descriptor.idProduct == productId) {
      libusb_device_handle* handle = nullptr;
      int result = libusb_open(list[i], &handle);
      char found[96];
      std::snprintf(found, sizeof found, "Found target device %04x:%04x, open result = %d",
                    descriptor.idVendor, descriptor.idProduct, result);
      CV_LOG_INFO(logPrefix + std::string(found));
      // A failed open is logged with its code and gives null.
      return result < 0 ? nullptr : handle;
    }
  }
  return nullptr;
}

}  // namespace corvane
