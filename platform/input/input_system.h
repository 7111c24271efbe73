#pragma once
// The input system: every input device of the game window, built from the device enumeration,
// filled up to four pads, and polled about 200 times a second on a thread of its own.
#include <atomic>
#include <cstdint>

#include "host/input/directinput.h"
#include "host/thread/thread.h"
#include "platform/files/worker_thread.h"
#include "platform/input/controllers.h"
#include "platform/input/keyboard.h"

class MouseDevice : public PolledDevice {
public:
    // Inputs: 0 x, 1 y (client pixels), 2 wheel movement of the last poll, 3-5 buttons 0-2.
    MouseDevice(host::dinput::Device* device, host::WindowHandle window) : PolledDevice(6), device_(device), window_(window) {}
    ~MouseDevice() override;
    uint8_t kind() const override { return kInputMouse; }
    void update(float dt) override;
    void describe(InputDeviceId* out) const override { *out = InputDeviceId::with_kind(kInputMouse); }

private:
    host::dinput::Device* device_;
    host::WindowHandle window_;
};

class InputSystem {
public:
    static constexpr int32_t kCapacity = 256;

    // Builds the system (empty, without a thread, when the device interface or the enumeration
    // fails) and starts polling.
    static void create(InputSystem** out, host::WindowHandle window, WindowMessageHub* hub);
    // Stops the polling thread, then destroys every device.
    ~InputSystem();

    void drain_all();
    void reset_all();
    int32_t count_xinput_pads() const;
    static bool on_enum_device(const host::dinput::DeviceInstance& instance, void* system);
    // One polling pass (the thread's body, also used by tests).
    void poll_once(float dt);
    void stop();

    int32_t device_count() const { return count_; }
    InputDevice* device(int32_t i) const { return devices_[i]; }
    bool polling() const { return thread_ != nullptr; }

private:
    InputSystem() = default;
    bool append(InputDevice* device);
    static void poll_loop(void* self);

    int32_t count_ = 0;
    int32_t capacity_ = kCapacity;
    InputDevice* devices_[kCapacity] = {};
    host::WindowHandle window_ = 0;
    WindowMessageHub* hub_ = nullptr;
    host::dinput::DirectInput* dinput_ = nullptr;
    host::Lock mutex_{true};
    WorkerThread* thread_ = nullptr;
    std::atomic<uint8_t> running_{0};
    host::AutoResetEvent wake_;  // ends the polling thread's pause between passes when it stops
};
