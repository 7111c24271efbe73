#pragma once
// The keyboard: a window-message listener whose inputs are the 213 key codes. Key messages are
// translated from virtual-key codes through one table, presses and releases become events (with
// raw performance-counter times) and the value array holds 1.0 for every key that is down.
#include <cstdint>

#include "platform/input/input_device.h"
#include "platform/input/window_message_hub.h"
#include "script/binding/int_hash_map.h"
#include "script/binding/keyboard_layout_kind.h"

constexpr int32_t kKeyCodeCount = 213;

// Virtual-key code -> key code. Generic Shift, Control and Alt count as the left-hand keys; the
// numeric pad repeats the main block 140 codes higher.
#define KEYBOARD_VIRTUAL_KEYS(X)                                                                              \
    X(0x41, 0) X(0x42, 1) X(0x43, 2) X(0x44, 3) X(0x45, 4) X(0x46, 5) X(0x47, 6) X(0x48, 7) X(0x49, 8)      \
    X(0x4A, 9) X(0x4B, 10) X(0x4C, 11) X(0x4D, 12) X(0x4E, 13) X(0x4F, 14) X(0x50, 15) X(0x51, 16)           \
    X(0x52, 17) X(0x53, 18) X(0x54, 19) X(0x55, 20) X(0x56, 21) X(0x57, 22) X(0x58, 23) X(0x59, 24)          \
    X(0x5A, 25)                                                                                              \
    X(0x31, 52) X(0x32, 53) X(0x33, 54) X(0x34, 55) X(0x35, 56) X(0x36, 57) X(0x37, 58) X(0x38, 59)          \
    X(0x39, 60) X(0x30, 61)                                                                                  \
    X(0xBF, 62) X(0xBD, 64) X(0x0D, 65) X(0xBE, 66) X(0x1B, 130)                                             \
    X(0x70, 131) X(0x71, 132) X(0x72, 133) X(0x73, 134) X(0x74, 135) X(0x75, 136) X(0x76, 137)               \
    X(0x77, 138) X(0x78, 139) X(0x79, 140) X(0x7A, 141) X(0x7B, 142)                                         \
    X(0x08, 143) X(0x09, 144) X(0x20, 145) X(0xBB, 146) X(0xDB, 148) X(0xDD, 149) X(0xDC, 152)               \
    X(0xC0, 157) X(0xBA, 158) X(0xDE, 159) X(0xE2, 170) X(0xBC, 173)                                         \
    X(0x25, 174) X(0x27, 175) X(0x26, 176) X(0x28, 177) X(0x24, 178) X(0x23, 179) X(0x21, 180)               \
    X(0x22, 181) X(0x2D, 182) X(0x2E, 183)                                                                   \
    X(0x11, 184) X(0xA2, 184) X(0xA3, 185) X(0x10, 186) X(0xA0, 186) X(0xA1, 187)                            \
    X(0x12, 188) X(0xA4, 188) X(0xA5, 189) X(0x6B, 190) X(0x14, 191)                                         \
    X(0x61, 192) X(0x62, 193) X(0x63, 194) X(0x64, 195) X(0x65, 196) X(0x66, 197) X(0x67, 198)               \
    X(0x68, 199) X(0x69, 200) X(0x60, 201) X(0x6F, 202) X(0x6A, 203) X(0x6D, 204) X(0x6E, 206)

// The display name of a key code (one shared name for 190 and every code above 206).
const char* key_name(int32_t code);
// The script enumeration's unique name of a key code 0 to 212.
const char* key_enum_name(int32_t code);

// The kind of the active keyboard layout: Qwerty for the first listed layout and unknown ones,
// Azerty and Qwertz for the two further groups.
KeyboardLayout classify_keyboard_layout();
int32_t count_keyboards();

class KeyStateListener : public InputDevice {
public:
    explicit KeyStateListener(WindowMessageHub* hub);
    ~KeyStateListener() override;
    uint8_t kind() const override { return kInputKeyboard; }
    bool is_connected() override { return refresh_present(); }
    void release_all() override;
    void describe(InputDeviceId* out) const override { *out = InputDeviceId::with_kind(kInputKeyboard); }

    static void on_message(uintptr_t ignored, uint32_t message, void* owner, MessageReader* reader);
    int32_t key_index(uint32_t virtual_key) const;
    void push_event(int32_t key, float value);
    bool refresh_present();
    bool focused() const { return focused_ != 0; }
    // The frame's consumer empties the event array after reading it.
    void clear_events() { events.count = 0; }

private:
    void build_key_map();

    WindowMessageHub* hub_;
    int32_t slot_;
    HeapIntHashMap key_map_;
    uint8_t focused_ = 1;
    uint8_t present_ = 1;
    int32_t keyboards_at_start_;
};
