#include "host/testing/window_control.h"

#include "host/os/utf16.h"

#include "host/window/window_hooks.h"

namespace host::testing {

using window_hooks::mutex;
using window_hooks::state;

void reset_window() {
    {
        std::lock_guard<std::mutex> l(mutex());
        state() = window_hooks::State{};
    }
    application_window().handle.store(0);
    application_window().dialog_flag.store(1);
    window_hooks::dialog_released().notify_all();
}

void post_message(const WindowMessage& m) {
    std::lock_guard<std::mutex> l(mutex());
    state().queue.push_back(m);
}

void post_key(uint32_t message, uint32_t virtual_key, bool repeat) {
    WindowMessage m{};
    m.message = message;
    m.wparam = virtual_key;
    m.lparam = 1 | (repeat ? kKeyWasDownBit : 0);
    post_message(m);
}

void post_char(char16_t unit) {
    WindowMessage m{};
    m.message = kWmChar;
    m.wparam = unit;
    post_message(m);
}

void add_window(WindowHandle handle, WindowHandle parent, Rect rect, Point origin) {
    std::lock_guard<std::mutex> l(mutex());
    state().windows.push_back({handle, parent, rect, origin});
}

void set_foreground_window(WindowHandle handle) {
    std::lock_guard<std::mutex> l(mutex());
    state().foreground = handle;
}

void set_cursor(int32_t x, int32_t y) {
    std::lock_guard<std::mutex> l(mutex());
    state().cursor_known = true;
    state().cursor = {x, y};
}

void set_keyboard_layout(const char* name) {
    std::lock_guard<std::mutex> l(mutex());
    state().layout = name ? name : "";
}

void set_keyboards(int32_t count, bool list_fails) {
    std::lock_guard<std::mutex> l(mutex());
    state().raw_devices.clear();
    state().raw_devices.push_back({100, 2, 0});  // a mouse, which is not counted
    for (int32_t i = 0; i < count; ++i) state().raw_devices.push_back({static_cast<uint64_t>(i + 1), kRawInputKeyboard, 0});
    state().raw_list_fails = list_fails;
}

void push_message_box_answer(int32_t button) {
    std::lock_guard<std::mutex> l(mutex());
    state().answers.push_back(button);
}

std::vector<MessageBoxCall> message_box_calls() {
    std::lock_guard<std::mutex> l(mutex());
    std::vector<MessageBoxCall> out;
    for (const auto& b : state().boxes) out.push_back({b.text, b.caption, b.style, b.language});
    return out;
}

void push_file_dialog_path(const std::string& path) {
    std::lock_guard<std::mutex> l(mutex());
    state().dialog_paths.push_back(path);
}

void set_file_dialog_directory(const std::string& directory) {
    std::u16string d(directory.size() + 1, u'\0');
    const size_t n = host::utf8_to_utf16(directory.data(), directory.size(), d.data(), d.size());
    d.resize(n);
    std::lock_guard<std::mutex> l(mutex());
    state().dialog_directory = d;
}

void hold_file_dialogs(bool held) {
    {
        std::lock_guard<std::mutex> l(mutex());
        state().dialogs_held = held;
    }
    window_hooks::dialog_released().notify_all();
}

std::vector<FileDialogCall> file_dialog_calls() {
    std::lock_guard<std::mutex> l(mutex());
    std::vector<FileDialogCall> out;
    for (const auto& d : state().dialogs) {
        char first[1024];
        host::utf16_to_utf8(d.filter_list.c_str(), host::utf16_length(d.filter_list.c_str()), first, sizeof first);
        out.push_back({first, d.filter_list, d.save, d.flags, d.filter_index, d.owner});
    }
    return out;
}

}  // namespace host::testing
