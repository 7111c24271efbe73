#pragma once
// Pads served by the platform's pad interface, by user index 0 to 3. Headless: the control face
// plugs pads in and sets their state.
#include <cstdint>

namespace host::xinput {

constexpr uint32_t kErrorSuccess = 0;
constexpr uint32_t kErrorDeviceNotConnected = 1167;

constexpr uint16_t kDpadUp = 0x0001;
constexpr uint16_t kDpadDown = 0x0002;
constexpr uint16_t kDpadLeft = 0x0004;
constexpr uint16_t kDpadRight = 0x0008;
constexpr uint16_t kStart = 0x0010;
constexpr uint16_t kBack = 0x0020;
constexpr uint16_t kLeftThumb = 0x0040;
constexpr uint16_t kRightThumb = 0x0080;
constexpr uint16_t kLeftShoulder = 0x0100;
constexpr uint16_t kRightShoulder = 0x0200;
constexpr uint16_t kA = 0x1000;
constexpr uint16_t kB = 0x2000;
constexpr uint16_t kX = 0x4000;
constexpr uint16_t kY = 0x8000;

struct Gamepad {
    uint16_t buttons;
    uint8_t left_trigger;
    uint8_t right_trigger;
    int16_t thumb_lx, thumb_ly, thumb_rx, thumb_ry;
};
static_assert(sizeof(Gamepad) == 12);

struct State {
    uint32_t packet;
    Gamepad pad;
};
static_assert(sizeof(State) == 16);

struct Vibration {
    uint16_t left_speed;
    uint16_t right_speed;
};

uint32_t get_state(uint32_t user_index, State* out);
uint32_t set_state(uint32_t user_index, const Vibration& vibration);

}  // namespace host::xinput
