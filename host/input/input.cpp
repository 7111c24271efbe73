/*
 * Answers the controller, mouse, pad, plug-and-play and device-library calls from one in-memory
 * record instead of hardware. A call that touches the record takes its lock, finds the entry
 * concerned, returns the result scripted there and notes what the caller did. Objects handed to
 * callers are thin wrappers that share ownership of their entry, so several wrappers can act on
 * the same queues and counters. Enumerations work on copies, which lets callers' code run without
 * the lock.
 */
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/input/device_library.h"
#include "host/input/directinput.h"
#include "host/input/input_hooks.h"
#include "host/input/wmi.h"
#include "host/input/xinput.h"
#include "host/thread/thread_hold.h"

namespace host {

namespace input_hooks {
// Built on first call, which C++ makes thread-safe, so use from another file's static initialiser
// still finds a constructed lock. Being recursive, it lets a thread that already holds it call
// these functions again.
std::recursive_mutex& mutex() {
    static std::recursive_mutex m;
    return m;
}
State& state() {
    static State s;
    return s;
}
}  // namespace input_hooks

// The devices' state is read by the frame loop's thread and the polling thread, which the input
// service's stop joins: a run ended without the script holds that thread outside this lock.
using Guard = HeldOffLock<std::recursive_mutex>;
using input_hooks::mutex;
using input_hooks::state;

namespace dinput {

// Comparing bytes equals comparing fields here: 4 + 2 + 2 + 8 fills the asserted 16 bytes, leaving
// no padding with stray values.
bool Guid::operator==(const Guid& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }

namespace {

class ScriptedEffect : public Effect {
public:
    explicit ScriptedEffect(std::shared_ptr<input_hooks::ScriptedDevice> d) : d_(std::move(d)) {}
    HResult start(uint32_t) override {
        Guard g(mutex());
        d_->effect_starts += 1;
        return kOk;
    }
    HResult stop() override { return kOk; }
    // Appends one entry per call, repeats and zero included, so the list shows the order of
    // changes. The implied start is not added to effect_starts, which counts start() calls alone.
    HResult set_magnitude_and_start(int32_t magnitude) override {
        Guard g(mutex());
        d_->magnitudes.push_back(magnitude);
        return kOk;
    }
    HResult unload() override {
        Guard g(mutex());
        d_->effect_unloaded = true;
        return kOk;
    }

private:
    std::shared_ptr<input_hooks::ScriptedDevice> d_;
};

class ScriptedDevice : public Device {
public:
    explicit ScriptedDevice(std::shared_ptr<input_hooks::ScriptedDevice> d) : d_(std::move(d)) {}
    // Only flags the entry; its memory stays as long as the device list or an effect made from it
    // still holds a share.
    ~ScriptedDevice() override {
        Guard g(mutex());
        d_->released = true;
    }
    HResult set_data_format(DataFormat) override {
        Guard g(mutex());
        return d_->format_result;
    }
    HResult set_cooperative_level(WindowHandle, uint32_t flags) override {
        Guard g(mutex());
        d_->coop_flags = flags;
        return d_->coop_result;
    }
    // The axis list is copied under the lock and walked after the lock is dropped, so the callback
    // may call set_axis_range or wait for another thread without a deadlock. With axes 0, 4, 8, 20
    // and a callback that returns false at 4, two calls are made and the result is still kOk.
    HResult enum_axes(bool (*callback)(uint32_t, void*), void* context) override {
        std::vector<uint32_t> axes;
        {
            Guard g(mutex());
            if (d_->enum_result != kOk) return d_->enum_result;
            axes = d_->axes;
        }
        for (uint32_t a : axes)
            if (!callback(a, context)) break;
        return kOk;
    }
    // A scripted failure leaves no trace in ranges; the minimum is not recorded on success either.
    HResult set_axis_range(uint32_t axis, int32_t, int32_t max) override {
        Guard g(mutex());
        if (d_->range_result != kOk) return d_->range_result;
        d_->ranges.push_back({axis, max});
        return kOk;
    }
    // Counts the call before choosing the result, so failed attempts show up too. With
    // kErrorInputLost queued once, the first call returns it and the second finds the queue empty
    // and returns kOk.
    HResult acquire() override {
        Guard g(mutex());
        d_->acquire_calls += 1;
        if (d_->acquire_results.empty()) return kOk;
        HResult r = d_->acquire_results.front();
        d_->acquire_results.pop_front();
        return r;
    }
    HResult unacquire() override {
        Guard g(mutex());
        d_->unacquire_calls += 1;
        return kOk;
    }
    HResult poll() override {
        Guard g(mutex());
        if (d_->poll_results.empty()) return kOk;
        HResult r = d_->poll_results.front();
        d_->poll_results.pop_front();
        return r;
    }
    // On a scripted failure the caller's buffer keeps its old contents, so the result must be
    // checked before the state is used.
    HResult get_mouse_state(MouseState* out) override {
        Guard g(mutex());
        if (d_->state_result != kOk) return d_->state_result;
        *out = d_->mouse;
        return kOk;
    }
    HResult get_joystick_state(JoystickState* out) override {
        Guard g(mutex());
        if (d_->state_result != kOk) return d_->state_result;
        *out = d_->joystick;
        return kOk;
    }
    // The effect gets its own share of the entry, so it can outlive the device wrapper that made
    // it.
    HResult create_constant_force(Effect** out) override {
        Guard g(mutex());
        if (!d_->has_effect) {
            *out = nullptr;
            return kErrorNotImplemented;
        }
        *out = new ScriptedEffect(d_);
        return kOk;
    }

private:
    std::shared_ptr<input_hooks::ScriptedDevice> d_;
};

class ScriptedDirectInput : public DirectInput {
public:
    // Takes a snapshot of the instances first, so a callback may create devices, or change the
    // list, without upsetting the walk. A device added meanwhile appears only in the next
    // enumeration.
    HResult enum_devices(bool (*callback)(const DeviceInstance&, void*), void* context) override {
        std::vector<DeviceInstance> list;
        {
            Guard g(mutex());
            if (state().enum_result != kOk) return state().enum_result;
            for (const auto& d : state().devices) list.push_back(d->instance);
        }
        for (const DeviceInstance& i : list)
            if (!callback(i, context)) break;
        return kOk;
    }
    // The first entry with an equal identifier decides, even when it is scripted to fail. The
    // output is written only on success.
    HResult create_device(const Guid& instance, Device** out) override {
        Guard g(mutex());
        for (const auto& d : state().devices) {
            if (d->instance.instance == instance) {
                if (d->create_fails) return kErrorFail;
                *out = new ScriptedDevice(d);
                return kOk;
            }
        }
        return kErrorInvalidArg;
    }
};

}  // namespace

void attach_headless_devices() {
    Guard g(mutex());
    // Either identifier, 0x2000 or 0x2001, counts as already attached. Check and insertion share
    // one hold of the lock, so two threads cannot both add the pair.
    for (const auto& d : state().devices)
        if (d->instance.instance.data1 >= 0x2000u && d->instance.instance.data1 < 0x2002u) return;
    const uint32_t types[2] = {kTypeMouse, kTypeKeyboard};
    for (uint32_t i = 0; i < 2; ++i) {
        auto d = std::make_shared<input_hooks::ScriptedDevice>();
        // Gives the mouse 0x2000 and the keyboard 0x2001. The other identifier fields stay zero,
        // and create_device compares them as well.
        d->instance.instance.data1 = 0x2000u + i;
        d->instance.type = types[i];
        std::snprintf(d->instance.name, sizeof d->instance.name, "%s", i == 0 ? "headless mouse" : "headless keyboard");
        state().devices.push_back(d);
    }
}

HResult direct_input_create(uint32_t version, DirectInput** out) {
    Guard g(mutex());
    *out = nullptr;
    if (version != kVersion || state().create_fails) return kErrorFail;
    *out = new ScriptedDirectInput;
    return kOk;
}

}  // namespace dinput

namespace xinput {

// The index is tested before the array is touched, so index 4 counts nothing. A poll of an
// unplugged pad within range is counted but leaves the output alone.
uint32_t get_state(uint32_t user_index, State* out) {
    Guard g(mutex());
    if (user_index >= 4) return kErrorDeviceNotConnected;
    auto& pad = state().pads[user_index];
    pad.polls += 1;
    if (!pad.connected) return kErrorDeviceNotConnected;
    *out = pad.state;
    return kErrorSuccess;
}

uint32_t set_state(uint32_t user_index, const Vibration& vibration) {
    Guard g(mutex());
    // The range test must come first: short-circuiting keeps pads[] within its four entries.
    if (user_index >= 4 || !state().pads[user_index].connected) return kErrorDeviceNotConnected;
    state().pads[user_index].vibrations.push_back(vibration);
    return kErrorSuccess;
}

}  // namespace xinput

namespace wmi {

namespace {
// Owns a copy of the identifiers, so it needs no lock and later changes to the record do not reach
// it. The string pointers it gives out point into that copy and die with the enumerator.
class ScriptedEnumerator : public PnpEnumerator {
public:
    explicit ScriptedEnumerator(std::vector<std::u16string> ids) : ids_(std::move(ids)) {}
    // Continues where the last call stopped. Three identifiers read with max 2 give counts 2, 1, 0
    // and results kOk, kOk, kFalse: a short batch is still kOk, and only an empty one is kFalse.
    HResult next(uint32_t, uint32_t max, const char16_t** out, uint32_t* returned) override {
        uint32_t n = 0;
        while (n < max && at_ < ids_.size()) out[n++] = ids_[at_++].c_str();
        *returned = n;
        return n == 0 ? kFalse : kOk;
    }

private:
    std::vector<std::u16string> ids_;
    size_t at_ = 0;
};
}  // namespace

HResult query_pnp_devices(PnpEnumerator** out) {
    Guard g(mutex());
    *out = nullptr;
    if (state().wmi_fails) return kErrorFail;
    *out = new ScriptedEnumerator(state().pnp_ids);
    return kOk;
}

}  // namespace wmi

namespace devices {

// An entry whose object is 0 is treated like a missing one, and the output is then left unwritten.
bool platform_device_for(uint64_t platform_handle, uintptr_t* device_object) {
    Guard g(mutex());
    auto it = state().platform_objects.find(platform_handle);
    if (it == state().platform_objects.end() || it->second == 0) return false;
    *device_object = it->second;
    return true;
}

// The state is written even when the return value is false, so callers must go by the return
// value.
bool application_state(int32_t* s) {
    Guard g(mutex());
    *s = state().app_state;
    return state().app_state_valid;
}

HResult open(uintptr_t device_object, DeviceHandle* out) {
    Guard g(mutex());
    *out = 0;
    if (state().open_result != kOk) return state().open_result;
    // A handle is taken only after the failure check, so failed opens use up no number. Opening
    // the same object twice gives two independent handles.
    DeviceHandle h = state().next_handle++;
    auto& d = state().library[h];
    d.object = device_object;
    d.open = true;
    *out = h;
    return kOk;
}

void* query_interface(DeviceHandle device) {
    Guard g(mutex());
    auto it = state().library.find(device);
    return it != state().library.end() && it->second.open ? reinterpret_cast<void*>(it->second.object) : nullptr;
}

// Keeps the entry and its callbacks and merely closes it; afterwards query_interface gives null
// and set_active gives kErrorHandle. An unknown handle is ignored.
void release(DeviceHandle device) {
    Guard g(mutex());
    auto it = state().library.find(device);
    if (it != state().library.end()) it->second.open = false;
}

HResult set_active(DeviceHandle device, bool active) {
    Guard g(mutex());
    auto it = state().library.find(device);
    if (it == state().library.end() || !it->second.open) return kErrorHandle;
    // The scripted failure blocks activation only, leaving active and the count unchanged; an open
    // device can still be deactivated.
    if (active && it->second.activate_result != kOk) return it->second.activate_result;
    it->second.active = active;
    if (active) it->second.activations += 1;
    return kOk;
}

// State and loss callbacks draw tokens from one counter across all devices: a state registration
// that gets 1 is followed by a loss registration that gets 2.
uint32_t register_state_callback(DeviceHandle device, StateCallback callback, void* context) {
    Guard g(mutex());
    uint32_t token = state().next_token++;
    state().library[device].state_callbacks[token] = {callback, context};
    return token;
}

void unregister_state_callback(DeviceHandle device, uint32_t token) {
    Guard g(mutex());
    state().library[device].state_callbacks.erase(token);
}

uint32_t register_loss_callback(DeviceHandle device, LossCallback callback, void* context) {
    Guard g(mutex());
    uint32_t token = state().next_token++;
    state().library[device].loss_callbacks[token] = {callback, context};
    return token;
}

// Erasing an absent token does nothing, so a state token passed here removes no loss callback.
void unregister_loss_callback(DeviceHandle device, uint32_t token) {
    Guard g(mutex());
    state().library[device].loss_callbacks.erase(token);
}

}  // namespace devices

}  // namespace host
