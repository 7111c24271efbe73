#pragma once
// Per-frame interface input over the platform's input devices: the translation of engine key
// indices and controller inputs into framework key codes, the provider that hands the screen
// manager the pointer, keyboard and controller devices, the input service that lists the
// controllers with their players and records the device kind used last, and the text-input
// source over the platform's text listener.
#include <cstdint>
#include <string>

#include "objects/core/fw_key_codes.h"
#include "platform/input/controllers.h"
#include "platform/input/input_device.h"
#include "platform/input/text_input_listener.h"

// Framework key codes: the four directions and accept and cancel are buttons (fw_key_codes.h).
constexpr uint32_t kFwKeyLeft = fw_button_key(kFwButtonDPadLeft), kFwKeyUp = fw_button_key(kFwButtonDPadUp);
constexpr uint32_t kFwKeyRight = fw_button_key(kFwButtonDPadRight), kFwKeyDown = fw_button_key(kFwButtonDPadDown);
constexpr uint32_t kFwKeyAccept = fw_button_key(kFwButtonA), kFwKeyCancel = fw_button_key(kFwButtonB);
constexpr uint32_t kFwKeyScrollX = 192, kFwKeyScrollY = 193;
constexpr uint32_t kFwKeyArrowLeft = 23, kFwKeyArrowUp = 24, kFwKeyArrowRight = 25, kFwKeyArrowDown = 26;

// Engine key index (0-206) -> framework key code, 0 when not translated.
uint32_t ui_translate_key(int32_t engine_key);
// Controller input -> framework code; 0 ignored. `direction` tells the direction path apart.
uint32_t ui_translate_controller(int32_t code, float value, bool swap_accept_cancel, bool* direction);

// Auto-repeat of held directions, seconds.
constexpr float kUiRepeatFirstDelay = 0.4f;
constexpr float kUiRepeatInterval = 0.1f;
// Stick thresholds of the direction path.
constexpr float kUiStickThreshold = 0.5f;

// Mouse inputs of the platform's pointer device: 0 x, 1 y, 3-5 the buttons.
class UiInputProvider {
public:
    virtual ~UiInputProvider() = default;
    virtual InputDevice* pointer() = 0;
    virtual InputDevice* keyboard() = 0;
    // The controller's device when it is active, else null.
    virtual InputDevice* controller_state(InputDevice* controller) { return controller && controller->enabled ? controller : nullptr; }
};

// A provider over given devices (the input system's, or a test's).
class UiDeviceInput : public UiInputProvider {
public:
    InputDevice* pointer() override { return pointer_device; }
    InputDevice* keyboard() override { return keyboard_device; }
    InputDevice* pointer_device = nullptr;
    InputDevice* keyboard_device = nullptr;
};

// The device kinds the glyph names tell apart by the last device used.
constexpr uint8_t kUiLastDeviceKeyboard = 1, kUiLastDeviceController = 2;

class UiInputService {
public:
    struct Controller {
        InputDevice* device;
        int32_t player;  // 0-3, other values: not a player's controller
        uint8_t identity[64];
    };
    struct State {
        uint8_t last_device = 0;
        uint8_t keyboard_kind = 0;  // sub-kind of the keyboard's image set
    };
    static constexpr int32_t kMaxControllers = 8;

    bool add_controller(InputDevice* device, int32_t player);
    // The controller record of a player, or null.
    const Controller* controller_of(int32_t player) const;

    Controller controllers[kMaxControllers] = {};
    int32_t controller_count = 0;
    State state;
    bool has_state = true;
};

// Feeds typed characters to the element that began text input.
class UiTextInputSource {
public:
    explicit UiTextInputSource(TextInputListener* listener) : listener_(listener) {}
    void begin(void* element, const uint8_t* identity);
    void reset();
    bool active() const { return element_ != nullptr; }
    // Moves the listener's characters into `text` (UTF-8).
    void update(float elapsed);
    void* element() const { return element_; }
    std::string text;

private:
    TextInputListener* listener_;
    void* element_ = nullptr;
    uint8_t identity_[64] = {};
};
