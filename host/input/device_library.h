#pragma once
// The external device and endpoint library: devices opened from the platform's device objects,
// activated and deactivated, with per-device state and loss callbacks that the library may call
// from its own threads. Headless: the control face opens, reports and fails devices.
#include <cstdint>

#include "host/core/result.h"

namespace host::devices {

using DeviceHandle = uint64_t;
constexpr uint32_t kNoToken = 0xFFFFFFFFu;

using StateCallback = void (*)(void* context, int32_t type);
using LossCallback = void (*)(void* context);

// The platform's device object behind a device's platform handle; false when there is none.
bool platform_device_for(uint64_t platform_handle, uintptr_t* device_object);
// The application state record: false when it is not valid; *state 3 means running in front.
bool application_state(int32_t* state);

HResult open(uintptr_t device_object, DeviceHandle* out);
void* query_interface(DeviceHandle device);
void release(DeviceHandle device);
HResult set_active(DeviceHandle device, bool active);
uint32_t register_state_callback(DeviceHandle device, StateCallback callback, void* context);
void unregister_state_callback(DeviceHandle device, uint32_t token);
uint32_t register_loss_callback(DeviceHandle device, LossCallback callback, void* context);
void unregister_loss_callback(DeviceHandle device, uint32_t token);

}  // namespace host::devices
