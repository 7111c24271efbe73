#pragma once
// The game-controller and mouse input interface the engine polls, shaped after the platform's
// version-8 device interface. Headless here: devices are the scripted ones of the control face
// (host/testing/input_control.h).
#include <cstdint>

#include "host/core/ref_counted.h"
#include "host/core/result.h"
#include "host/window/window.h"

namespace host::dinput {

constexpr uint32_t kVersion = 0x0800;

constexpr HResult kErrorInputLost = static_cast<HResult>(0x8007001Eu);
constexpr HResult kErrorNotAcquired = static_cast<HResult>(0x8007000Cu);

constexpr uint32_t kTypeMouse = 0x12;
constexpr uint32_t kTypeKeyboard = 0x13;
constexpr uint32_t kTypeJoystick = 0x14;
constexpr uint32_t kTypeGamepad = 0x15;

constexpr uint32_t kCoopExclusive = 1;
constexpr uint32_t kCoopNonExclusive = 2;
constexpr uint32_t kCoopForeground = 4;

struct Guid {
    uint32_t data1;
    uint16_t data2, data3;
    uint8_t data4[8];
    bool operator==(const Guid& o) const;
};
static_assert(sizeof(Guid) == 16);

struct DeviceInstance {
    Guid instance;
    Guid product;  // data1 = (product id << 16) | vendor id
    uint32_t type;  // low byte: the device type
    char name[64];
};

enum class DataFormat { mouse8, joystick2 };

struct MouseState {
    int32_t x, y, z;
    uint8_t buttons[8];
};
static_assert(sizeof(MouseState) == 20);

struct JoystickState {
    int32_t x, y, z, rx, ry, rz;
    int32_t sliders[2];
    uint32_t pov[4];
    uint8_t buttons[128];
    int32_t extended[24];  // velocities, accelerations and forces: unused here
};
static_assert(sizeof(JoystickState) == 272);

class Effect : public RefCounted {
public:
    virtual HResult start(uint32_t iterations) = 0;
    virtual HResult stop() = 0;
    // Sets the constant force's magnitude and starts the effect in the same call.
    virtual HResult set_magnitude_and_start(int32_t magnitude) = 0;
    virtual HResult unload() = 0;
};

class Device : public RefCounted {
public:
    virtual HResult set_data_format(DataFormat format) = 0;
    virtual HResult set_cooperative_level(WindowHandle window, uint32_t flags) = 0;
    // Calls back for every axis with its object identifier; stops when the callback says so.
    virtual HResult enum_axes(bool (*callback)(uint32_t axis_id, void* context), void* context) = 0;
    virtual HResult set_axis_range(uint32_t axis_id, int32_t min, int32_t max) = 0;
    virtual HResult acquire() = 0;
    virtual HResult unacquire() = 0;
    virtual HResult poll() = 0;
    virtual HResult get_mouse_state(MouseState* out) = 0;
    virtual HResult get_joystick_state(JoystickState* out) = 0;
    // A constant-force effect (infinite duration, gain 10,000, x and y axes, magnitude 0).
    virtual HResult create_constant_force(Effect** out) = 0;
};

class DirectInput : public RefCounted {
public:
    // Attached devices of every class; the callback returns false to stop.
    virtual HResult enum_devices(bool (*callback)(const DeviceInstance& instance, void* context), void* context) = 0;
    virtual HResult create_device(const Guid& instance, Device** out) = 0;
};

HResult direct_input_create(uint32_t version, DirectInput** out);

// What a machine without input hardware enumerates when the engine runs headless: one mouse and
// one keyboard of the stand-in, added once however often this is called. Their state stays at
// rest (no buttons, no movement).
void attach_headless_devices();

}  // namespace host::dinput
