#include "host/testing/input_control.h"

#include <vector>

namespace host::testing {

using input_hooks::mutex;
using input_hooks::state;
using Guard = std::lock_guard<std::recursive_mutex>;

void reset_input() {
    Guard g(mutex());
    state() = input_hooks::State{};
}

std::shared_ptr<ScriptedDevice> add_device(uint32_t type, uint32_t product_data1, uint8_t instance_byte) {
    Guard g(mutex());
    auto d = std::make_shared<ScriptedDevice>();
    // The byte is what tells instances apart: 2 gives data1 0x1002 and data4[0] 2, so use a
    // different one for each device.
    d->instance.instance.data1 = 0x1000u + instance_byte;
    d->instance.instance.data4[0] = instance_byte;
    d->instance.product.data1 = product_data1;
    d->instance.type = type;
    state().devices.push_back(d);
    return d;
}

void set_direct_input_fails(bool fails) {
    Guard g(mutex());
    state().create_fails = fails;
}

void set_enumeration_result(HResult result) {
    Guard g(mutex());
    state().enum_result = result;
}

input_hooks::Pad& pad(uint32_t index) {
    Guard g(mutex());
    // The mask wraps the index into 0 to 3, so 5 means pad 1. The reference outlives the guard;
    // hold InputLock while changing the pad.
    return state().pads[index & 3];
}

void plug_pad(uint32_t index, bool connected) {
    Guard g(mutex());
    state().pads[index & 3].connected = connected;
}

void add_pnp_device(const std::u16string& id) {
    Guard g(mutex());
    state().pnp_ids.push_back(id);
}

void set_pnp_query_fails(bool fails) {
    Guard g(mutex());
    state().wmi_fails = fails;
}

void set_platform_device(uint64_t platform_handle, uintptr_t device_object) {
    Guard g(mutex());
    state().platform_objects[platform_handle] = device_object;
}

void set_application_state(bool valid, int32_t s) {
    Guard g(mutex());
    state().app_state_valid = valid;
    state().app_state = s;
}

void set_device_open_result(HResult result) {
    Guard g(mutex());
    state().open_result = result;
}

input_hooks::LibraryDevice* library_device_for_object(uintptr_t device_object) {
    Guard g(mutex());
    // Closed devices are passed over, so a known object that is not open gives null.
    for (auto& [handle, d] : state().library)
        if (d.object == device_object && d.open) return &d;
    return nullptr;
}

void fire_state_callbacks(uintptr_t device_object, int32_t type) {
    std::vector<std::pair<devices::StateCallback, void*>> calls;
    {
        Guard g(mutex());
        if (auto* d = library_device_for_object(device_object))
            for (auto& [token, cb] : d->state_callbacks) calls.push_back(cb);
    }
    // Runs on a copy after the guard is gone, so a callback can add or remove registrations
    // without disturbing this loop.
    for (auto& [cb, ctx] : calls) cb(ctx, type);
}

void fire_loss_callbacks(uintptr_t device_object) {
    std::vector<std::pair<devices::LossCallback, void*>> calls;
    {
        Guard g(mutex());
        if (auto* d = library_device_for_object(device_object))
            for (auto& [token, cb] : d->loss_callbacks) calls.push_back(cb);
    }
    for (auto& [cb, ctx] : calls) cb(ctx);
}

}  // namespace host::testing
