#pragma once
// Game controllers: pads served by the pad interface (GamepadDevice) and other DirectInput game
// controllers (JoystickDevice), both mapped onto the 36 ControllerInput indices and published
// through the event ring from the polling thread.
#include <atomic>
#include <cstdint>

#include "host/input/directinput.h"
#include "platform/input/input_device.h"

constexpr int32_t kControllerInputCount = 36;

// ControllerInput indices the devices produce.
enum ControllerInput : int32_t {
    kLeftX = 0, kLeftY = 1, kLeftLength = 2, kRightX = 3, kRightY = 4, kRightLength = 5,
    kFaceLeft = 6, kFaceBottom = 7, kFaceRight = 8, kFaceTop = 9, kShoulderLeft = 10, kShoulderRight = 11,
    kTriggerLeft = 12, kTriggerRight = 13, kStickClickLeft = 14, kStickClickRight = 15, kBack = 16, kStart = 17,
    kPadUp = 18, kPadRight = 19, kPadDown = 20, kPadLeft = 21,
};

struct DeadZone {
    float dz, max, scale;
};
// Joystick axes span -255..255; pads -32768..32767.
constexpr DeadZone kJoystickDeadZone = {40.0f, 255.0f, 1.0f / (255.0f - 40.0f)};
constexpr DeadZone kPadLeftDeadZone = {7849.0f, 32767.0f, 1.0f / (32767.0f - 7849.0f)};
constexpr DeadZone kPadRightDeadZone = {8689.0f, 32767.0f, 1.0f / (32767.0f - 8689.0f)};
constexpr float kTriggerThreshold = 30.0f;
constexpr float kTriggerScale = 1.0f / (255.0f - 30.0f);
constexpr float kMotorScale = 65535.0f;
constexpr float kRightStickBoost = 1.5f;
constexpr float kRumbleInterval = 0.05f;

// Radial dead zone: (0, 0) inside dz, else the direction times (min(len, max) - dz) * scale.
void apply_dead_zone(float x, float y, const DeadZone& zone, float* out_x, float* out_y);

struct JoystickProductMap {
    int32_t axes[6];
    int32_t buttons[12];  // button numbers for inputs 6 to 17
    int32_t unused[110];
    uint8_t swap_right_axes;
    uint8_t scale_right;
    uint8_t further_flag;
};

// The six known products (DirectInput product data1 values), first to sixth.
extern const uint32_t kKnownControllerProducts[6];
JoystickProductMap product_map_for(uint32_t product_data1);

// Whether the plug-and-play list shows this product as a pad of the pad interface.
bool is_xinput_device(uint32_t product_data1);

class ControllerDevice : public PolledDevice {
public:
    ControllerDevice() : PolledDevice(kControllerInputCount) {}
    uint8_t kind() const override { return kInputController; }
    bool is_connected() override { return connected != 0; }
    void describe(InputDeviceId* out) const override;
    void set_motors(float low, float high);
    int32_t controller_index() const { return index; }
    // Inputs 2 and 5 from the sticks, then publish.
    void finish_poll();

    // The frame thread sets the motors and asks whether the device is connected while the
    // polling thread reads the motors and writes the state: those words are atomic.
    std::atomic<uint16_t> motor_low{0};
    std::atomic<uint16_t> motor_high{0};
    int32_t index = -1;
    std::atomic<uint8_t> connected{0};
    uint8_t access_denied = 0;
};

class GamepadDevice : public ControllerDevice {
public:
    explicit GamepadDevice(int32_t user_index) {
        index = user_index;
        probe = 1;
    }
    void update(float dt) override;
    bool is_xinput() const override { return true; }
    // Asked for by the frame thread, taken by the polling thread.
    void request_probe() { probe = 1; }
    std::atomic<uint8_t> probe;
};

class JoystickDevice : public ControllerDevice {
public:
    // Null when the device cannot be created, given its format, or its objects enumerated.
    static JoystickDevice* open(host::dinput::DirectInput* dinput, const host::dinput::DeviceInstance& instance,
                                host::WindowHandle window, const JoystickProductMap& map, int32_t index);
    ~JoystickDevice() override;
    void update(float dt) override;
    bool has_rumble() const { return effect_ != nullptr; }

private:
    JoystickDevice() = default;
    JoystickProductMap map_{};
    host::dinput::Device* device_ = nullptr;
    host::dinput::Effect* effect_ = nullptr;
    float rumble_timer_ = 0.0f;
    int32_t rumble_force_ = 0;
};

// A pad (no instance, or a product the pad interface serves) or a joystick.
bool create_controller(host::dinput::DirectInput* dinput, const host::dinput::DeviceInstance* instance,
                       host::WindowHandle window, int32_t xinput_index, ControllerDevice** out, int32_t device_count);
