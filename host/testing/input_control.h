#pragma once
// Control face of host/input: scripted DirectInput devices, pads, the plug-and-play list and the
// device library. Hold InputLock while changing a device that a polling thread reads.
#include <memory>
#include <mutex>
#include <string>

#include "host/input/input_hooks.h"

namespace host::testing {

using ScriptedDevice = input_hooks::ScriptedDevice;

void reset_input();
class InputLock {
public:
    InputLock() : guard_(input_hooks::mutex()) {}

private:
    std::lock_guard<std::recursive_mutex> guard_;
};

// A device of the enumeration; product_data1 = (product id << 16) | vendor id.
std::shared_ptr<ScriptedDevice> add_device(uint32_t type, uint32_t product_data1, uint8_t instance_byte);
void set_direct_input_fails(bool fails);
void set_enumeration_result(HResult result);

input_hooks::Pad& pad(uint32_t index);
void plug_pad(uint32_t index, bool connected);

// A device identifier as the plug-and-play query reports it, e.g. u"HID\\VID_045E&PID_028E&IG_00".
void add_pnp_device(const std::u16string& id);
void set_pnp_query_fails(bool fails);

// Device library.
void set_platform_device(uint64_t platform_handle, uintptr_t device_object);
void set_application_state(bool valid, int32_t state);
void set_device_open_result(HResult result);
input_hooks::LibraryDevice* library_device_for_object(uintptr_t device_object);
// Calls every registered callback of the device, as the library's threads do.
void fire_state_callbacks(uintptr_t device_object, int32_t type);
void fire_loss_callbacks(uintptr_t device_object);

}  // namespace host::testing
