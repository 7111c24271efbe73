#pragma once
// Window messages and the window queries the input devices make. Linux has no such window
// system here: messages come from a per-process queue that the control face
// (host/testing/window_control.h) fills, and the queries answer what the control face set.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace host {

using WindowHandle = uintptr_t;

constexpr uint32_t kWmSetFocus = 7;
constexpr uint32_t kWmKillFocus = 8;
constexpr uint32_t kWmKeyDown = 256;
constexpr uint32_t kWmKeyUp = 257;
constexpr uint32_t kWmChar = 258;
constexpr uint32_t kWmSysKeyDown = 260;
constexpr uint32_t kWmSysKeyUp = 261;
// Pointer messages: lParam holds the client position, x in its low 16 bits and y in the next 16
// (each signed).
constexpr uint32_t kWmMouseMove = 0x200;
constexpr uint32_t kWmLeftButtonDown = 0x201;
constexpr uint32_t kWmLeftButtonUp = 0x202;
constexpr uint64_t kKeyWasDownBit = 1ull << 30;  // in lParam of key messages: an auto-repeat

// The platform's 48-byte message record.
struct WindowMessage {
    WindowHandle window;
    uint32_t message;
    uint32_t padding;
    uint64_t wparam;
    uint64_t lparam;
    uint32_t time;
    int32_t x;
    int32_t y;
    uint32_t private_word;
};
static_assert(sizeof(WindowMessage) == 48 && offsetof(WindowMessage, message) == 8 &&
              offsetof(WindowMessage, wparam) == 16 && offsetof(WindowMessage, lparam) == 24 &&
              offsetof(WindowMessage, time) == 32 && offsetof(WindowMessage, x) == 36 &&
              offsetof(WindowMessage, private_word) == 44);

// The application's main window as modal dialogs see it: its native handle (a dialog's owner; 0
// while there is none) and the flag byte that lets the game take input from it, cleared while a
// dialog is open and set again when the dialog's request is done with.
struct ApplicationWindow {
    std::atomic<WindowHandle> handle{0};
    std::atomic<uint8_t> dialog_flag{1};
};
ApplicationWindow& application_window();

// Takes the oldest queued message; false when none is waiting.
bool window_peek_message(WindowMessage* out);
// Queues a message for the window, as the platform's post operation does (headless, the queue is
// all there is: scripted input is posted here and reaches the listeners at the next pump).
void window_post_message(const WindowMessage& message);

struct Point {
    int32_t x, y;
};
struct Rect {
    int32_t left, top, right, bottom;
};

bool cursor_screen_position(Point* out);
bool screen_to_client(WindowHandle window, Point* point);
// The window's rectangle in screen coordinates.
bool window_rect(WindowHandle window, Rect* out);
WindowHandle foreground_window();
WindowHandle window_parent(WindowHandle window);

// Keyboard layout identifier (8 hexadecimal digits and a terminator); false when unknown.
bool keyboard_layout_name(char out[9]);

// Raw-input device list: entries {device handle, type}; type 1 is a keyboard.
struct RawInputDevice {
    uint64_t device;
    uint32_t type;
    uint32_t padding;
};
static_assert(sizeof(RawInputDevice) == 16);
constexpr uint32_t kRawInputKeyboard = 1;
// With a null list, stores the count into *count; else fills up to *count entries. Returns the
// number of entries written, or -1 on failure.
int32_t raw_input_device_list(RawInputDevice* list, uint32_t* count);

}  // namespace host
