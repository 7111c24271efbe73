/*
 * Keeps scripted results and recorded calls side by side in one process-wide record, reached
 * through state() while mutex() is held. Fields set beforehand steer what the interfaces answer;
 * counters, lists and flags show afterwards what callers did. Result fields start as kOk, so a
 * script sets just the failures it wants.
 */
#pragma once
// State behind the input stand-ins, driven by host/testing/input_control.h. Every access holds
// the recursive lock.
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/input/device_library.h"
#include "host/input/directinput.h"
#include "host/input/xinput.h"

namespace host::input_hooks {

struct ScriptedDevice {
    dinput::DeviceInstance instance{};
    bool create_fails = false;
    HResult format_result = kOk;
    HResult coop_result = kOk;
    HResult enum_result = kOk;
    HResult range_result = kOk;
    // Each call removes one result from the front, whereas state_result and the other single
    // results repeat until changed.
    std::deque<HResult> acquire_results;  // then kOk
    std::deque<HResult> poll_results;     // then kOk
    HResult state_result = kOk;
    dinput::MouseState mouse{};
    dinput::JoystickState joystick{};
    bool has_effect = true;
    std::vector<uint32_t> axes{0, 4, 8, 20};
    // Observations.
    uint32_t coop_flags = 0;
    int32_t acquire_calls = 0;
    int32_t unacquire_calls = 0;
    int32_t effect_starts = 0;
    std::vector<int32_t> magnitudes;
    bool effect_unloaded = false;
    std::vector<std::pair<uint32_t, int32_t>> ranges;  // axis, max
    bool released = false;
};

struct Pad {
    bool connected = false;
    xinput::State state{};
    std::vector<xinput::Vibration> vibrations;
    int32_t polls = 0;
};

// Presence in the library map does not mean usable: a released device stays there with open false.
struct LibraryDevice {
    uintptr_t object = 0;
    bool open = false;
    HResult activate_result = kOk;
    bool active = false;
    int32_t activations = 0;
    std::map<uint32_t, std::pair<devices::StateCallback, void*>> state_callbacks;
    std::map<uint32_t, std::pair<devices::LossCallback, void*>> loss_callbacks;
};

struct State {
    bool create_fails = false;
    HResult enum_result = kOk;
    // Shared with live device and effect objects, so dropping an entry here does not invalidate
    // them.
    std::vector<std::shared_ptr<ScriptedDevice>> devices;
    Pad pads[4];
    bool wmi_fails = false;
    std::vector<std::u16string> pnp_ids;
    // Device library.
    std::map<uint64_t, uintptr_t> platform_objects;  // platform handle -> device object
    std::map<uint64_t, LibraryDevice> library;        // device handle -> device
    // Starts at 1, which leaves 0, the value open() writes on failure, free to mean no device.
    uint64_t next_handle = 1;
    uint32_t next_token = 1;
    bool app_state_valid = true;
    int32_t app_state = 3;
    HResult open_result = kOk;
};

std::recursive_mutex& mutex();
State& state();

}  // namespace host::input_hooks
