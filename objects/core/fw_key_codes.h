#pragma once
// The framework's key codes (32-bit) as documents name them: one list of names against codes,
// read by the key trigger's and the button trigger's enumerations and, for the buttons, by the
// screen manager's controller translation. Keyboard keys keep the names the engine gives its own
// keys to scripts, except Enter and Back (the return and backspace keys), the key trigger's
// names from the start. The arrow keys (Left, Up, Right, Down) are codes of the
// enumeration, but the screen manager turns the keyboard's arrows into the four directions, which
// arrive as the direction buttons below.
#include <cstdint>

struct FwKeyName {
    const char* name;
    int32_t code;
};
inline constexpr FwKeyName kFwKeyNames[] = {
    {"None", 0},          {"Back", 2},          {"Tab", 3},           {"Enter", 6},        {"CapsLock", 8},
    {"Escape", 13},       {"Space", 18},        {"PageUp", 19},       {"PageDown", 20},    {"End", 21},
    {"Home", 22},         {"Left", 23},         {"Up", 24},           {"Right", 25},       {"Down", 26},
    {"Insert", 31},       {"Delete", 32},       {"Digit0", 34},       {"Digit1", 35},      {"Digit2", 36},
    {"Digit3", 37},       {"Digit4", 38},       {"Digit5", 39},       {"Digit6", 40},      {"Digit7", 41},
    {"Digit8", 42},       {"Digit9", 43},       {"A", 44},            {"B", 45},           {"C", 46},
    {"D", 47},            {"E", 48},            {"F", 49},            {"G", 50},           {"H", 51},
    {"I", 52},            {"J", 53},            {"K", 54},            {"L", 55},           {"M", 56},
    {"N", 57},            {"O", 58},            {"P", 59},            {"Q", 60},           {"R", 61},
    {"S", 62},            {"T", 63},            {"U", 64},            {"V", 65},           {"W", 66},
    {"X", 67},            {"Y", 68},            {"Z", 69},            {"Pad0", 74},        {"Pad1", 75},
    {"Pad2", 76},         {"Pad3", 77},         {"Pad4", 78},         {"Pad5", 79},        {"Pad6", 80},
    {"Pad7", 81},         {"Pad8", 82},         {"Pad9", 83},         {"PadStar", 84},     {"PadPlus", 85},
    {"PadMinus", 87},     {"PadPeriod", 88},    {"PadSlash", 89},     {"F1", 90},          {"F2", 91},
    {"F3", 92},           {"F4", 93},           {"F5", 94},           {"F6", 95},          {"F7", 96},
    {"F8", 97},           {"F9", 98},           {"F10", 99},          {"F11", 100},        {"F12", 101},
    {"LeftShift", 116},   {"RightShift", 117},  {"LeftControl", 118}, {"RightControl", 119},
    {"LeftAlt", 120},     {"RightAlt", 121},    {"Semicolon", 140},   {"Comma", 142},      {"Minus", 143},
    {"Period", 144},      {"Grave", 146},       {"Backslash", 154},
};
inline constexpr uint32_t kFwKeyNameCount = sizeof(kFwKeyNames) / sizeof(kFwKeyNames[0]);

// The highest key code of the keyboard names above.
constexpr int32_t kFwKeyNameMaxCode = 154;

// The sixteen pad-style buttons, in the order of their key codes: the key code of a button is
// the button plus 175. `kFwButtonNames` names them by the same index; the screen manager's
// controller translation and the button trigger's document values both read this one list.
enum FwButton : int32_t {
    kFwButtonDPadLeft = 0,  // 175, also the keyboard's left arrow
    kFwButtonDPadUp,        // 176
    kFwButtonDPadRight,     // 177
    kFwButtonDPadDown,      // 178
    kFwButtonA,             // 179: accept
    kFwButtonB,             // 180: cancel
    kFwButtonStart,         // 181
    kFwButtonBack,          // 182
    kFwButtonLeftTrigger,   // 183
    kFwButtonRightTrigger,  // 184
    kFwButtonLeftShoulder,  // 185
    kFwButtonRightShoulder, // 186
    kFwButtonX,             // 187
    kFwButtonY,             // 188
    kFwButtonLeftStick,     // 189
    kFwButtonRightStick,    // 190
    kFwButtonCount
};
constexpr int32_t kFwButtonKeyOffset = 175;
constexpr uint32_t fw_button_key(FwButton button) { return static_cast<uint32_t>(kFwButtonKeyOffset + button); }
inline constexpr const char* kFwButtonNames[kFwButtonCount] = {
    "DPadLeft", "DPadUp",      "DPadRight",    "DPadDown",      "A", "B", "Start",     "Back",
    "LeftTrigger", "RightTrigger", "LeftShoulder", "RightShoulder", "X", "Y", "LeftStick", "RightStick"};
